// The engine exception's five construction forms, with and without a text for the id.
#include "kvZipXcpt.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"

#include <gtest/gtest.h>

namespace {

// An id with no message text, so messages fall back to "id = " and the number.
constexpr int kNoTextId = 10999;
// Appended to every fallback message; the Disk and Drive forms put their argument in brackets
// before it.
const std::string kRemark = "\nkvZipMsgXX.res is probably not linked to the executable";

class EZipMasterTest : public ::testing::Test {
protected:
    // Clearing the hook makes every test take texts from the built-in table, whatever a previous
    // test left installed.
    void SetUp() override { SetZipStrHook(nullptr); }
};

TEST_F(EZipMasterTest, FromIdAndArguments) {
    // Fmt fills the arguments into the id's text, and the dialog flag defaults to true.
    EZipMaster ex = EZipMaster::Fmt(AD_DestDirMissing, "/tmp/x");
    EXPECT_EQ(ex.Message(), "Folder docelowy '/tmp/x' musi istnieć!");
    EXPECT_STREQ(ex.what(), "Folder docelowy '/tmp/x' musi istnieć!");
    EXPECT_EQ(ex.MessageId(), AD_DestDirMissing);
    EXPECT_TRUE(ex.ShowInDialog());

    // Without a text the arguments are dropped and only the id appears.
    EZipMaster missing = EZipMaster::Fmt(kNoTextId, 1, "a");
    EXPECT_EQ(missing.Message(), "id = 10999 " + kRemark);
    EXPECT_EQ(missing.MessageId(), kNoTextId);
    EXPECT_TRUE(missing.ShowInDialog());
}

TEST_F(EZipMasterTest, FromReadyText) {
    // A ready text carries id 0 and keeps the show flag as given.
    EZipMaster ex("Can only convert ZIP to EXE or EXE to ZIP", false);
    EXPECT_EQ(ex.Message(), "Can only convert ZIP to EXE or EXE to ZIP");
    EXPECT_EQ(ex.MessageId(), 0);
    EXPECT_FALSE(ex.ShowInDialog());
    EXPECT_TRUE(EZipMaster("text", true).ShowInDialog());
}

TEST_F(EZipMasterTest, FromIdAndShowFlag) {
    EZipMaster ex(DS_Canceled, false);
    EXPECT_EQ(ex.Message(), "Operacja anulowana przez użytkownika");
    EXPECT_EQ(ex.MessageId(), DS_Canceled);
    EXPECT_FALSE(ex.ShowInDialog());
    EXPECT_TRUE(EZipMaster(DS_Canceled).ShowInDialog());

    EZipMaster missing(kNoTextId, false);
    EXPECT_EQ(missing.Message(), "id = 10999 " + kRemark);
    EXPECT_EQ(missing.MessageId(), kNoTextId);
    EXPECT_FALSE(missing.ShowInDialog());
}

TEST_F(EZipMasterTest, FromIdAndDiskNumber) {
    // The disk number is filled into the id's text.
    EZipMaster ex = EZipMaster::Disk(DS_AskPrevFile, 3);
    EXPECT_EQ(ex.Message(),
              "UWAGA: To jest poprzedni dysk nr 3!!!\nCzy na pewno chcesz nadpisać jego zawartość");
    EXPECT_EQ(ex.MessageId(), DS_AskPrevFile);
    EXPECT_TRUE(ex.ShowInDialog());

    // A negative disk number is still written into the bracketed fallback as given.
    EZipMaster missing = EZipMaster::Disk(kNoTextId, -2);
    EXPECT_EQ(missing.Message(), "id = 10999 [disk = -2]" + kRemark);
    EXPECT_EQ(missing.MessageId(), kNoTextId);
}

TEST_F(EZipMasterTest, FromIdAndDrive) {
    EZipMaster ex = EZipMaster::Drive(DS_NotaDrive, "/media/usb");
    EXPECT_EQ(ex.Message(), "Niewłaściwy dysk: /media/usb");
    EXPECT_EQ(ex.MessageId(), DS_NotaDrive);
    EXPECT_TRUE(ex.ShowInDialog());

    EZipMaster missing = EZipMaster::Drive(kNoTextId, "/media/usb");
    EXPECT_EQ(missing.Message(), "id = 10999 [drive = /media/usb]" + kRemark);
}

TEST_F(EZipMasterTest, TextFollowsTheHookAndCanBeExtended) {
    // The hook replaces the text before the arguments are applied, so 5 fills the %d; the message
    // is built at construction, so clearing the hook afterwards leaves it unchanged.
    SetZipStrHook([](int, std::string& text) { text = "hooked %d"; });
    EZipMaster ex = EZipMaster::Fmt(GE_DLLCritical, 5);
    SetZipStrHook(nullptr);
    EXPECT_EQ(ex.Message(), "hooked 5");
    // SetMessage also changes what what() returns.
    ex.SetMessage(ex.Message() + " more");
    EXPECT_STREQ(ex.what(), "hooked 5 more");
}

TEST_F(EZipMasterTest, CaughtAsStdException) {
    try {
        // Thrown by value and caught through the std::exception base, where what() gives the
        // message text.
        throw EZipMaster(GE_NoMem);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Wymagana pamięć nie jest dostępna");
    }
}

} // namespace

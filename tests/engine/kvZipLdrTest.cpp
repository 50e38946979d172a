// The library loaders: where a library is looked for, which versions are accepted, who holds a loaded
// library, how a command's negative result becomes a message, and the verbose notes. The libraries are
// the stub (StubLib.cpp), which answers whatever version a test sets.
#include "kvZipLdr.h"
#include "StubControl.h"
#include "kvZipMsg.h"
#include "kvZipMstr.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"
#include "testenv.h"

#include "ProgramInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LoaderTest : public ::testing::Test {
protected:
    LoaderTest() : zipStub("libzipdll.so"), unzStub("libunzdll.so") {
        zip.SetUnattended(true);
        zip.SetDLLDirectory(StubLibDir());
        // Each message the master raises is kept as its code and text, so tests can check the
        // LD_BadDll refusal and the verbose load and unload notes in the order they came.
        zip.OnMessage = [this](TObject*, int code, const std::string& text) {
            messages.emplace_back(code, text);
        };
    }

    // An add of one file to a new archive in the temporary folder.
    int AddOneFile() {
        // The archive goes to the fixture's temporary folder. The tests read AddFiles' result as
        // the id of the error that ended the add, such as LD_BadDll or a GE_DLL id.
        zip.SetZipFileName((tmp / "out.zip").string());
        zip.SetFSpecArgs({"a.txt"});
        return zip.AddFiles();
    }

    TZipDll& ZipLoader() { return zip.Worker().ZipDll(); }

    // These are declared before zip, so they are built before the master and destroyed after it.
    StubControl zipStub;
    StubControl unzStub;
    testenv::TempDir tmp;
    TkvZipMaster zip;
    std::vector<std::pair<int, std::string>> messages;
};

TEST_F(LoaderTest, LoadsFromDllDirectoryAndHoldsUntilUnloaded) {
    // An explicit load returns the library's version and holds it with kHoldExplicit only. The
    // unzip library stays unloaded.
    EXPECT_EQ(zip.LoadZipLibrary(), KVZ_LIB_VERSION);
    EXPECT_TRUE(ZipLoader().Loaded());
    EXPECT_EQ(ZipLoader().LoadFlags(), TZipLibLoader::kHoldExplicit);
    EXPECT_EQ(ZipLoader().PrivVersion(), KVZ_LIB_PRIV_VERSION);
    EXPECT_EQ(fs::path(ZipLoader().LibPath()), fs::canonical(fs::path(StubLibDir()) / "libzipdll.so"));
    EXPECT_FALSE(zip.Worker().UnzDll().Loaded());

    // Unloading clears the hold flags and the version as well as the loaded state.
    zip.UnloadZipLibrary();
    EXPECT_FALSE(ZipLoader().Loaded());
    EXPECT_EQ(ZipLoader().LoadFlags(), 0);
    EXPECT_EQ(ZipLoader().Version(), 0);
}

TEST_F(LoaderTest, DllDirectoryStartingWithDotIsUnderTheProgramFolder) {
    // The stub folder is given relative to the program folder and written as "." plus a separator.
    // Both separators must lead to the same canonical library path.
    const fs::path relative = fs::relative(StubLibDir(), platform::ProgramFolder());
    // Settings written on Windows separate with a backslash.
    for (const std::string separator : {"/", "\\"}) {
        SCOPED_TRACE(separator);
        zip.SetDLLDirectory("." + separator + relative.string());
        EXPECT_EQ(zip.LoadUnzipLibrary(), KVZ_LIB_VERSION);
        EXPECT_EQ(fs::path(zip.Worker().UnzDll().LibPath()),
                  fs::canonical(fs::path(StubLibDir()) / "libunzdll.so"));
        zip.UnloadUnzipLibrary();
    }
}

TEST_F(LoaderTest, DllDirectoryWithoutTheLibraryFallsBackToTheBareName) {
    // The temporary folder has no library in it, so the loader falls back to the bare file name.
    zip.SetDLLDirectory(tmp.Path().string());
    // The bare name resolves to the program's folder first, where the real library is built.
    ASSERT_TRUE(fs::exists(fs::path(platform::ProgramFolder()) / "libzipdll.so"));
    EXPECT_GT(zip.LoadZipLibrary(), 0);
    EXPECT_EQ(fs::path(ZipLoader().LibPath()),
              fs::canonical(fs::path(platform::ProgramFolder()) / "libzipdll.so"));
    zip.UnloadZipLibrary();
}

TEST_F(LoaderTest, VersionsDecideWhetherALibraryLoadsAndWorks) {
    struct Case {
        int version;
        bool loads; // 153..300
        bool works; // 178 and above
    };
    for (const Case c : {Case{152, false, false}, Case{153, true, false}, Case{177, true, false},
                         Case{178, true, true}, Case{300, true, true}, Case{301, false, false}}) {
        SCOPED_TRACE(c.version);
        // The second value is what LoadFile returns and the first is what Version() reports. For
        // example, 178 gives a result of 17800 and a version of 178.
        zipStub.SetVersions(c.version, c.version * 100);
        TZipDll& loader = ZipLoader();
        // The Windows file name is given, and the loader maps it to libzipdll.so in that folder.
        // With false as the second argument, a failure gives 0 instead of an exception.
        const int result = loader.LoadFile(StubLibDir() + "/ZIPDLL.DLL", false);
        EXPECT_EQ(loader.Loaded(), c.loads);
        EXPECT_EQ(result, c.loads ? c.version * 100 : 0);
        EXPECT_EQ(loader.Version(), c.loads ? c.version : 0);
        // kHoldAll drops every hold, so each case starts from an unloaded library.
        loader.Detach(TZipLibLoader::kHoldAll);
        EXPECT_FALSE(loader.Loaded());

        messages.clear();
        // LoadZipLibrary refuses a library that loads but is below 178. It returns 0, raises
        // exactly one LD_BadDll message naming the file, and leaves no hold.
        EXPECT_EQ(zip.LoadZipLibrary(), c.works ? c.version : 0);
        EXPECT_EQ(loader.Loaded(), c.works);
        if (!c.works) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].first, LD_BadDll);
            EXPECT_NE(messages[0].second.find("libzipdll.so"), std::string::npos) << messages[0].second;
            EXPECT_EQ(loader.LoadFlags(), 0);
        }
        zip.UnloadZipLibrary();
    }
}

TEST_F(LoaderTest, LoadableButTooOldLibraryRefusesEveryOperation) {
    // Version 177 loads but is too old to work. The add stops with LD_BadDll before any command
    // reaches the stub, so the call count stays 0.
    zipStub.SetVersions(177, 17700);
    EXPECT_EQ(AddOneFile(), LD_BadDll);
    EXPECT_EQ(zipStub.CallCount(), 0);
    EXPECT_FALSE(ZipLoader().Loaded());
    EXPECT_EQ(zip.ErrMessage(), "Nie można załadować " +
                                    fs::canonical(fs::path(StubLibDir()) / "libzipdll.so").string() +
                                    " - biblioteka jest za stara lub uszkodzona");
}

TEST_F(LoaderTest, LibraryWithoutCommandEntryPointIsRefused) {
    zip.SetDLLDirectory(StubLibDir() + "/noexec");
    EXPECT_EQ(zip.LoadZipLibrary(), 0);
    EXPECT_EQ(zip.ErrCode(), LD_BadDll);
}

TEST_F(LoaderTest, MissingLibraryRaisesFailedToLoadWithTheFileName) {
    TZipDll& loader = ZipLoader();
    try {
        // With true, a missing file throws EZipMaster with LD_LoadErr. Its message names the
        // mapped Linux file name, not the name that was passed in.
        loader.LoadFile((tmp / "ZIPDLL.DLL").string(), true);
        FAIL() << "no exception";
    } catch (const EZipMaster& e) {
        EXPECT_EQ(e.MessageId(), LD_LoadErr);
        EXPECT_EQ(e.Message(), "Nie udało się załadować " + (tmp / "libzipdll.so").string());
    }
    EXPECT_EQ(loader.LoadFile((tmp / "ZIPDLL.DLL").string(), false), 0);
    EXPECT_FALSE(loader.Loaded());
}

TEST_F(LoaderTest, NegativeCommandResultsBecomeTheirMessages) {
    struct Case {
        int result;
        int id;
        std::string text;
    };
    // Both -1 and -2 become GE_DLLAbort. Both -7 and -9 become GE_DLLCritical, with the number in
    // the text. The text for -8 ends in a space.
    const std::vector<Case> cases = {
        {-1, GE_DLLAbort, "Błąd biblioteki - przerwano pracę"},
        {-2, GE_DLLAbort, "Błąd biblioteki - przerwano pracę"},
        {-3, GE_DLLBusy, "Błąd biblioteki - biblioteka jest zajęta"},
        {-4, GE_DLLCancel, "Błąd biblioteki - przerwano na życzenie użytkownika"},
        {-5, GE_DLLMem, "Błąd biblioteki - za mało pamięci"},
        {-6, GE_DLLStruct, "Błąd biblioteki - niewłaściwa struktura"},
        {-7, GE_DLLCritical, "krytyczny błąd biblioteki -7"},
        {-8, GE_DLLEvent, "Błąd biblioteki - wyjątek w obsłudze zdarzenia "},
        {-9, GE_DLLCritical, "krytyczny błąd biblioteki -9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        zipStub.SetResult(c.result);
        EXPECT_EQ(AddOneFile(), c.id);
        EXPECT_EQ(zip.ErrMessage(), c.text);
        EXPECT_EQ(zip.SuccessCount(), 0);
        // A failed add does not leave the library held.
        EXPECT_FALSE(ZipLoader().Loaded());
    }
}

TEST_F(LoaderTest, AnExplicitHoldOutlivesAnAdd) {
    // Without an explicit hold, the add loads the library for the operation and unloads it when
    // the add ends.
    AddOneFile();
    EXPECT_EQ(zipStub.CallCount(), 1);
    EXPECT_FALSE(ZipLoader().Loaded()) << "unloaded when the add ends";

    // Once the library is held explicitly, the add uses it and leaves it loaded with only the
    // explicit flag.
    ASSERT_EQ(zip.LoadZipLibrary(), KVZ_LIB_VERSION);
    AddOneFile();
    EXPECT_EQ(zipStub.CallCount(), 2);
    EXPECT_TRUE(ZipLoader().Loaded());
    EXPECT_EQ(ZipLoader().LoadFlags(), TZipLibLoader::kHoldExplicit);
}

TEST_F(LoaderTest, VerboseNotesNameTheLoadedAndUnloadedLibrary) {
    zip.SetVerbose(true);
    AddOneFile();
    const std::string path = fs::canonical(fs::path(StubLibDir()) / "libzipdll.so").string();
    std::vector<std::pair<int, std::string>> notes;
    // Only messages containing the canonical library path are kept. There must be exactly two,
    // both with code 0: the load note and then the unload note.
    for (const auto& m : messages)
        if (m.second.find(path) != std::string::npos)
            notes.push_back(m);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], std::make_pair(0, "Załadowano " + path));
    EXPECT_EQ(notes[1], std::make_pair(0, "Zwolniono " + path));
}

TEST_F(LoaderTest, DestroyingTheEngineAsksLoadedLibrariesToStop) {
    {
        TkvZipMaster engine;
        engine.SetDLLDirectory(StubLibDir());
        ASSERT_GT(engine.LoadZipLibrary(), 0);
        ASSERT_GT(engine.LoadUnzipLibrary(), 0);
    }
    EXPECT_EQ(zipStub.AbortCount(), 1);
    EXPECT_EQ(unzStub.AbortCount(), 1);
}

TEST_F(LoaderTest, HoldFlagsAddUpAndTheLastOneUnloads) {
    TZipDll& loader = ZipLoader();
    // The directory is set on the worker directly, because these Attach calls bypass the master.
    zip.Worker().SetDllDirectory(StubLibDir());
    EXPECT_EQ(loader.Attach(TZipLibLoader::kHoldOperation), KVZ_LIB_VERSION);
    EXPECT_EQ(loader.Attach(TZipLibLoader::kHoldExplicit), KVZ_LIB_VERSION);
    // The two holds combine as flags, and together they make 6.
    EXPECT_EQ(loader.LoadFlags(), 6);
    // Dropping one hold keeps the library loaded. Only dropping the last hold unloads it.
    loader.Detach(TZipLibLoader::kHoldOperation);
    EXPECT_TRUE(loader.Loaded());
    loader.Detach(TZipLibLoader::kHoldExplicit);
    EXPECT_FALSE(loader.Loaded());
}

} // namespace

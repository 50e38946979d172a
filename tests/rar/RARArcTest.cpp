// The RAR component over the real RAR library: which events come in which order, which files are
// extracted or skipped, passwords for files and for encrypted headers, the failures after which the
// run goes on or ends, Stop, volumes, and the component without its library.
#include "RARArc.h"
#include "kvZipStrs.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path Sample(const std::string& name) {
    return testenv::FixturesDir() / name;
}

std::string Name(const RARHeaderData& header) {
    return header.FileName;
}

// Records every event of a component as one line each: "comment:TEXT", "extracting:NAME",
// "extract:NAME:1|0", "error:CODE", "password:NAME".
class Recorder {
public:
    // Installs four handlers on rar that capture this; a later Recorder on the same object
    // overwrites them, which is how each test block starts afresh.
    explicit Recorder(TRAR& rar) {
        rar.OnComment = [this](TObject*, const TComment& comment) {
            // The comment text is taken by Length, not up to a terminating zero.
            events.push_back("comment:" + std::string(comment.Buffer, comment.Length));
        };
        rar.OnExtracting = [this](TObject*, const RARHeaderData& header) {
            events.push_back("extracting:" + Name(header));
        };
        rar.OnExtract = [this](TObject*, const RARHeaderData& header, bool result) {
            events.push_back("extract:" + Name(header) + (result ? ":1" : ":0"));
        };
        rar.OnError = [this, &rar](TObject*, int32_t code) {
            events.push_back("error:" + std::to_string(code));
            // ErrorReason is read inside the event, while it still describes this error.
            reasons.push_back(rar.ErrorReason());
        };
    }
    // Answers each password question with the next of `answers` ("" once they run out).
    void AnswerPasswords(TRAR& rar, std::vector<std::string> answers) {
        passwords_ = std::move(answers);
        rar.OnReqPassword = [this](TObject*, const RARHeaderData& header, std::string& password) {
            events.push_back("password:" + Name(header));
            // Keeps the password the component offers on entry, so tests can see whether an
            // earlier answer carries over.
            previous.push_back(password);
            password = asked_ < passwords_.size() ? passwords_[asked_] : std::string();
            ++asked_;
        };
    }
    size_t Count(const std::string& prefix) const {
        // rfind(prefix, 0) == 0 is a starts-with test.
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const std::string& event) {
            return event.rfind(prefix, 0) == 0;
        }));
    }

    std::vector<std::string> events;
    std::vector<std::string> reasons;
    std::vector<std::string> previous; // the password each question was given
private:
    std::vector<std::string> passwords_;
    size_t asked_ = 0;
};

class RARArcTest : public ::testing::Test {
protected:
    // The target folder is only set here and not created, so a test can check that nothing was
    // written.
    void SetUp() override { rar.SetTargetDir((out / "out").string()); }
    std::string Read(const std::string& name) const { return testenv::ReadFile(out / "out" / name); }
    // symlink_status makes an extracted link count even if its target is missing.
    bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(out / "out" / name)); }

    testenv::TempDir out;
    TRAR rar;
};

TEST_F(RARArcTest, ExtractsEveryFileWithEventsInArchiveOrder) {
    // The other tests assume the library loads; this check makes a missing library fail loudly.
    ASSERT_TRUE(rar.LoadedDLL());
    Recorder recorder(rar);
    rar.SetArchiveName(Sample("rar/test_read_format_rar.rar").string());
    EXPECT_TRUE(rar.Extract());
    // Events come in archive order, each "extracting" before its "extract"; "testdir" comes after
    // the file inside it.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{
                  "extracting:test.txt", "extract:test.txt:1", "extracting:testlink", "extract:testlink:1",
                  "extracting:testdir/test.txt", "extract:testdir/test.txt:1", "extracting:testdir",
                  "extract:testdir:1", "extracting:testemptydir", "extract:testemptydir:1"}));
    EXPECT_EQ(Read("test.txt"), "test text document\r\n");
    EXPECT_EQ(Read("testdir/test.txt"), "test text document\r\n");
    EXPECT_EQ(fs::read_symlink(out / "out" / "testlink"), "test.txt");
    EXPECT_TRUE(fs::is_directory(out / "out" / "testemptydir"));
}

// Names are looked up without regard to case; the others are skipped without events.
TEST_F(RARArcTest, FilesToExtractChoosesFilesWithoutRegardToCase) {
    Recorder recorder(rar);
    rar.SetArchiveName(Sample("rar/test_read_format_rar.rar").string());
    rar.SetFilesToExtract({"TESTDIR/Test.txt", "nothing.txt"});
    // The list comes back ordered by folded name ("nothing.txt" before "testdir/test.txt") while
    // keeping the caller's spelling. Plain byte order would put "TESTDIR" first.
    EXPECT_EQ(rar.FilesToExtract(), (std::vector<std::string>{"nothing.txt", "TESTDIR/Test.txt"}));
    EXPECT_TRUE(rar.Extract());
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"extracting:testdir/test.txt", "extract:testdir/test.txt:1"}));
    EXPECT_TRUE(Exists("testdir/test.txt"));
    EXPECT_FALSE(Exists("test.txt"));
}

TEST(FoldedNameTest, FoldsPolishAndOtherLetters) {
    EXPECT_EQ(FoldedName("ŻÓŁĆ/Ą.TXT"), "żółć/ą.txt");
    EXPECT_EQ(FoldedName("ΣΊΣΥΦΟΣ"), "σίσυφοσ");
    // The literal is split so "\xFF" is not read together with B as one longer hex escape. The
    // invalid byte passes through while the ASCII letters around it are still folded.
    EXPECT_EQ(FoldedName(std::string("A\xFF"
                                     "B")),
              std::string("a\xFF"
                          "b")); // not UTF-8: kept
}

TEST_F(RARArcTest, CommentComesOnceBeforeTheFirstFile) {
    Recorder recorder(rar);
    rar.SetArchiveName(Sample("rar/test_read_format_rar_subblock.rar").string());
    EXPECT_TRUE(rar.Extract());
    ASSERT_EQ(recorder.Count("comment:"), 1u);
    EXPECT_EQ(recorder.events.front(), "comment:test rar with archive comment");
    // The comment event precedes the first file's "extracting".
    EXPECT_EQ(recorder.events.at(1), "extracting:test.txt");
}

// Only the encrypted file asks; an unassigned handler means no password, and the next file is
// still extracted.
TEST_F(RARArcTest, EncryptedFileAsksForItsPassword) {
    rar.SetArchiveName(Sample("rar/test_read_format_rar_encryption_partially.rar").string());
    {
        Recorder recorder(rar);
        recorder.AnswerPasswords(rar, {"12345678"});
        EXPECT_TRUE(rar.Extract());
        EXPECT_EQ(recorder.Count("password:"), 1u);
        // Index 1 is right after "extracting:foo.txt", so the question comes before foo's data is
        // read.
        EXPECT_EQ(recorder.events.at(1), "password:foo.txt");
        EXPECT_EQ(recorder.Count("error:"), 0u);
    }
    EXPECT_EQ(Read("bar.txt"), "data of bar.txt\n");
    EXPECT_EQ(Read("foo.txt").size(), 16u);

    fs::remove_all(out / "out");
    // Recorder does not touch OnReqPassword, so the handler left from the first block, which
    // captures that destroyed recorder, must be cleared here.
    rar.OnReqPassword = nullptr;
    Recorder recorder(rar);
    EXPECT_FALSE(rar.Extract());
    // Without a handler, foo.txt fails with 22 (missing password in the table below). bar.txt is
    // still extracted, but the run returns false.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"extracting:foo.txt", "extract:foo.txt:0", "error:22",
                                        "extracting:bar.txt", "extract:bar.txt:1"}));
    EXPECT_FALSE(Exists("foo.txt"));
    EXPECT_TRUE(Exists("bar.txt"));
}

// Two files under two passwords: the second question sees the first answer; a wrong password is
// reported and the next file still comes.
TEST_F(RARArcTest, PasswordCarriesOverAndAWrongOneGoesOn) {
    rar.SetArchiveName(Sample("rar-more/test_read_format_rar4_encrypted.rar").string());
    Recorder recorder(rar);
    recorder.AnswerPasswords(rar, {"password", "password", "password"});
    EXPECT_FALSE(rar.Extract());
    ASSERT_GE(recorder.previous.size(), 2u);
    // The first question is offered an empty password; the second is offered the first answer.
    EXPECT_EQ(recorder.previous.front(), "");
    EXPECT_EQ(recorder.previous.at(1), "password");
    // A single error 24 (wrong password) is expected, and d.txt is not written, while a.txt, b.txt
    // and c.txt are.
    EXPECT_EQ(recorder.Count("error:24"), 1u);
    EXPECT_EQ(Read("b.txt"), "This is from b.txt");
    EXPECT_FALSE(Exists("d.txt"));
    EXPECT_TRUE(Exists("a.txt") && Exists("c.txt"));
}

// Encrypted headers: the question names the archive and comes before any header; a wrong answer is
// asked again, the right one opens the archive.
TEST_F(RARArcTest, EncryptedHeadersAskBeforeTheFirstHeader) {
    // Each const char* in the list is copied into a std::string per iteration, so find can be used
    // on it.
    for (const std::string sample : {"rar/test_read_format_rar_encryption_header.rar",
                                     "rar/test_read_format_rar5_encrypted_filenames.rar"}) {
        SCOPED_TRACE(sample);
        fs::remove_all(out / "out");
        const std::string password = sample.find("rar5") != std::string::npos ? "password" : "12345678";
        rar.SetArchiveName(Sample(sample).string());
        Recorder recorder(rar);
        // The first answer is wrong, so the archive is asked again; the spare answers cover any
        // later questions.
        recorder.AnswerPasswords(rar, {"wrong", password, password, password, password, password, password});
        EXPECT_TRUE(rar.Extract());
        const std::string archive = fs::path(sample).filename().string();
        ASSERT_GE(recorder.events.size(), 3u);
        // In these questions the header's FileName holds the archive's own name, not an entry's.
        EXPECT_EQ(recorder.events.at(0), "password:" + archive);
        EXPECT_EQ(recorder.events.at(1), "password:" + archive);
        EXPECT_EQ(recorder.events.at(2).rfind("extracting:", 0), 0u);
        EXPECT_EQ(recorder.Count("error:"), 0u);
        EXPECT_GE(recorder.Count("extract:"), 1u);
    }
}

TEST_F(RARArcTest, EncryptedHeadersWithoutAPasswordReportAndEnd) {
    rar.SetArchiveName(Sample("rar/test_read_format_rar5_encrypted_filenames.rar").string());
    {
        Recorder recorder(rar);
        // No answers means an empty password: one question, error 22, and no header events.
        recorder.AnswerPasswords(rar, {});
        EXPECT_FALSE(rar.Extract());
        EXPECT_EQ(
            recorder.events,
            (std::vector<std::string>{"password:test_read_format_rar5_encrypted_filenames.rar", "error:22"}));
    }
    // The same wrong answer twice is not tried again.
    Recorder recorder(rar);
    recorder.AnswerPasswords(rar, {"wrong", "wrong"});
    EXPECT_FALSE(rar.Extract());
    // The component stops asking once the same answer comes twice, so exactly two questions are
    // followed by error 24.
    EXPECT_EQ(recorder.Count("password:"), 2u);
    EXPECT_EQ(recorder.events.back(), "error:24");
    EXPECT_FALSE(fs::exists(out / "out") && !fs::is_empty(out / "out"));
}

// A file whose data fail their CRC and a file that cannot be created are reported, and the run goes
// on with the next file; the result is false.
TEST_F(RARArcTest, CrcAndCreateErrorsGoOnWithTheNextFile) {
    std::string bytes = testenv::ReadFile(Sample("rar/test_read_format_rar.rar"));
    const size_t data = bytes.find("test text document");
    ASSERT_NE(data, std::string::npos);
    bytes[data] = 'T';
    const fs::path damaged = out / "damaged.rar";
    testenv::WriteFile(damaged, bytes);
    rar.SetArchiveName(damaged.string());
    {
        Recorder recorder(rar);
        EXPECT_FALSE(rar.Extract());
        // Only the first four events are compared; they show the run carrying on to the next
        // header after error 12.
        EXPECT_EQ(std::vector<std::string>(recorder.events.begin(), recorder.events.begin() + 4),
                  (std::vector<std::string>{"extracting:test.txt", "extract:test.txt:0", "error:12",
                                            "extracting:testlink"}));
        EXPECT_FALSE(Exists("test.txt"));
        EXPECT_TRUE(Exists("testdir/test.txt"));
    }
    fs::remove_all(out / "out");
    // A non-empty directory stands where testdir/test.txt would be created, which gives error 16;
    // the run still reaches the last entry.
    fs::create_directories(out / "out" / "testdir" / "test.txt" / "inside");
    rar.SetArchiveName(Sample("rar/test_read_format_rar.rar").string());
    Recorder recorder(rar);
    EXPECT_FALSE(rar.Extract());
    EXPECT_EQ(recorder.Count("error:16"), 1u);
    EXPECT_EQ(recorder.events.back(), "extract:testemptydir:1");
}

TEST_F(RARArcTest, StopEndsTheRunAfterTheCurrentFile) {
    rar.SetArchiveName(Sample("rar-more/test_read_format_rar5_multiple_files.rar").string());
    int blocks = 0;
    rar.OnProcessData = [&](TObject*, unsigned char*, int32_t, int32_t) {
        // Stop is set during the first data block, and the current file still finishes.
        if (++blocks == 1)
            rar.SetStop(true);
        return 1;
    };
    Recorder recorder(rar);
    // A stopped run is not a failure: Extract returns true, the one file ends with ":1", and Stop
    // is cleared afterwards.
    EXPECT_TRUE(rar.Extract());
    EXPECT_EQ(recorder.Count("extract:"), 1u);
    EXPECT_EQ(recorder.events.back().substr(recorder.events.back().size() - 2), ":1");
    EXPECT_FALSE(rar.Stop());

    // Set while nothing runs: the next run ends at its first header, having done nothing.
    rar.OnProcessData = nullptr;
    recorder.events.clear();
    rar.SetStop(true);
    // With Stop set before the run, the run ends at its first header with no events, still returns
    // true, and clears the flag.
    EXPECT_TRUE(rar.Extract());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(rar.Stop());
}

// Position counts the bytes of the current file, BlockSize the last block; an answer of 0 gives the
// file up, and nothing of it is kept.
TEST_F(RARArcTest, DataEventsCountTheFileAndCanStopIt) {
    rar.SetArchiveName(Sample("rar/test_read_format_rar_compress_normal.rar").string());
    std::vector<std::pair<int32_t, int32_t>> blocks;
    rar.SetFilesToExtract({"LibarchiveAddingTest.html"});
    rar.OnProcessData = [&](TObject*, unsigned char*, int32_t size, int32_t position) {
        blocks.emplace_back(size, position);
        return 1;
    };
    EXPECT_TRUE(rar.Extract());
    ASSERT_FALSE(blocks.empty());
    int32_t total = 0;
    for (const auto& [size, position] : blocks) {
        total += size;
        // Position is the running total after the block, e.g. blocks of 10 and 5 would report 10
        // then 15.
        EXPECT_EQ(position, total);
    }
    EXPECT_EQ(total, 20111);

    fs::remove_all(out / "out");
    // Returning 0 abandons the file: error 21 is the last event and the partly written file is
    // removed.
    rar.OnProcessData = [](TObject*, unsigned char*, int32_t, int32_t) { return 0; };
    Recorder recorder(rar);
    EXPECT_FALSE(rar.Extract());
    EXPECT_EQ(recorder.events.back(), "error:21");
    EXPECT_FALSE(Exists("LibarchiveAddingTest.html"));
}

// A volume moved away is asked for (mode 0); the answer "stop" ends the run with nothing of the file.
TEST_F(RARArcTest, MissingVolumeIsAskedAndStopLeavesNothing) {
    const fs::path set = out / "set";
    fs::create_directories(set);
    // Only parts 1 and 3 are copied, under the name stem "v.", so part 2 is missing.
    for (const char* part : {"part1", "part3"})
        fs::copy_file(Sample(std::string("rar/test_rar_multivolume_single_file.") + part + ".rar"),
                      set / (std::string("v.") + part + ".rar"));
    rar.SetArchiveName((set / "v.part1.rar").string());
    std::vector<std::pair<std::string, int32_t>> asked;
    rar.OnVolumeChange = [&](TObject*, char* name, int32_t mode) {
        asked.emplace_back(fs::path(name).filename().string(), mode);
        // A RAR_VOL_ASK question is answered 0, which stops; other modes are answered 1, which
        // goes on.
        return mode == RAR_VOL_ASK ? 0 : 1;
    };
    Recorder recorder(rar);
    EXPECT_FALSE(rar.Extract());
    ASSERT_FALSE(asked.empty());
    // The requested name is derived from "v.part1.rar", not from the fixture names.
    EXPECT_EQ(asked.back(), (std::pair<std::string, int32_t>{"v.part2.rar", RAR_VOL_ASK}));
    EXPECT_EQ(recorder.Count("error:15"), 1u);
    EXPECT_FALSE(Exists("LibarchiveAddingTest.html"));
}

TEST_F(RARArcTest, OpenFailuresAreReportedWithTheLibrarysReason) {
    Recorder recorder(rar);
    rar.SetArchiveName((out / "none.rar").string());
    EXPECT_FALSE(rar.Extract());
    rar.SetArchiveName(Sample("rar/test_read_format_rar4_solid_encrypted.rar").string());
    EXPECT_FALSE(rar.Extract());
    rar.SetArchiveName("");
    EXPECT_FALSE(rar.Extract());
    // Each failed open raises one error: a missing file 15, the solid encrypted sample 14, an
    // empty name 13.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error:15", "error:14", "error:13"}));
    // The reason for the second failure must mention "solid", which the code alone does not
    // convey.
    EXPECT_NE(recorder.reasons.at(1).find("solid"), std::string::npos);
}

TEST_F(RARArcTest, ListRaisesEveryHeaderAndWritesNothing) {
    rar.SetArchiveName(Sample("rar/test_read_format_rar_subblock.rar").string());
    std::vector<std::string> listed;
    rar.OnListFile = [&](TObject*, const RARHeaderData& header) { listed.push_back(Name(header)); };
    Recorder recorder(rar);
    EXPECT_TRUE(rar.List());
    EXPECT_EQ(listed, std::vector<std::string>{"test.txt"});
    // List raises the comment but no "extracting" or "extract" events.
    EXPECT_EQ(recorder.events, std::vector<std::string>{"comment:test rar with archive comment"});
    EXPECT_FALSE(fs::exists(out / "out"));
}

// One run at a time: a run started from an event of another is refused and changes nothing.
TEST_F(RARArcTest, SecondRunFromAnEventIsRefused) {
    rar.SetArchiveName(Sample("rar/test_read_format_rar5_stored.rar").string());
    TRAR other;
    other.SetArchiveName(Sample("rar/test_read_format_rar.rar").string());
    other.SetTargetDir((out / "other").string());
    bool nested = true;
    // The nested Extract is started from inside rar's run, so its result is the refusal under
    // test.
    rar.OnExtracting = [&](TObject*, const RARHeaderData&) { nested = other.Extract(); };
    EXPECT_TRUE(rar.Extract());
    EXPECT_FALSE(nested);
    EXPECT_FALSE(fs::exists(out / "other"));
    // Running() is static and reports the run in progress, which is null once the outer run is
    // over.
    EXPECT_EQ(TRAR::Running(), nullptr);
    // Once the first run has ended, the same object extracts normally.
    EXPECT_TRUE(other.Extract());
}

TEST(RARArcLibraryTest, WithoutTheLibraryEachExtractReportsCode50Once) {
    TRAR rar("/nonexistent/UnRAR.dll");
    EXPECT_FALSE(rar.LoadedDLL());
    std::vector<int32_t> errors;
    rar.OnError = [&](TObject*, int32_t code) { errors.push_back(code); };
    rar.SetArchiveName((testenv::FixturesDir() / "rar/test_read_format_rar.rar").string());
    EXPECT_FALSE(rar.Extract());
    EXPECT_FALSE(rar.Extract());
    // Each call reports code 50 again; a failed load gives no silent second failure.
    EXPECT_EQ(errors, (std::vector<int32_t>{50, 50}));
}

// Each code has its Polish text, and the English one for a caller whose message hook asks for the
// built-in texts; an unknown code reads as RAR_E_UNKNOWN.
TEST(RARArcLibraryTest, ErrorTexts) {
    struct Text {
        int32_t code;
        const char* polish;
        const char* english;
    };
    const Text texts[] = {
        {10, "Koniec archiwum", "End of archive"},
        {11, "Za mało pamięci na struktury danych", "Not enough memory to initialize data structures"},
        {12, "Błąd sumy kontrolnej (CRC), dane uszkodzone", "CRC error, data damaged"},
        {13, "Plik nie jest właściwym archiwum RAR", "File is not valid RAR archive"},
        {14, "Nieznany format komentarza", "Unknown comment format"},
        {15, "Błąd otwarcia pliku", "File open error"},
        {16, "Błąd tworzenia pliku", "File create error"},
        {17, "Błąd zamknięcia pliku", "File close error"},
        {18, "Błąd odczytu", "Read error"},
        {19, "Błąd zapisu", "Write error"},
        {20, "Bufor jest za mały na komentarz", "Buffer is too small for comment"},
        {21, "Nieznany błąd", "Unknown error"},
        {22, "Brak hasła", "Missing password"},
        {23, "Błąd odwołania: brak pliku, do którego prowadzi dowiązanie",
         "Reference error: the linked file is missing"},
        {24, "Złe hasło", "Wrong password"},
        {50, "Nie odnaleziono biblioteki UNRAR.dll", "UNRAR.dll not found"},
        {0, "Nieznany błąd", "Unknown error"},
        {49, "Nieznany błąd", "Unknown error"},
    };
    // With no hook set, GetErrorText returns the Polish texts.
    SetZipStrHook(nullptr);
    for (const Text& text : texts)
        EXPECT_EQ(TRAR::GetErrorText(text.code), text.polish) << text.code;
    // The hook replaces each text with BuiltInMsg(id), which gives the English versions.
    SetZipStrHook([](int id, std::string& text) { text = BuiltInMsg(id); });
    for (const Text& text : texts)
        EXPECT_EQ(TRAR::GetErrorText(text.code), text.english) << text.code;
    // Clears the hook so later tests in the process see the Polish texts again.
    SetZipStrHook(nullptr);
}

} // namespace

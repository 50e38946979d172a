// The decompressor library driven through its command block and callback records, as the engine
// drives it: switches, questions and answers, damage, passwords and extraction safety.
#include "UnzTestSupport.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace unztest;
namespace fs = std::filesystem;

namespace {

// Reasons of skipped entries as the library sends them (A2 - 1).
enum Reason {
    // The tests compare these values with the reasons that UnzRun::Skipped() reports, while the
    // raw A2 word checked further down is one higher, so kBadPassword appears there as 4.
    kOnFreshen = 0,
    kNoOverwrite = 1,
    kFileExists = 2,
    kBadPassword = 3,
    kCompressionUnknown = 5,
    kFormatWrong = 7,
    kGeneralError = 8,
    kUnsafePath = 9
};

// Builds text that compresses well: numbered lines repeat every 977 lines, so deflate finds long
// matches and the output stays deterministic for a given size.
std::string Compressible(size_t size) {
    std::string s;
    s.reserve(size);
    // Whole lines are appended until the string reaches at least `size` bytes; the last line
    // usually overshoots.
    for (size_t i = 0; s.size() < size; ++i)
        s += "line " + std::to_string(i % 977) + " of some text\n";
    // Trims the overshoot so the result is exactly `size` bytes, which the size and progress
    // assertions depend on.
    s.resize(size);
    return s;
}

// Starts an Entry from a name and data, then lets the caller's lambda change one field (CRC,
// method, sizes, raw packed bytes, password) to build a malformed or special entry inline.
template <typename Tweak> Entry Make(std::string name, std::string data, Tweak tweak) {
    Entry e;
    e.name = std::move(name);
    e.data = std::move(data);
    tweak(e);
    return e;
}

// Each test gets a fresh temporary folder that holds the written archive and an "out" destination
// folder.
class UnzDll : public ::testing::Test {
protected:
    // The destination is created before any run, because most tests pass it as the base folder and
    // list it afterwards.
    void SetUp() override {
        dest = tmp.Path() / "out";
        fs::create_directories(dest);
    }
    // Writes the archive bytes into the temporary folder and returns a run aimed at the
    // destination with the other switches left at their defaults.
    UnzRun RunOn(const std::string& bytes) {
        UnzRun run;
        run.archive = WriteArchive(tmp.Path(), bytes).string();
        run.baseDir = dest.string();
        return run;
    }
    // Nothing but the archive and the destination may exist beside them.
    void ExpectNothingOutsideDestination() {
        // The expected listing assumes the archive written by RunOn is named test.zip; any other
        // top-level name means something was written beside the destination.
        std::vector<std::string> top;
        for (const auto& item : fs::directory_iterator(tmp.Path()))
            top.push_back(item.path().filename().string());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"out", "test.zip"}));
    }
    testenv::TempDir tmp;
    fs::path dest;
};

TEST(UnzDllEntryPoints, AnswerTheirVersions) {
    // The library's own version number must be 179 and its private version must equal the constant
    // in the header this test was built with.
    EXPECT_EQ(Library().version(), 179);
    EXPECT_EQ(Library().privVersion(), KVZ_NOTE_ARGS_PRIV_VERSION);
    // The entry point is checked for null before the other tests call through it.
    EXPECT_NE(Library().exec, nullptr);
}

TEST_F(UnzDll, ExtractsStoredAndDeflatedEntriesWithFoldersAndReportsProgress) {
    const std::string big = Compressible(300000);
    // One stored file, one stored folder entry and a 300000-byte entry added without an explicit
    // method.
    UnzRun run = RunOn(ZipWriter().Add("a.txt", "alpha", 0).Add("dir/", "", 0).Add("dir/b.txt", big).Build());
    // The folder entry is created but not counted, so three entries give 2.
    EXPECT_EQ(run.Execute(), 2);
    EXPECT_EQ(testenv::ReadFile(dest / "a.txt"), "alpha");
    EXPECT_EQ(testenv::ReadFile(dest / "dir/b.txt"), big);
    EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"a.txt", "dir/", "dir/b.txt"}));

    ASSERT_EQ(run.Of(KVZ_ACT_ITEM_COUNT).size(), 1u);
    // The item count includes the folder entry: 3.
    EXPECT_EQ(run.Of(KVZ_ACT_ITEM_COUNT)[0].a2, 3);
    ASSERT_EQ(run.Of(KVZ_ACT_TOTAL_SIZE).size(), 1u);
    // a1 is 0 and a2 carries the total unpacked size, 5 + 300000 = 300005.
    EXPECT_EQ(run.Of(KVZ_ACT_TOTAL_SIZE)[0].a1, 0);
    EXPECT_EQ(run.Of(KVZ_ACT_TOTAL_SIZE)[0].a2, static_cast<int32_t>(5 + big.size()));
    const auto starts = run.Of(KVZ_ACT_ITEM_START);
    // Only the two file entries get an ITEM_START; the folder does not.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].text, "a.txt");
    EXPECT_EQ(starts[0].a2, 5);
    EXPECT_EQ(starts[1].text, "dir/b.txt");
    // a2 of each progress call is unpacked bytes handled and aux is bytes written; both sums must
    // reach 300005.
    int64_t progressed = 0, written = 0;
    for (const Callback& c : run.Of(KVZ_ACT_ITEM_PROGRESS)) {
        progressed += c.a2;
        written += c.aux;
    }
    EXPECT_EQ(progressed, static_cast<int64_t>(5 + big.size()));
    EXPECT_EQ(written, progressed);
    ASSERT_FALSE(run.calls.empty());
    // END_BATCH must be the final callback, after every entry's callbacks.
    EXPECT_EQ(run.calls.back().action, static_cast<uint32_t>(KVZ_ACT_END_BATCH));
    EXPECT_TRUE(run.Skipped().empty());
}

// Stored and deflated entries of many sizes put local headers everywhere relative to the reader's
// buffers, and more entries than are decoded at once keep the pipeline full.
TEST_F(UnzDll, CallbacksKeepEntryOrderAcrossManyEntries) {
    // 150 entries with sizes from 1000 to 1000 + 149 * 2100 = 313900 bytes; every third one is
    // stored (method 0), the rest deflated (method 8).
    ZipWriter writer;
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        writer.Add(names.back(), Compressible(1000 + i * 2100), i % 3 == 0 ? 0 : 8);
    }
    UnzRun run = RunOn(writer.Build());
    EXPECT_EQ(run.Execute(), 150);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(testenv::ReadFile(dest / names[i]), Compressible(1000 + i * 2100)) << names[i];
    std::vector<std::string> started;
    std::string current;
    // Every progress call must name the entry of the latest ITEM_START, so callbacks of different
    // entries never interleave even if decoding runs ahead.
    for (const Callback& c : run.calls) {
        if (c.action == KVZ_ACT_ITEM_START) {
            started.push_back(c.text);
            current = c.text;
        } else if (c.action == KVZ_ACT_ITEM_PROGRESS) {
            EXPECT_EQ(c.text, current);
        }
    }
    // Starts come in central directory order.
    EXPECT_EQ(started, names);
}

TEST_F(UnzDll, WithoutFolderNamesExtractsFlat) {
    UnzRun run = RunOn(ZipWriter().Add("dir/", "", 0).Add("dir/sub/b.txt", "bee").Build());
    // With folder names off, "dir/sub/b.txt" lands as "b.txt" and the folder entry is neither
    // created nor counted.
    run.dirNames = false;
    EXPECT_EQ(run.Execute(), 1);
    EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"b.txt"}));
}

TEST_F(UnzDll, LargeEntriesAreStreamedAndChecked) {
    // 12 MiB (12582912 bytes), written once deflated and once stored, so both methods go through
    // the streamed path.
    const std::string big = Compressible(12u << 20);
    UnzRun run = RunOn(ZipWriter().Add("big.txt", big).Add("big.bin", big, 0).Build());
    EXPECT_EQ(run.Execute(), 2);
    EXPECT_EQ(testenv::ReadFile(dest / "big.txt"), big);
    EXPECT_EQ(testenv::ReadFile(dest / "big.bin"), big);
}

// Deflate data of `head`, then `tail` in a final stored block, so that a byte of the tail can be
// changed without making the stream invalid: only the CRC can tell.
std::string DeflateWithStoredTail(const std::string& head, const std::string& tail) {
    // Zero-initialised so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream zs{};
    // Negative window bits give raw deflate without a zlib header, which is what a zip entry
    // holds.
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the head; the 16 extra bytes leave room for the empty stored block that
    // the sync flush appends.
    std::string packed(deflateBound(&zs, static_cast<uLong>(head.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.data()));
    zs.avail_in = static_cast<uInt>(head.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    // A single call must consume all of `head`; the buffer size above is what makes that hold.
    deflate(&zs, Z_SYNC_FLUSH); // ends on a byte boundary, not final
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    // A stored block length is 16 bits, so `tail` must be at most 65535 bytes; the caller uses
    // 60000.
    const uint16_t length = static_cast<uint16_t>(tail.size());
    const uint16_t inverse = static_cast<uint16_t>(~length);
    // Header byte 0x01 means final block, stored type; it is followed by LEN and its one's
    // complement NLEN, both little-endian, then the raw tail bytes.
    packed += {'\x01', static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
               static_cast<char>(inverse & 0xFF), static_cast<char>(inverse >> 8)};
    return packed + tail;
}

TEST_F(UnzDll, BigEntryDamagedInItsLastChunkIsACrcErrorAndLeavesNothingUnderItsName) {
    // Above the whole-buffer limit, so the entry is streamed.
    const std::string head = Compressible(12u << 20);
    const std::string tail = Compressible(60000);
    std::string packed = DeflateWithStoredTail(head, tail);
    // 100 bytes from the end falls inside the 60000 raw tail bytes, so inflating still succeeds
    // and only the CRC differs from the declared one.
    packed[packed.size() - 100] ^= 0x20;
    const std::string zip = ZipWriter()
                                .Add(Make("big.txt", head + tail, [&](Entry& e) { e.rawPacked = packed; }))
                                .Add("ok.txt", "ok")
                                .Build();
    // The same archive is run twice, extracting and then testing, with the destination recreated
    // each time.
    for (bool test : {false, true}) {
        SCOPED_TRACE(test ? "test" : "extract");
        fs::remove_all(dest);
        fs::create_directories(dest);
        UnzRun run = RunOn(zip);
        run.test = test;
        // ok.txt counts in both modes, so the result is 1 either way.
        EXPECT_EQ(run.Execute(), 1);
        const auto crc = run.Of(KVZ_ACT_CRC_ERROR);
        ASSERT_EQ(crc.size(), 1u);
        EXPECT_EQ(crc[0].text, "big.txt");
        // a2 carries the CRC declared in the archive, which is the CRC of the undamaged data, and
        // a1 carries the differing CRC that was computed.
        EXPECT_EQ(static_cast<uint32_t>(crc[0].a2), Crc(head + tail));
        EXPECT_NE(crc[0].a1, crc[0].a2);
        // When extracting, only ok.txt exists and no partial big.txt or temporary file is left;
        // when testing, nothing is written at all.
        EXPECT_EQ(ListTree(dest), test ? std::vector<std::string>{} : std::vector<std::string>{"ok.txt"});
    }
}

// One selection case: the spec lines given to the run and the file paths expected afterwards, in
// ListTree order.
struct SpecCase {
    const char* label;
    std::vector<std::string> specs;
    std::vector<std::string> extracted;
};

TEST_F(UnzDll, SpecRecordsSelectByNameAndWildcard) {
    const std::string zip = ZipWriter()
                                .Add("README", "r")
                                .Add("a.txt", "a")
                                .Add("docs/b.txt", "b")
                                .Add("docs/c.md", "c")
                                .Add("src/Main.CPP", "m")
                                .Build();
    // README has no dot yet "*.*" takes it, and a later line cannot narrow a list that already
    // takes everything.
    const SpecCase cases[] = {
        {"every entry", {}, {"README", "a.txt", "docs/b.txt", "docs/c.md", "src/Main.CPP"}},
        {"*.* first takes all",
         {"*.*", "a.txt"},
         {"README", "a.txt", "docs/b.txt", "docs/c.md", "src/Main.CPP"}},
        {"exact name", {"a.txt"}, {"a.txt"}},
        {"star crosses folders", {"*.txt"}, {"a.txt", "docs/b.txt"}},
        {"backslash separator", {"docs\\c.md"}, {"docs/c.md"}},
        {"folder spec", {"docs\\"}, {"docs/b.txt", "docs/c.md"}},
        {"case-insensitive", {"SRC/main.cpp"}, {"src/Main.CPP"}},
        {"question mark", {"?.txt"}, {"a.txt"}},
        {"two lines", {"README", "docs/*.md"}, {"README", "docs/c.md"}},
        {"no match", {"nothing"}, {}},
    };
    // The destination is cleared for each case so the listing shows only that case's output.
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dest);
        fs::create_directories(dest);
        UnzRun run = RunOn(zip);
        run.specs = c.specs;
        EXPECT_EQ(run.Execute(), static_cast<int32_t>(c.extracted.size()));
        std::vector<std::string> files;
        // ListTree marks folders with a trailing '/'; dropping them leaves only extracted files to
        // compare.
        for (const std::string& item : ListTree(dest))
            if (item.back() != '/')
                files.push_back(item);
        EXPECT_EQ(files, c.extracted);
    }
}

TEST_F(UnzDll, TestModeWritesNothingAndCountsGoodEntries) {
    // good.txt has a correct CRC; bad.txt declares a CRC that its data does not have.
    UnzRun run = RunOn(ZipWriter()
                           .Add("good.txt", "good")
                           .Add(Make("bad.txt", "bad", [&](Entry& e) { e.crc = 0x12345678; }))
                           .Build());
    run.test = true;
    // Only the good entry counts, and no EXTRACT_NAME question is asked when testing.
    EXPECT_EQ(run.Execute(), 1);
    EXPECT_TRUE(ListTree(dest).empty());
    ASSERT_EQ(run.Of(KVZ_ACT_CRC_ERROR).size(), 1u);
    EXPECT_EQ(run.Of(KVZ_ACT_EXTRACT_NAME).size(), 0u);
    int64_t progressed = 0;
    for (const Callback& c : run.Of(KVZ_ACT_ITEM_PROGRESS)) {
        progressed += c.a2;
        EXPECT_EQ(c.aux, 0u); // nothing is written when testing
    }
    // Progress still covers both entries: 4 + 3 = 7 bytes.
    EXPECT_EQ(progressed, 7);
}

TEST_F(UnzDll, ExistingFileAsksTheOverwriteQuestion) {
    // One overwrite case: the overwrite switch, the answer written into Arg2 (or none), whether
    // the file ends up replaced and whether the question was asked.
    struct Case {
        const char* label;
        bool overwriteSwitch;
        int answer; // -1: no answer written
        bool replaced;
        bool asked;
    } cases[] = {
        {"switch set overwrites without asking", true, -1, true, false},
        {"answered yes", false, 1, true, true},
        {"answered no", false, 0, false, true},
        {"unanswered keeps the proposal (no)", false, -1, false, true},
    };
    const std::string zip = ZipWriter().Add("f.txt", "new").Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The old file is rewritten for every case because earlier cases may have replaced it.
        testenv::WriteFile(dest / "f.txt", "old");
        UnzRun run = RunOn(zip);
        run.overwrite = c.overwriteSwitch;
        const int answer = c.answer;
        // When no answer is written, Arg2 keeps whatever the library proposed.
        run.answer = [answer](KvzCallbackRec& r, const Callback& seen) {
            if (seen.action == KVZ_ACT_OVERWRITE && answer >= 0)
                r.Arg2 = answer;
            return 0;
        };
        EXPECT_EQ(run.Execute(), c.replaced ? 1 : 0);
        EXPECT_EQ(testenv::ReadFile(dest / "f.txt"), c.replaced ? "new" : "old");
        const auto asked = run.Of(KVZ_ACT_OVERWRITE);
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].text, "f.txt");
            // The low 16 bits of a1 hold the entry's index in the central directory (0 here), and
            // the low byte of a2 holds the proposed answer, 0 for "no".
            EXPECT_EQ(asked[0].a1 & 0xFFFF, 0);
            EXPECT_EQ(asked[0].a2 & 0xFF, 0);
        }
        if (!c.replaced) {
            // A refused overwrite shows up as a skip with reason kNoOverwrite.
            EXPECT_EQ(run.Skipped(), (std::vector<std::pair<std::string, int>>{{"f.txt", kNoOverwrite}}));
        }
    }
}

// "Keep both": the entry goes under the first name free on disk and in this run, numbered before the
// last extension (none for a name that only starts with a dot), and a note names it.
TEST_F(UnzDll, KeepBothAnswerExtractsUnderTheFirstFreeName) {
    // Two entries share the name f.txt, one name has only a leading dot and one has two
    // extensions.
    const std::string zip = ZipWriter()
                                .Add("f.txt", "new 1")
                                .Add("f.txt", "new 2")
                                .Add(".hidden", "new h")
                                .Add("g.tar.gz", "new g")
                                .Build();
    // "f (2).txt" already exists, so the numbering for f.txt must pass over it.
    const std::map<std::string, std::string> existing = {
        {"f.txt", "old"}, {"f (2).txt", "old 2"}, {".hidden", "old h"}, {"g.tar.gz", "old g"}};
    for (const auto& [name, bytes] : existing)
        testenv::WriteFile(dest / name, bytes);
    UnzRun run = RunOn(zip);
    // Every overwrite question is answered with "keep both".
    run.answer = [](KvzCallbackRec& r, const Callback& seen) {
        if (seen.action == KVZ_ACT_OVERWRITE)
            r.Arg2 = KVZ_OVERWRITE_KEEP_BOTH;
        return 0;
    };
    // All four are asked, the second f.txt too, because f.txt itself still exists on disk.
    EXPECT_EQ(run.Execute(), 4);
    EXPECT_EQ(run.Of(KVZ_ACT_OVERWRITE).size(), 4u);
    for (const auto& [name, bytes] : existing)
        EXPECT_EQ(testenv::ReadFile(dest / name), bytes) << name;
    // The first f.txt skips the taken "(2)" and gets "(3)"; the second cannot reuse "(3)", which
    // this run just made, and gets "(4)".
    EXPECT_EQ(testenv::ReadFile(dest / "f (3).txt"), "new 1");
    EXPECT_EQ(testenv::ReadFile(dest / "f (4).txt"), "new 2");
    // ".hidden" has no extension before which to number, so the suffix goes at the end.
    EXPECT_EQ(testenv::ReadFile(dest / ".hidden (2)"), "new h");
    EXPECT_EQ(testenv::ReadFile(dest / "g.tar (2).gz"), "new g");
    // The four old files plus four new ones: 8 items, so nothing was overwritten.
    EXPECT_EQ(ListTree(dest).size(), existing.size() + 4);
    // In English for a caller that reads the text, and as its wording for one that speaks another language.
    bool named = false;
    // At least one MESSAGE must carry both the English text and the note code with its two
    // arguments, old name then new name.
    for (const Callback& c : run.Of(KVZ_ACT_MESSAGE))
        named = named ||
                (c.text == "g.tar.gz: the existing file is kept, the extracted one is named g.tar (2).gz" &&
                 c.wording == KVZ_NOTE_KEPT_BOTH &&
                 c.wordingArgs == std::vector<std::string>{"g.tar.gz", "g.tar (2).gz"});
    EXPECT_TRUE(named);
}

TEST_F(UnzDll, FreshenAndUpdateCompareTimes) {
    // The entries are dated 2020-01-02; "old" files are dated 2000, "new" ones now.
    const std::string zip =
        ZipWriter().Add("old.txt", "fresh").Add("new.txt", "fresh").Add("missing.txt", "fresh").Build();
    // Recreates the destination for each scenario: old.txt dated earlier than the entries, new.txt
    // written now and therefore newer, missing.txt absent.
    auto prepare = [&] {
        fs::remove_all(dest);
        fs::create_directories(dest);
        testenv::WriteFile(dest / "old.txt", "stale");
        testenv::WriteFile(dest / "new.txt", "kept");
        // Access and modification times both set to 946684800 seconds since the epoch.
        const timespec times[2] = {{946684800, 0}, {946684800, 0}};
        utimensat(AT_FDCWD, (dest / "old.txt").c_str(), times, 0);
    };
    {
        SCOPED_TRACE("freshen");
        prepare();
        UnzRun run = RunOn(zip);
        run.freshen = true;
        run.overwrite = true;
        // Freshen only replaces files that already exist and are older: old.txt is replaced,
        // new.txt is kept as newer, and missing.txt is not created.
        EXPECT_EQ(run.Execute(), 1);
        EXPECT_EQ(testenv::ReadFile(dest / "old.txt"), "fresh");
        EXPECT_EQ(testenv::ReadFile(dest / "new.txt"), "kept");
        EXPECT_FALSE(fs::exists(dest / "missing.txt"));
        // The two reasons differ: kFileExists for the newer file, kOnFreshen for the file that is
        // not there.
        EXPECT_EQ(run.Skipped(), (std::vector<std::pair<std::string, int>>{{"new.txt", kFileExists},
                                                                           {"missing.txt", kOnFreshen}}));
    }
    {
        SCOPED_TRACE("update");
        prepare();
        UnzRun run = RunOn(zip);
        run.update = true;
        // With both switches set, update's rule applies: missing files are created as well, so the
        // count is 2.
        run.freshen = true; // update wins
        run.overwrite = true;
        EXPECT_EQ(run.Execute(), 2);
        EXPECT_EQ(testenv::ReadFile(dest / "old.txt"), "fresh");
        EXPECT_EQ(testenv::ReadFile(dest / "new.txt"), "kept");
        EXPECT_EQ(testenv::ReadFile(dest / "missing.txt"), "fresh");
    }
    {
        SCOPED_TRACE("update asks with the older bit and proposes yes");
        prepare();
        UnzRun run = RunOn(zip);
        run.update = true;
        // Without the overwrite switch, only old.txt is asked about; new.txt is skipped as newer
        // without a question.
        EXPECT_EQ(run.Execute(), 2);
        const auto asked = run.Of(KVZ_ACT_OVERWRITE);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "old.txt");
        // Bit 16 of a1 marks the existing file as older, and the entry index in the low bits is 0;
        // a2 proposes 1 ("yes"), so leaving it unanswered replaces the file.
        EXPECT_EQ(asked[0].a1, 0x10000);
        EXPECT_EQ(asked[0].a2, 1);
    }
}

TEST_F(UnzDll, WithoutABaseFolderExtractsIntoTheCurrentFolder) {
    UnzRun run = RunOn(ZipWriter().Add("here.txt", "h").Build());
    run.baseDir.clear();
    // The working folder is restored before any assertion, so later tests and the temporary
    // folder's removal do not run from inside the destination.
    const fs::path previous = fs::current_path();
    fs::current_path(dest);
    const int32_t result = run.Execute();
    fs::current_path(previous);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(testenv::ReadFile(dest / "here.txt"), "h");
}

// The second dup.txt meets the file the first one wrote, and "f/inner" needs "f", which is already
// a file, as a folder.
TEST_F(UnzDll, DuplicateNamesMeetTheOverwriteRulesInOrder) {
    const std::string zip = ZipWriter()
                                .Add("dup.txt", "first")
                                .Add("dup.txt", "second")
                                .Add("f", "file")
                                .Add("f/inner", "x")
                                .Build();
    UnzRun run = RunOn(zip);
    run.answer = [](KvzCallbackRec& r, const Callback& seen) {
        if (seen.action == KVZ_ACT_OVERWRITE)
            r.Arg2 = 1;
        return 0;
    };
    // Both dup.txt entries and f count; f/inner does not.
    EXPECT_EQ(run.Execute(), 3);
    EXPECT_EQ(testenv::ReadFile(dest / "dup.txt"), "second");
    ASSERT_EQ(run.Of(KVZ_ACT_OVERWRITE).size(), 1u);
    // The question comes for the second entry, whose index in the central directory is 1.
    EXPECT_EQ(run.Of(KVZ_ACT_OVERWRITE)[0].a1 & 0xFFFF, 1); // the second entry's directory index
    // A file where a folder is needed is never written through.
    EXPECT_EQ(run.Skipped(), (std::vector<std::pair<std::string, int>>{{"f/inner", kUnsafePath}}));
    // The file f is left intact rather than replaced by a folder.
    EXPECT_EQ(testenv::ReadFile(dest / "f"), "file");
}

TEST_F(UnzDll, ExtractNameAnswerRenamesAndIsCheckedForSafety) {
    UnzRun run =
        RunOn(ZipWriter().Add("a.txt", "A").Add("b.txt", "B").Add("c.txt", "C").Add("d/", "", 0).Build());
    run.answer = [](KvzCallbackRec& r, const Callback& seen) {
        if (seen.action != KVZ_ACT_EXTRACT_NAME)
            return 0;
        // a.txt is renamed into a new subfolder, b.txt to a name that climbs out of the
        // destination, d/ to a plain name; c.txt keeps its own name.
        const char* rename = seen.text == "a.txt"   ? "renamed/a2.txt"
                             : seen.text == "b.txt" ? "../escaped.txt"
                             : seen.text == "d/"    ? "notafolder"
                                                    : nullptr;
        if (rename) {
            std::strcpy(r.Area.Text, rename);
            // Arg1 = 1 tells the library to use the text written into Area.Text.
            r.Arg1 = 1;
        }
        return 0;
    };
    // a.txt under its new name and c.txt count; b.txt is refused and the folder entry is not
    // counted.
    EXPECT_EQ(run.Execute(), 2);
    // The folder shows up as "d/" under its archive name, and no "notafolder" appears.
    EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"c.txt", "d/", "renamed/", "renamed/a2.txt"}));
    EXPECT_EQ(run.Skipped(), (std::vector<std::pair<std::string, int>>{{"b.txt", kUnsafePath}}));
    ExpectNothingOutsideDestination();
}

TEST_F(UnzDll, PasswordFromTheBlockOpensEncryptedEntries) {
    // The same password protects one deflated entry and one stored entry, so decryption is checked
    // with both methods.
    UnzRun run = RunOn(ZipWriter()
                           .Add(Make("s.txt", "secret", [&](Entry& e) { e.password = "pw"; }))
                           .Add(Make("t.txt", Compressible(5000),
                                     [&](Entry& e) {
                                         e.method = 0;
                                         e.password = "pw";
                                     }))
                           .Build());
    run.password = "pw";
    EXPECT_EQ(run.Execute(), 2);
    EXPECT_EQ(testenv::ReadFile(dest / "s.txt"), "secret");
    EXPECT_EQ(testenv::ReadFile(dest / "t.txt"), Compressible(5000));
    // A password that works from the block means no password request is sent.
    EXPECT_TRUE(run.Of(KVZ_ACT_PASSWORD).empty());
}

TEST_F(UnzDll, WrongPasswordLeavesNoFileAndIsReported) {
    UnzRun run = RunOn(ZipWriter()
                           .Add(Make("s.txt", "secret", [&](Entry& e) { e.password = "right"; }))
                           .Add("plain.txt", "p")
                           .Build());
    run.password = "wrong";
    EXPECT_EQ(run.Execute(), 1);
    EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"plain.txt"}));
    const auto skipped = run.Of(KVZ_ACT_SKIPPED);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].text, "s.txt");
    // The low byte of a2 is the skip reason plus one: kBadPassword + 1 = 4.
    EXPECT_EQ(skipped[0].a2 & 0xFF, kBadPassword + 1);
    // a1 is nonzero in this skip record.
    EXPECT_NE(skipped[0].a1, 0);
    EXPECT_TRUE(run.Of(KVZ_ACT_PASSWORD).empty()); // PasswordReqCount 0: never asks
}

TEST_F(UnzDll, PasswordRequestsAreAnsweredUpToTheCount) {
    const std::string zip = ZipWriter()
                                .Add(Make("1.txt", "one", [&](Entry& e) { e.password = "right"; }))
                                .Add(Make("2.txt", "two", [&](Entry& e) { e.password = "right"; }))
                                .Build();
    {
        SCOPED_TRACE("second answer is right; the next entry reuses it");
        UnzRun run = RunOn(zip);
        // Up to three requests per entry are allowed.
        run.passwordReqCount = 3;
        int asked = 0;
        run.answer = [&asked](KvzCallbackRec& r, const Callback& seen) {
            if (seen.action == KVZ_ACT_PASSWORD) {
                // The first answer is wrong and the second is right; after that no more requests
                // come.
                std::strcpy(r.Area.Text, ++asked == 1 ? "bad" : "right");
                r.Arg1 = 1;
            }
            return 0;
        };
        EXPECT_EQ(run.Execute(), 2);
        const auto requests = run.Of(KVZ_ACT_PASSWORD);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].text, "1.txt");
        // Bit 0 of a1 is clear for an extraction request; a2 counts the tries left, 3 and then 2.
        EXPECT_EQ(requests[0].a1 & 1, 0); // for extracting
        EXPECT_EQ(requests[0].a2, 3);
        EXPECT_EQ(requests[1].a2, 2);
        // 2.txt opens with the password accepted for 1.txt, so it needs no request of its own.
        EXPECT_EQ(testenv::ReadFile(dest / "2.txt"), "two");
    }
    {
        SCOPED_TRACE("always wrong: asked PasswordReqCount times per entry");
        fs::remove_all(dest);
        fs::create_directories(dest);
        UnzRun run = RunOn(zip);
        run.passwordReqCount = 2;
        run.answer = [](KvzCallbackRec& r, const Callback& seen) {
            if (seen.action == KVZ_ACT_PASSWORD) {
                std::strcpy(r.Area.Text, "bad");
                r.Arg1 = 1;
            }
            return 0;
        };
        EXPECT_EQ(run.Execute(), 0);
        // Two requests for each of the two entries, 2 * 2 = 4.
        EXPECT_EQ(run.Of(KVZ_ACT_PASSWORD).size(), 4u);
        EXPECT_TRUE(ListTree(dest).empty());
        EXPECT_EQ(run.Skipped(), (std::vector<std::pair<std::string, int>>{{"1.txt", kBadPassword},
                                                                           {"2.txt", kBadPassword}}));
    }
    {
        SCOPED_TRACE("no to all: the action word set to 0 stops every later request");
        UnzRun run = RunOn(zip);
        run.passwordReqCount = 5;
        run.answer = [](KvzCallbackRec& r, const Callback& seen) {
            if (seen.action == KVZ_ACT_PASSWORD) {
                // ActionWord = 0 answers "no to all": neither this entry nor 2.txt is asked again,
                // although five tries were allowed.
                r.ActionWord = 0;
                r.Arg1 = 0;
            }
            return 0;
        };
        EXPECT_EQ(run.Execute(), 0);
        EXPECT_EQ(run.Of(KVZ_ACT_PASSWORD).size(), 1u);
    }
}

TEST_F(UnzDll, CrcMismatchIsAskedAboutAndLeavesNothingUnderTheName) {
    const std::string zip = ZipWriter()
                                .Add(Make("bad.txt", "data", [&](Entry& e) { e.crc = 0xDEADBEEF; }))
                                .Add("ok.txt", "ok")
                                .Build();
    {
        SCOPED_TRACE("unanswered");
        UnzRun run = RunOn(zip);
        EXPECT_EQ(run.Execute(), 1);
        const auto crc = run.Of(KVZ_ACT_CRC_ERROR);
        ASSERT_EQ(crc.size(), 1u);
        EXPECT_EQ(crc[0].text, "bad.txt");
        // For a stored-CRC mismatch, a1 is the computed CRC of "data" and a2 is the CRC declared
        // in the archive.
        EXPECT_EQ(static_cast<uint32_t>(crc[0].a1), Crc("data"));
        EXPECT_EQ(static_cast<uint32_t>(crc[0].a2), 0xDEADBEEFu);
        EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"ok.txt"}));
        // The damaged entry is skipped and nothing is written under its name.
        EXPECT_EQ(run.Skipped().size(), 1u);
    }
    {
        SCOPED_TRACE("kept on request, under a marked name");
        fs::remove_all(dest);
        fs::create_directories(dest);
        UnzRun run = RunOn(zip);
        run.answer = [](KvzCallbackRec& r, const Callback& seen) {
            // Arg1 = 1 asks to keep the damaged data; it is written under the entry's name with
            // ".damaged" appended.
            if (seen.action == KVZ_ACT_CRC_ERROR)
                r.Arg1 = 1;
            return 0;
        };
        EXPECT_EQ(run.Execute(), 1);
        EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"bad.txt.damaged", "ok.txt"}));
    }
}

TEST_F(UnzDll, DamagedEntriesAreReportedWhileTheOthersExtract) {
    const std::string big = Compressible(10u << 20);
    // A deflate stream of 10 MiB cut in half ends before the final block, a failure that only
    // shows up far into the entry.
    std::string brokenBig = Deflate(big);
    brokenBig.resize(brokenBig.size() / 2);
    const std::string zip =
        ZipWriter()
            .Add("first.txt", "1")
            .Add(
                Make("garbage.txt", "x", [&](Entry& e) { e.rawPacked = std::string("\xff\xff\xff\xff", 4); }))
            .Add(Make("longer.txt", Compressible(1000), [&](Entry& e) { e.unpackedSize = 10; }))
            .Add(Make("shorter.bin", "abc",
                      [&](Entry& e) {
                          e.method = 0;
                          // Three stored bytes while the entry declares 4.
                          e.unpackedSize = 4;
                      }))
            .Add(Make("cut.txt", big, [&](Entry& e) { e.rawPacked = brokenBig; }))
            .Add(Make("method.xz", "x", [&](Entry& e) { e.method = 95; }))
            .Add("last.txt", "2")
            .Build();
    UnzRun run = RunOn(zip);
    // Only the first and last entries are written; each damaged entry is reported and the run goes
    // on to the next one.
    EXPECT_EQ(run.Execute(), 2);
    EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"first.txt", "last.txt"}));
    EXPECT_EQ(run.Skipped(), (std::vector<std::pair<std::string, int>>{{"garbage.txt", kFormatWrong},
                                                                       {"longer.txt", kFormatWrong},
                                                                       {"shorter.bin", kFormatWrong},
                                                                       {"cut.txt", kFormatWrong},
                                                                       {"method.xz", kCompressionUnknown}}));
}

TEST_F(UnzDll, EscapingNamesWriteNothingOutsideTheDestination) {
    struct Case {
        const char* name;
        // Names with ".." that climb above the destination are refused; leading slashes, drive
        // letters and "./" are stripped, and the rest lands inside.
        const char* landsAt; // nullptr: refused as unsafe
    } cases[] = {
        {"../x", nullptr},           {"..\\x", nullptr},        {"a/../../x", nullptr},
        {"a/./../x", nullptr},       {"a\\..\\..\\x", nullptr}, {"/abs/x", "abs/x"},
        {"//abs2/x", "abs2/x"},      {"\\back\\x", "back/x"},   {"C:\\drive\\x", "drive/x"},
        {"c:/drive2/x", "drive2/x"}, {"./dot/x", "dot/x"},
    };
    ZipWriter writer;
    for (const Case& c : cases)
        writer.Add(c.name, "payload");
    UnzRun run = RunOn(writer.Build());
    // The count is not checked; each case below is judged by its file or its skip.
    run.Execute();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto skipped = run.Skipped();
        const bool refused =
            std::find(skipped.begin(), skipped.end(),
                      std::make_pair(std::string(c.name), int(kUnsafePath))) != skipped.end();
        // An accepted name must land at the stripped path with the payload intact; a refused one
        // must be in the skip list as kUnsafePath.
        if (c.landsAt) {
            EXPECT_EQ(testenv::ReadFile(dest / c.landsAt), "payload");
        } else {
            EXPECT_TRUE(refused);
        }
    }
    ExpectNothingOutsideDestination();
}

// Builds a stored entry whose data is the link target.
Entry Symlink(const std::string& name, const std::string& target) {
    Entry e;
    e.name = name;
    e.data = target;
    e.method = 0;
    // The Unix mode sits in the high 16 bits of the external attributes: symlink type with all
    // permission bits set.
    e.externalAttributes = 0120777u << 16;
    return e;
}

TEST_F(UnzDll, SymlinksLeavingTheDestinationAreSkippedAndNeverFollowed) {
    // The order matters: each link comes before the entry that would pass through it, and
    // inside/file.txt exists before sub/ok points at it.
    const std::string zip = ZipWriter()
                                .Add(Symlink("up", ".."))
                                .Add("up/x", "through up")
                                .Add(Symlink("abs", tmp.Path().string()))
                                .Add("abs/y", "through abs")
                                .Add(Symlink("sub/sneaky", "../inside/../../.."))
                                .Add("inside/file.txt", "in")
                                .Add(Symlink("sub/ok", "../inside/file.txt"))
                                .Add("sub/ok/z", "through a link inside")
                                .Build();
    UnzRun run = RunOn(zip);
    run.Execute();
    EXPECT_EQ(run.Skipped(), (std::vector<std::pair<std::string, int>>{{"up", kUnsafePath},
                                                                       {"abs", kUnsafePath},
                                                                       {"sub/sneaky", kUnsafePath},
                                                                       {"sub/ok/z", kUnsafePath}}));
    // The refused links were not made, so their names became ordinary folders inside.
    EXPECT_EQ(testenv::ReadFile(dest / "up/x"), "through up");
    EXPECT_EQ(testenv::ReadFile(dest / "abs/y"), "through abs");
    // sub/ok resolves to ../inside/file.txt, which stays inside the destination, so it is made as
    // a real link.
    EXPECT_TRUE(fs::is_symlink(dest / "sub/ok"));
    EXPECT_EQ(fs::read_symlink(dest / "sub/ok"), "../inside/file.txt");
    EXPECT_EQ(testenv::ReadFile(dest / "inside/file.txt"), "in");
    ExpectNothingOutsideDestination();
}

TEST_F(UnzDll, ExistingLinksInTheDestinationAreNotFollowed) {
    fs::create_directories(tmp.Path() / "outside");
    // evil points to a folder outside the destination and t.txt to a file outside it; both links
    // exist before the run.
    fs::create_symlink(tmp.Path() / "outside", dest / "evil");
    testenv::WriteFile(tmp.Path() / "outside/target.txt", "untouched");
    fs::create_symlink(tmp.Path() / "outside/target.txt", dest / "t.txt");
    // evil/x would be written through the existing link and is refused; t.txt replaces the link
    // itself, with the overwrite switch set so no question is asked.
    UnzRun run = RunOn(ZipWriter().Add("evil/x", "no").Add("t.txt", "replaces the link").Build());
    run.overwrite = true;
    EXPECT_EQ(run.Execute(), 1);
    EXPECT_FALSE(fs::exists(tmp.Path() / "outside/x"));
    EXPECT_EQ(testenv::ReadFile(tmp.Path() / "outside/target.txt"), "untouched");
    // The link is replaced by a regular file, and the file it pointed to still holds its old
    // content.
    EXPECT_FALSE(fs::is_symlink(dest / "t.txt"));
    EXPECT_EQ(testenv::ReadFile(dest / "t.txt"), "replaces the link");
    EXPECT_EQ(run.Skipped(), (std::vector<std::pair<std::string, int>>{{"evil/x", kUnsafePath}}));
}

TEST_F(UnzDll, OverlappingEntriesAreRefused) {
    UnzRun run = RunOn(
        ZipWriter().Add("a.txt", "aaaa").Add("b.txt", "bbbb").Add("c.txt", "cccc").PointAt(1, 0).Build());
    EXPECT_EQ(run.Execute(), 1);
    EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"c.txt"}));
    EXPECT_EQ(run.Skipped(),
              (std::vector<std::pair<std::string, int>>{{"a.txt", kFormatWrong}, {"b.txt", kFormatWrong}}));
}

TEST_F(UnzDll, SpecialPermissionBitsAreDroppedAndTheUmaskApplies) {
    Entry e;
    e.name = "tool";
    e.data = "#!/bin/sh\n";
    // 0106777 is a regular file with setuid, setgid and all permission bits.
    e.externalAttributes = 0106777u << 16; // setuid, setgid... and world-writable
    UnzRun run = RunOn(ZipWriter().Add(e).Build());
    // The umask is set to 022 for this run and restored right after, so other tests keep the
    // process's mask.
    const mode_t old = umask(022);
    EXPECT_EQ(run.Execute(), 1);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((dest / "tool").c_str(), &st), 0);
    // The setuid and setgid bits are dropped, and 0777 masked by 022 gives 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(UnzDll, NamesAreDecodedToUtf8) {
    // 0x82 is "é" in IBM852 and "‚" in Windows-1250; 0xB9 is "ą" in Windows-1250.
    auto entry = [](std::string name, uint8_t host, uint8_t version, uint16_t flags, std::string extra = {}) {
        Entry e;
        e.name = std::move(name);
        e.data = "x";
        e.hostSystem = host;
        e.versionMadeBy = version;
        e.flags = flags;
        e.centralExtra = std::move(extra);
        return e;
    };
    // A Unicode Path extra field: two-byte header ID, little-endian 16-bit data size, then version
    // 1, the CRC-32 of the stored name and the UTF-8 name.
    std::string unicodePath = std::string("\x75\x70", 2);
    const std::string utf8Name = "unicode-\xC5\xBC.txt"; // ż
    const std::string stored = "stored.txt";
    std::string field;
    field += '\x01';
    const uint32_t crc = Crc(stored);
    // The CRC is that of the name as stored; the library uses the UTF-8 name only when it matches.
    for (int i = 0; i < 4; ++i)
        field += static_cast<char>((crc >> (8 * i)) & 0xFF);
    field += utf8Name;
    // The size is written as one low byte and a zero high byte; the data here is 1 + 4 + 14 = 19
    // bytes.
    unicodePath += static_cast<char>(field.size());
    unicodePath += '\0';
    unicodePath += field;
    // DOS and NTFS hosts go through the OEM code page, a Unix name that is not valid UTF-8 goes
    // through Windows-1250, valid UTF-8 and the 0x0800 UTF-8 flag keep the bytes, and the extra
    // field replaces "stored.txt".
    UnzRun run = RunOn(ZipWriter()
                           .Add(entry("dos-\x82.txt", 0, 20, 0))
                           .Add(entry("ntfs50-\x82.txt", 11, 50, 0))
                           .Add(entry("unix-\xB9.txt", 3, 30, 0))
                           .Add(entry("utf8-\xC4\x85.txt", 3, 30, 0))
                           .Add(entry("flag-\xC5\x9B.txt", 0, 20, 0x0800))
                           .Add(entry(stored, 0, 20, 0, unicodePath))
                           .Build());
    EXPECT_EQ(run.Execute(), 6);
    EXPECT_EQ(ListTree(dest),
              (std::vector<std::string>{"dos-\xC3\xA9.txt", "flag-\xC5\x9B.txt", "ntfs50-\xC3\xA9.txt",
                                        utf8Name, "unix-\xC4\x85.txt", "utf8-\xC4\x85.txt"}));
}

// Names of DOS hosts come from the OEM code page the block names: 0x86 0xA5 is "ćą" in IBM852 (also
// when the block names none, as older engines send it) and "åÑ" in CP437.
TEST_F(UnzDll, OemNamesAreDecodedFromTheOemCodePageGiven) {
    // Code page 0 must give the same result as 852; 437 gives different characters from the same
    // bytes.
    const std::pair<int32_t, std::string> cases[] = {{0, "ćą.txt"}, {852, "ćą.txt"}, {437, "åÑ.txt"}};
    for (const auto& [codePage, expected] : cases) {
        SCOPED_TRACE(codePage);
        Entry e;
        e.name = "\x86\xA5.txt";
        e.data = "x";
        e.hostSystem = 0;
        e.versionMadeBy = 20;
        UnzRun run = RunOn(ZipWriter().Add(e).Build());
        // Each code page extracts into its own subfolder so the same archive name cannot collide
        // across cases.
        run.baseDir = (dest / std::to_string(codePage)).string();
        fs::create_directories(run.baseDir);
        run.oemCodePage = codePage;
        EXPECT_EQ(run.Execute(), 1);
        EXPECT_EQ(ListTree(run.baseDir), std::vector<std::string>{expected});
    }
}

TEST_F(UnzDll, LongNamesTravelByAddress) {
    // 250 + 1 + 250 + 1 + 100 = 602 bytes, with each component short enough to be a valid file
    // name.
    const std::string name =
        std::string(250, 'd') + "/" + std::string(250, 'e') + "/" + std::string(100, 'f');
    UnzRun run = RunOn(ZipWriter().Add(name, "x").Build());
    EXPECT_EQ(run.Execute(), 1);
    ASSERT_EQ(run.Of(KVZ_ACT_ITEM_START).size(), 1u);
    EXPECT_EQ(run.Of(KVZ_ACT_ITEM_START)[0].text, name);
    // Both the ITEM_START and the EXTRACT_NAME callbacks must carry all 602 bytes of the name.
    EXPECT_EQ(run.Of(KVZ_ACT_EXTRACT_NAME)[0].text, name);
}

TEST_F(UnzDll, NonZeroCallbackResultStopsTheCall) {
    ZipWriter writer;
    // Twenty 100000-byte deflated entries, so the run is still busy when the callback stops it.
    for (int i = 0; i < 20; ++i)
        writer.Add("f" + std::to_string(i), Compressible(100000));
    struct Case {
        const char* label;
        int32_t result;
        int32_t expected;
    } cases[] = {{"stop", KVZ_CB_STOP, KVZ_ERR_CANCELLED},
                 {"handler failed", KVZ_CB_HANDLER_FAILED, KVZ_ERR_HANDLER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dest);
        fs::create_directories(dest);
        UnzRun run = RunOn(writer.Build());
        int starts = 0;
        const int32_t result = c.result;
        // The third ITEM_START, the one for f2, returns the case's nonzero result; every other
        // callback returns 0.
        run.answer = [&starts, result](KvzCallbackRec&, const Callback& seen) {
            return seen.action == KVZ_ACT_ITEM_START && ++starts == 3 ? result : 0;
        };
        // KVZ_CB_STOP is turned into KVZ_ERR_CANCELLED and KVZ_CB_HANDLER_FAILED into
        // KVZ_ERR_HANDLER.
        EXPECT_EQ(run.Execute(), c.expected);
        const size_t callsAtStop = run.calls.size();
        // The stopping ITEM_START is the last callback, so no END_BATCH or later callback follows
        // the stop.
        EXPECT_EQ(run.calls.back().action, static_cast<uint32_t>(KVZ_ACT_ITEM_START));
        EXPECT_EQ(callsAtStop, run.calls.size());
        // Finished files stay; nothing half-written or temporary does.
        EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"f0", "f1"}));
    }
}

TEST_F(UnzDll, AbortRunningStopsTheCallInProgress) {
    ZipWriter writer;
    for (int i = 0; i < 10; ++i)
        writer.Add("f" + std::to_string(i), "x");
    UnzRun run = RunOn(writer.Build());
    run.answer = [](KvzCallbackRec&, const Callback& seen) {
        if (seen.action == KVZ_ACT_ITEM_START && seen.text == "f1") {
            // exec(nullptr) inside a callback asks the running call to abort and returns 0 at
            // once.
            EXPECT_EQ(Library().exec(nullptr), 0);
        }
        return 0;
    };
    EXPECT_EQ(run.Execute(), KVZ_ERR_CANCELLED);
    // Only f0, and possibly f1, may exist by the time the abort takes effect.
    EXPECT_LE(ListTree(dest).size(), 2u);
    // Without a call running, the request is a no-op and the next call works.
    EXPECT_EQ(Library().exec(nullptr), 0);
    UnzRun again = RunOn(writer.Build());
    // f0 and maybe f1 are already present, so overwrite is needed for all 10 to count.
    again.overwrite = true;
    EXPECT_EQ(again.Execute(), 10);
}

TEST_F(UnzDll, SecondCallDuringACallIsBusy) {
    UnzRun run = RunOn(ZipWriter().Add("a", "x").Build());
    int32_t nested = 0;
    // A nested call from inside a callback must fail with KVZ_ERR_BUSY before it touches its
    // archive, which does not exist.
    run.answer = [&nested](KvzCallbackRec&, const Callback& seen) {
        if (seen.action == KVZ_ACT_ITEM_COUNT) {
            UnzRun inner;
            inner.archive = "/nonexistent.zip";
            nested = inner.Execute();
        }
        return 0;
    };
    EXPECT_EQ(run.Execute(), 1);
    // The outer call is not disturbed and still extracts its entry.
    EXPECT_EQ(nested, KVZ_ERR_BUSY);
}

TEST_F(UnzDll, UnusableBlocksAndArchivesGiveErrors) {
    KvzUnzCmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    // An all-zero block has neither an archive name nor a callback.
    EXPECT_EQ(Library().exec(&cmd), KVZ_ERR_BAD_STRUCTURE); // no archive, no callback

    // 70000 zero bytes contain no zip structure to find.
    testenv::WriteFile(tmp.Path() / "not.zip", std::string(70000, '\0'));
    UnzRun run;
    run.archive = (tmp.Path() / "not.zip").string();
    run.baseDir = dest.string();
    // The whole call fails with a negative result and exactly one MESSAGE, whose a1 is nonzero.
    EXPECT_LT(run.Execute(), 0);
    ASSERT_EQ(run.Of(KVZ_ACT_MESSAGE).size(), 1u);
    EXPECT_NE(run.Of(KVZ_ACT_MESSAGE)[0].a1, 0);

    UnzRun missing;
    missing.archive = (tmp.Path() / "missing.zip").string();
    // With an archive that is missing, the call also fails with one message, even though no base
    // folder is set.
    EXPECT_LT(missing.Execute(), 0);
    EXPECT_EQ(missing.Of(KVZ_ACT_MESSAGE).size(), 1u);
}

TEST_F(UnzDll, VerboseAddsDetailMessagesToSkippedEntries) {
    // The only entry is refused as unsafe, so 0 are extracted.
    UnzRun run = RunOn(ZipWriter().Add("../x", "x").Build());
    run.verbose = true;
    EXPECT_EQ(run.Execute(), 0);
    const auto messages = run.Of(KVZ_ACT_MESSAGE);
    ASSERT_EQ(messages.size(), 1u);
    // With verbose on, the skip is followed by a MESSAGE whose text includes the entry name.
    EXPECT_NE(messages[0].text.find("../x"), std::string::npos);
}

// Samples written by other tools.
struct FixtureCase {
    const char* file;
    const char* password;
    // An empty content string only checks that the file exists.
    std::vector<std::pair<std::string, std::string>> files; // name, content ("" = only exists)
    std::vector<std::pair<std::string, int>> skipped;
    // The number of CRC_ERROR callbacks expected for the sample.
    size_t crcErrors;
};

TEST_F(UnzDll, DamagedPeerSamplesAreRefusedWithoutWritingAnything) {
    // Each of these samples fails the whole call with one message and writes nothing.
    for (const char* file : {"test_read_format_zip_malformed1.zip", "derived_truncated_comment_stored_1.zip",
                             "test_read_format_zip_extra_padding.zip"}) {
        SCOPED_TRACE(file);
        UnzRun run;
        run.archive = (testenv::FixturesDir() / "zip-peers" / file).string();
        run.baseDir = dest.string();
        EXPECT_LT(run.Execute(), 0);
        EXPECT_EQ(run.Of(KVZ_ACT_MESSAGE).size(), 1u);
        EXPECT_TRUE(ListTree(dest).empty());
    }
    // A size field that claims 4 GiB for five stored bytes is refused, not trusted.
    UnzRun run;
    run.archive =
        (testenv::FixturesDir() / "zip-peers/test_read_format_zip_uncompressed_size_off_by_4gib.zip")
            .string();
    run.baseDir = dest.string();
    // This sample opens, but its one entry is skipped, so the result is 0 and nothing is written.
    EXPECT_EQ(run.Execute(), 0);
    EXPECT_EQ(run.Skipped().size(), 1u);
    EXPECT_TRUE(ListTree(dest).empty());
}

TEST_F(UnzDll, ExtractsPeerSamplesAsTheirReadmeSays) {
    const std::string hello3 = "hello\nhello\nhello\n";
    const std::string build = "#!/bin/sh\necho \"test.\"\n";
    // The traditional-encryption sample runs twice, with the right and with a wrong password; the
    // other encrypted sample is refused as unknown compression even with its password.
    const FixtureCase cases[] = {
        {"test_read_format_zip.zip", "", {{"file1", hello3}}, {{"file2", kGeneralError}}, 1},
        {"test_read_format_zip_length_at_end.zip", "", {{"hello.txt", "hello\n"}}, {}, 0},
        {"derived_dd_no_signature.zip", "", {{"hello.txt", "hello\n"}}, {}, 0},
        {"test_compat_zip_2.zip", "", {{"file1", ""}, {"file2", "file2\n"}}, {}, 0},
        {"test_compat_zip_4.zip", "", {{"foo", "foo\n"}, {"bar", "bar\n"}, {"baz", "baz\n"}}, {}, 0},
        {"test_read_format_zip_sfx", "", {{"file0", ""}, {"build.sh", build}}, {}, 0},
        {"test_read_format_zip_padded2.zip", "", {{"file0", "file0\n"}, {"file1", "file1\n"}}, {}, 0},
        {"test_read_format_zip_traditional_encryption_data.zip",
         "12345678",
         {{"bar.txt", ""}, {"foo.txt", ""}},
         {},
         0},
        {"test_read_format_zip_traditional_encryption_data.zip",
         "wrong",
         {},
         {{"bar.txt", kBadPassword}, {"foo.txt", kBadPassword}},
         0},
        {"derived_overlapping_entries.zip", "", {}, {{"a.txt", kFormatWrong}, {"b.txt", kFormatWrong}}, 0},
        {"test_read_format_zip_size_exceeds_declared_stored.zip",
         "",
         {{"second", "hello world"}},
         {{"first", kFormatWrong}},
         0},
        {"test_read_format_zip_bzip2.zipx", "", {}, {{"vimrc", kCompressionUnknown}}, 0},
        {"test_read_format_zip_lzma.zipx", "", {}, {{"vimrc", kCompressionUnknown}}, 0},
        {"test_read_format_zip_encryption_data.zip",
         "12345678",
         {},
         {{"bar.txt", kCompressionUnknown}, {"foo.txt", kCompressionUnknown}},
         0},
        {"test_read_format_zip_comment_stored_1.zip", "", {{"file0", ""}, {"build.sh", build}}, {}, 0},
        {"test_read_format_zip_nested.zip",
         "",
         {{"small.zip", ""}, {"file.txt", "The zip archive metadata is not displayed correctly.\n"}},
         {},
         0},
        {"test_compat_zip_8.zip", "", {{"arc/test", ""}}, {}, 0},
        {"test_read_format_zip_msdos.zip", "", {{"abc", ""}, {"def/foo", ""}}, {}, 0},
        {"test_read_format_zip_7075_utf8_paths.zip",
         "",
         {{"File 1.txt", "Test file"},
          {"File 2 - \xC3\xB6.txt", "Test file"},
          {"File 3 - \xC3\xA4.txt", "Test file"},
          // Every Unicode Path CRC matches the central name (the local names differ, which unzip warns
          // about).
          {"File 4 - \xC3\xA5.txt", "Test file"}},
         {},
         0},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        fs::remove_all(dest);
        fs::create_directories(dest);
        UnzRun run;
        run.archive = (testenv::FixturesDir() / "zip-peers" / c.file).string();
        run.baseDir = dest.string();
        run.password = c.password;
        // The result must equal the number of files expected from the sample.
        EXPECT_EQ(run.Execute(), static_cast<int32_t>(c.files.size()));
        for (const auto& [name, content] : c.files) {
            EXPECT_TRUE(fs::exists(dest / name)) << name;
            // Content is compared only where the case gives it.
            if (!content.empty()) {
                EXPECT_EQ(testenv::ReadFile(dest / name), content);
            }
        }
        EXPECT_EQ(run.Skipped(), c.skipped);
        EXPECT_EQ(run.Of(KVZ_ACT_CRC_ERROR).size(), c.crcErrors);
        // No name containing ".tmp" may remain, whether from an extracted or a skipped entry.
        for (const std::string& item : ListTree(dest))
            EXPECT_EQ(item.find(".tmp"), std::string::npos) << item;
    }
}

} // namespace

// The compressor library driven through its entry point as the engine drives it: a command block, a
// callback that records every record byte for byte and answers, and Python's zipfile as the
// independent judge of every archive produced.
#include "ZipTestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;
using ziptest::ListWithPython;
using ziptest::ZipRun;

// What the compressor asks of the disk while a test records it. This program defines fsync, unlink,
// rename and renameat2 (the trash's move) in front of the C library's and exports them, so the library,
// loaded with dlopen, binds to these; each call is noted and passed on.
namespace {

struct DiskCall {
    enum Kind { Sync, Remove } kind;
    dev_t device = 0; // of what a Sync synced
    ino_t inode = 0;
    std::string path; // of what a Remove removed
};
// Points at a test's own vector only while that test records; every other fsync, unlink or rename
// in the process just passes through. The vector must be detached again before it goes out of
// scope.
std::vector<DiskCall>* diskCalls = nullptr;

// RTLD_NEXT looks the symbol up in the objects loaded after this program, so the wrappers reach
// the C library's function rather than calling themselves again.
template <typename Function> Function RealCall(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Records the synced descriptor by device and inode, not by path, since a descriptor has no
// reliable name; if fstat fails the call goes unrecorded but is still passed on. Outside a
// recording window `diskCalls` is null and nothing is kept.
extern "C" int fsync(int fd) {
    struct stat info {};
    if (diskCalls && fstat(fd, &info) == 0)
        diskCalls->push_back({DiskCall::Sync, info.st_dev, info.st_ino, {}});
    // Resolved once on the first call; a function-local static is initialised at most once even
    // when several threads sync at the same time.
    static const auto real = RealCall<int (*)(int)>("fsync");
    return real(fd);
}

// Every unlinked path is kept, temporary files included; readers pick out the removals they care
// about by path prefix.
extern "C" int unlink(const char* path) {
    if (diskCalls)
        diskCalls->push_back({DiskCall::Remove, 0, 0, path});
    static const auto real = RealCall<int (*)(const char*)>("unlink");
    return real(path);
}

// A rename is noted as a removal of `from`, since that name stops existing in its folder.
extern "C" int rename(const char* from, const char* to) {
    if (diskCalls)
        diskCalls->push_back({DiskCall::Remove, 0, 0, from});
    static const auto real = RealCall<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

// `from` is kept as passed, without resolving it against `fromFolder`, so only absolute paths
// match a prefix test.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    if (diskCalls)
        diskCalls->push_back({DiskCall::Remove, 0, 0, from});
    static const auto real = RealCall<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}

namespace {

// Plain concatenation; `times` of 0 gives an empty string. "hello, archive! " is 16 characters, so
// the fixture's 800 copies make a 12800-byte a.txt.
std::string Repeated(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Sets access and modification times to the same whole second. An ASSERT failure here returns only
// from this helper, so the calling test carries on.
void SetMTime(const fs::path& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A name with non-ASCII letters: it must carry the UTF-8 flag, be converted in the OEM cases and
// be shortened in the DOS-name case.
const std::string kPolishName = "zażółć gęślą jaźń.txt";

class ZipDllTest : public ::testing::Test {
protected:
    // Five regular files match "*.*" by default, which is why so many runs expect 5; the dot file
    // is added only with hidden files, and the empty folder shows up only as a folder entry.
    void SetUp() override {
        testenv::WriteFile(src / "a.txt", Repeated("hello, archive! ", 800));
        testenv::WriteFile(src / "empty.txt", "");
        testenv::WriteFile(src / "sub/b.bin", testenv::RandomBytes(5000, 1));
        testenv::WriteFile(src / "sub/deeper/c.txt", "deep text\n");
        testenv::WriteFile(src / ".hidden.txt", "secret dot file");
        testenv::WriteFile(src / kPolishName, "Pchnąć w tę łódź jeża lub ośm skrzyń fig.");
        fs::create_directories(src / "emptydir");
    }

    // A run packing everything below `src` with names relative to it.
    std::unique_ptr<ZipRun> PackAll(const fs::path& archive) {
        // Names are stored relative to `src` because RootDir is set to it; the string handed to
        // the block comes from `Keep`, as with every text the tests put in a block.
        auto run = std::make_unique<ZipRun>(archive);
        run->cmd.RootDir = run->Keep(src.string());
        run->Spec("*.*");
        return run;
    }

    // A set makes the comparison ignore the order in which entries were written.
    std::set<std::string> Names(const ziptest::Listing& listing) {
        auto names = listing.Names();
        return {names.begin(), names.end()};
    }

    // Files in the archive's folder besides the archive itself (temporary leftovers).
    std::vector<std::string> Leftovers(const fs::path& archive) {
        // Looks only at the top level of the archive's folder; a temporary file written beside the
        // archive, or any other file there, shows up in the list.
        std::vector<std::string> found;
        for (const auto& item : fs::directory_iterator(archive.parent_path()))
            if (item.path() != archive)
                found.push_back(item.path().filename().string());
        return found;
    }

    // Declared first, so the paths below can be built from it during member initialisation.
    testenv::TempDir tmp;
    fs::path src = tmp / "src";
    fs::path out = tmp / "out";
    // The comma expression creates `out` before the path is stored, so every test may write its
    // archive there at once.
    fs::path archive = (fs::create_directories(tmp / "out"), tmp / "out/test.zip");
};

// With no run in progress, an abort request is simply answered with 0.
TEST(ZipDllEntryPoints, AnswerTheirVersionsAndIgnoreAnAbortWhenIdle) {
    EXPECT_EQ(ziptest::Library().version(), 179);
    EXPECT_EQ(ziptest::Library().privVersion(), KVZ_NOTE_ARGS_PRIV_VERSION);
    EXPECT_EQ(ziptest::Library().exec(nullptr), 0);
}

// A block with no archive name is refused with KVZ_ERR_BAD_STRUCTURE.
TEST_F(ZipDllTest, BlockWithoutArchiveNameIsRejectedAsInvalidStructure) {
    ZipRun run(archive);
    run.cmd.ArchiveName = nullptr;
    run.Spec((src / "a.txt").string());
    EXPECT_EQ(run.Execute(), KVZ_ERR_BAD_STRUCTURE);
}

// Level 0 must store a.txt (method 0); any other level deflates it (method 8) because its text
// repeats.
struct LevelCase {
    int level;
    int expectedMethodOfText; // for the compressible a.txt
};

class ZipDllLevelTest : public ZipDllTest, public ::testing::WithParamInterface<LevelCase> {};

// A successful run returns the number of entries added, here the five files that "*.*" selects.
TEST_P(ZipDllLevelTest, PacksTheTreeSoPythonReadsBackEveryByte) {
    auto run = PackAll(archive);
    run->cmd.Level = GetParam().level;
    int32_t result = run->Execute();
    ASSERT_EQ(result, 5) << testing::PrintToString(run->Messages());

    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(Names(listing),
              (std::set<std::string>{"a.txt", "empty.txt", "sub/b.bin", "sub/deeper/c.txt", kPolishName}));
    // Each entry's bytes are compared with the source file at the same relative name, which also
    // checks that names are relative to `src`.
    for (const auto& entry : listing.entries)
        EXPECT_EQ(entry.data, testenv::ReadFile(src / entry.name)) << entry.name;
    EXPECT_EQ(listing.Find("a.txt")->method, GetParam().expectedMethodOfText);
    // Incompressible data is stored whatever the level.
    EXPECT_EQ(listing.Find("sub/b.bin")->method, 0);
    // Nothing but the archive may remain in its folder afterwards.
    EXPECT_TRUE(Leftovers(archive).empty());
}

// The lambda names the instances Level0, Level1, Level3, Level6 and Level9.
INSTANTIATE_TEST_SUITE_P(Levels, ZipDllLevelTest,
                         ::testing::Values(LevelCase{0, 0}, LevelCase{1, 8}, LevelCase{3, 8}, LevelCase{6, 8},
                                           LevelCase{9, 8}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

// Bit 0x800 of the general-purpose flags marks a UTF-8 name, host system 3 is Unix, and the upper
// 16 bits of the external attributes hold the Unix mode: 0100640 is a regular file with 0640.
TEST_F(ZipDllTest, WritesUnixHostUtf8FlagAndPermissions) {
    fs::permissions(src / "a.txt", fs::perms(0640));
    auto run = PackAll(archive);
    ASSERT_EQ(run->Execute(), 5);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    const auto* polish = listing.Find(kPolishName);
    ASSERT_NE(polish, nullptr);
    EXPECT_TRUE(polish->flags & 0x800);
    const auto* plain = listing.Find("a.txt");
    EXPECT_FALSE(plain->flags & 0x800);
    EXPECT_EQ(plain->hostSystem, 3);
    EXPECT_EQ(plain->versionMadeBy, 30);
    EXPECT_EQ(plain->externalAttributes >> 16, 0100640u);

    // A new archive gets the mode any new file would get.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(archive).permissions(), fs::perms(0666 & ~mask));
}

// OEM names are written in the OEM code page the block names, IBM852 when it names none (as older
// engines send it); a letter the code page lacks becomes "_".
TEST_F(ZipDllTest, OemCodePageWritesOemNamesWithoutTheUtf8Flag) {
    // Code pages 0 and 852 must give the same stored bytes for the name.
    const std::pair<uint16_t, std::string> cases[] = {
        {0, "za\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4.txt"}, // "zażółć gęślą jaźń.txt" in IBM852
        {852, "za\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4.txt"},
        {437, "za_\xA2__ g__l_ ja__.txt"}, // CP437 has only "ó"
    };
    for (const auto& [codePage, storedName] : cases) {
        SCOPED_TRACE(codePage);
        const fs::path oemArchive = tmp / ("oem" + std::to_string(codePage) + ".zip");
        auto run = PackAll(oemArchive);
        run->cmd.CodePage = KVZ_CODEPAGE_OEM;
        run->cmd.OemCodePage = codePage;
        ASSERT_EQ(run->Execute(), 5);
        auto listing = ListWithPython(oemArchive);
        ASSERT_TRUE(listing.ok) << listing.output;
        bool found = false;
        for (const auto& entry : listing.entries) {
            // Matches the end of each listed name against the expected stored bytes; `found` makes
            // sure the name was present at all.
            if (entry.name.size() >= storedName.size() &&
                entry.name.compare(entry.name.size() - storedName.size(), storedName.size(), storedName) ==
                    0) {
                found = true;
                EXPECT_FALSE(entry.flags & 0x800);
                EXPECT_EQ(entry.data, testenv::ReadFile(src / kPolishName));
            }
        }
        EXPECT_TRUE(found) << listing.output;
    }
}

TEST_F(ZipDllTest, ReportsProgressAndNamesThroughTheCallback) {
    auto run = PackAll(archive);
    int32_t result = run->Execute();
    ASSERT_EQ(result, 5);
    uint64_t archiveSize = fs::file_size(archive);

    // Every record names this run as its caller and marks itself as coming from the compressor.
    for (const auto& call : run->calls) {
        // The record is kept as raw bytes; copying it into a KvzCallbackRec reads its fields
        // without reinterpreting the buffer.
        KvzCallbackRec rec;
        memcpy(&rec, call.bytes.data(), sizeof rec);
        const void* caller = rec.Caller.Ptr;
        // The run object itself is what the block names as its caller, so each record must hand it
        // back.
        EXPECT_EQ(caller, run.get());
        EXPECT_NE(rec.IsZip, 0);
        EXPECT_LE(rec.ActionWord, 63u);
    }
    // One new-name call per added file, with A2 of 0 and the full source path as its second text.
    auto names = run->Of(KVZ_ACT_NEW_NAME);
    ASSERT_EQ(names.size(), 5u);
    for (const auto& call : names) {
        EXPECT_EQ(call.a2, 0);
        EXPECT_EQ(call.auxText, (src / call.name).string());
    }
    auto counts = run->Of(KVZ_ACT_ITEM_COUNT);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].a2, 5);
    uint64_t total = 0;
    for (const char* name : {"a.txt", "empty.txt", "sub/b.bin", "sub/deeper/c.txt"})
        total += fs::file_size(src / name);
    total += fs::file_size(src / kPolishName);
    auto totals = run->Of(KVZ_ACT_TOTAL_SIZE);
    ASSERT_EQ(totals.size(), 1u);
    // The 64-bit total arrives split into A1 (high half) and A2 (low half); going through uint32_t
    // stops a negative A2 from sign-extending, e.g. A2 of -1 stays 0xFFFFFFFF.
    EXPECT_EQ((uint64_t(uint32_t(totals[0].a1)) << 32) | uint32_t(totals[0].a2), total);

    std::set<std::string> started;
    uint64_t processed = 0;
    uint64_t written = 0;
    // Item starts give the names begun, progress A2 values must add up to the bytes read, and the
    // aux counts of every action from item start to end of batch must add up to the archive's
    // size.
    for (const auto& call : run->calls) {
        if (call.action == KVZ_ACT_ITEM_START)
            started.insert(call.name);
        if (call.action == KVZ_ACT_ITEM_PROGRESS)
            processed += uint32_t(call.a2);
        if (call.action >= KVZ_ACT_ITEM_START && call.action <= KVZ_ACT_END_BATCH)
            written += call.aux32;
    }
    EXPECT_EQ(started.size(), 5u);
    EXPECT_EQ(processed, total);
    EXPECT_EQ(written, archiveSize);
    ASSERT_FALSE(run->calls.empty());
    // The end-of-batch record closes the run.
    EXPECT_EQ(run->calls.back().action, KVZ_ACT_END_BATCH);
}

// Arg1 = 1 takes the answered text as the new name: "renamed\\inner.txt" is stored with a forward
// slash, and an empty name drops empty.txt, so 4 entries are added.
TEST_F(ZipDllTest, NameAnswersRenameOrDropItems) {
    auto run = PackAll(archive);
    run->answer = [](KvzCallbackRec& rec, const ziptest::SeenCallback& seen) {
        if (seen.action == KVZ_ACT_NEW_NAME && seen.name == "a.txt") {
            ziptest::Answer(rec, "renamed\\inner.txt");
            rec.Arg1 = 1;
        }
        if (seen.action == KVZ_ACT_NEW_NAME && seen.name == "empty.txt") {
            ziptest::Answer(rec, "");
            rec.Arg1 = 1;
        }
        return KVZ_CB_CONTINUE;
    };
    ASSERT_EQ(run->Execute(), 4);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(Names(listing),
              (std::set<std::string>{"renamed/inner.txt", "sub/b.bin", "sub/deeper/c.txt", kPolishName}));
}

// A comment answer of 15 characters ("komentarz pliku") and an 8-byte extra answer; Arg1 of -1
// with Arg2 as the length hands over raw bytes rather than a text.
TEST_F(ZipDllTest, CommentAndExtraAnswersGoIntoTheArchive) {
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.Spec("a.txt");
    // The explicit length keeps the zero byte and what follows it inside the string.
    const std::string extraAnswer("\xFE\xCA\x04\x00"
                                  "abcd",
                                  8);
    run.answer = [&](KvzCallbackRec& rec, const ziptest::SeenCallback& seen) {
        if (seen.action == KVZ_ACT_FILE_COMMENT) {
            ziptest::Answer(rec, "komentarz pliku");
            rec.Arg1 = 1;
            rec.Arg2 = 15;
        }
        if (seen.action == KVZ_ACT_FILE_EXTRA) {
            memcpy(rec.Area.Text, extraAnswer.data(), extraAnswer.size());
            rec.Arg2 = static_cast<int32_t>(extraAnswer.size());
            rec.Arg1 = -1;
        }
        return KVZ_CB_CONTINUE;
    };
    ASSERT_EQ(run.Execute(), 1);
    // The extra data offered is the extended timestamp of the file.
    auto extras = run.Of(KVZ_ACT_FILE_EXTRA);
    ASSERT_EQ(extras.size(), 1u);
    ASSERT_EQ(extras[0].extra.size(), 9u);
    EXPECT_EQ(extras[0].extra.substr(0, 2), std::string("UT"));
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].comment, "komentarz pliku");
    EXPECT_EQ(listing.entries[0].extra, extraAnswer);
}

// 4 + 768 = 772 bytes do not fit the record's text area, so the answer passes an address;
// `longExtra` outlives Execute, so the address stays valid while the library reads it.
TEST_F(ZipDllTest, LongExtraAnswerIsReadFromTheAddressAt532) {
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.Spec("a.txt");
    std::string longExtra("\xFE\xCA\x00\x03", 4);
    longExtra += std::string(768, 'x');
    run.answer = [&](KvzCallbackRec& rec, const ziptest::SeenCallback& seen) {
        if (seen.action == KVZ_ACT_FILE_EXTRA) {
            rec.Area.Tail.Aux.Text = longExtra.c_str();
            rec.Arg2 = static_cast<int32_t>(longExtra.size());
            rec.Arg1 = -1;
        }
        return KVZ_CB_CONTINUE;
    };
    ASSERT_EQ(run.Execute(), 1);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.entries[0].extra, longExtra);
}

// Five 120-character folders with separators plus "file.txt" give 5 × 121 + 8 = 613 characters,
// past KVZ_TEXT_WITH_AUX_MAX, so the item-start record must carry the name by address.
TEST_F(ZipDllTest, LongNamesTravelByAddress) {
    std::string folder(120, 'f');
    fs::path deep = src / folder / folder / folder / folder / folder / "file.txt";
    testenv::WriteFile(deep, "deep");
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.Spec(fs::relative(deep, src).string());
    ASSERT_EQ(run.Execute(), 1);
    std::string expected = fs::relative(deep, src).string();
    ASSERT_GT(expected.size(), size_t{KVZ_TEXT_WITH_AUX_MAX});
    auto starts = run.Of(KVZ_ACT_ITEM_START);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].nameByAddress);
    EXPECT_EQ(starts[0].name, expected);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.entries[0].name, expected);
}

// The action at which the callback answers, the value it answers with, and the result Execute must
// then return.
struct StopCase {
    const char* label;
    uint32_t stopAtAction;
    int32_t callbackResult;
    int32_t expectedResult;
};

class ZipDllStopTest : public ZipDllTest, public ::testing::WithParamInterface<StopCase> {};

// A stop while updating must leave the old archive byte for byte and, because Move is on, must
// delete no source.
TEST_P(ZipDllStopTest, NonZeroCallbackStopsAndLeavesTheOldArchiveAndNoTemporaryFile) {
    // An archive to update, whose bytes must survive the stopped call.
    {
        ZipRun first(archive);
        first.cmd.RootDir = first.Keep(src.string());
        first.Spec("a.txt");
        ASSERT_EQ(first.Execute(), 1);
    }
    std::string before = testenv::ReadFile(archive);
    auto run = PackAll(archive);
    run->cmd.Move = KVZ_TRUE;
    bool stopped = false;
    // Any record that arrives after the stopping answer is a failure, so the stop must take effect
    // at once.
    run->answer = [&](KvzCallbackRec&, const ziptest::SeenCallback& seen) {
        if (stopped)
            ADD_FAILURE() << "callback after the stop: action " << seen.action;
        if (seen.action == GetParam().stopAtAction) {
            stopped = true;
            return GetParam().callbackResult;
        }
        return KVZ_CB_CONTINUE;
    };
    EXPECT_EQ(run->Execute(), GetParam().expectedResult);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(testenv::ReadFile(archive), before);
    EXPECT_TRUE(Leftovers(archive).empty()) << testing::PrintToString(Leftovers(archive));
    EXPECT_TRUE(fs::exists(src / "sub/b.bin")); // a stopped move deletes nothing
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ZipDllStopTest,
    ::testing::Values(StopCase{"CancelAtName", KVZ_ACT_NEW_NAME, KVZ_CB_STOP, KVZ_ERR_CANCELLED},
                      StopCase{"CancelAtItemStart", KVZ_ACT_ITEM_START, KVZ_CB_STOP, KVZ_ERR_CANCELLED},
                      StopCase{"CancelAtProgress", KVZ_ACT_ITEM_PROGRESS, KVZ_CB_STOP, KVZ_ERR_CANCELLED},
                      StopCase{"CancelAtEnd", KVZ_ACT_END_BATCH, KVZ_CB_STOP, KVZ_ERR_CANCELLED},
                      StopCase{"HandlerFailure", KVZ_ACT_ITEM_START, KVZ_CB_HANDLER_FAILED, KVZ_ERR_HANDLER}),
    [](const auto& info) { return std::string(info.param.label); });

// Calling the entry point with null from inside a callback aborts the run in progress; no archive
// existed before, so none may exist after it.
TEST_F(ZipDllTest, AbortRunningDuringACallStopsIt) {
    auto run = PackAll(archive);
    run->answer = [](KvzCallbackRec&, const ziptest::SeenCallback& seen) {
        if (seen.action == KVZ_ACT_ITEM_START)
            ziptest::Library().exec(nullptr);
        return KVZ_CB_CONTINUE;
    };
    EXPECT_EQ(run->Execute(), KVZ_ERR_CANCELLED);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(Leftovers(archive).empty());
    // The abort belonged to that call: the next one runs normally.
    auto again = PackAll(archive);
    EXPECT_EQ(again->Execute(), 5);
}

// a.txt takes the block password, sub/b.bin its own and empty.txt none; since a block password is
// given, the library never asks through the password action.
TEST_F(ZipDllTest, EncryptsWithTheBlockPasswordAndPerSpecificationPasswords) {
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.Encrypt = KVZ_TRUE;
    run.cmd.Password = run.Keep("tajne");
    run.Spec("a.txt");                                        // block password
    run.Spec("sub/b.bin", -1, KVZ_SPEC_OWN_PASSWORD, "inne"); // its own
    run.Spec("empty.txt", -1, KVZ_SPEC_ENCRYPT_OFF);          // not encrypted
    ASSERT_EQ(run.Execute(), 3) << testing::PrintToString(run.Messages());
    EXPECT_TRUE(run.Of(KVZ_ACT_PASSWORD).empty());

    auto withBlock = ListWithPython(archive, "tajne");
    // One password cannot open every entry, so a listing that reads all the data with "tajne"
    // fails.
    EXPECT_FALSE(withBlock.ok); // b.bin does not open with it
    ziptest::ProgramResult a = ziptest::RunProgram(
        {"python3", "-c",
         "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
         "print(z.getinfo('a.txt').flag_bits & 1, z.getinfo('sub/b.bin').flag_bits & 1, "
         "z.getinfo('empty.txt').flag_bits & 1)\n"
         "assert z.read('a.txt', pwd=b'tajne') == open(sys.argv[2],'rb').read()\n"
         "assert z.read('sub/b.bin', pwd=b'inne') == open(sys.argv[3],'rb').read()\n"
         "assert z.read('empty.txt') == b''\n"
         // A wrong password passes the one-byte check for one archive in 256 and then fails on the data.
         "try:\n  z.read('a.txt', pwd=b'zle'); print('wrong password accepted')\nexcept Exception: pass\n",
         archive.string(), (src / "a.txt").string(), (src / "sub/b.bin").string()});
    EXPECT_EQ(a.exitCode, 0) << a.output;
    // The printed flag bits say which entries are encrypted: a.txt and sub/b.bin but not
    // empty.txt.
    EXPECT_EQ(a.output, "1 1 0\n");
}

// Encryption with no block password: the library asks once and uses the answer for all five files.
TEST_F(ZipDllTest, MissingPasswordIsAskedOnceThroughAction8) {
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.Encrypt = KVZ_TRUE;
    run.Spec("*.*");
    run.answer = [](KvzCallbackRec& rec, const ziptest::SeenCallback& seen) {
        if (seen.action == KVZ_ACT_PASSWORD) {
            ziptest::Answer(rec, "zapytane");
            rec.Arg1 = 1;
        }
        return KVZ_CB_CONTINUE;
    };
    ASSERT_EQ(run.Execute(), 5) << testing::PrintToString(run.Messages());
    auto asks = run.Of(KVZ_ACT_PASSWORD);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].a1 & 1, 1);
    auto listing = ListWithPython(archive, "zapytane");
    ASSERT_TRUE(listing.ok) << listing.output;
    for (const auto& entry : listing.entries)
        EXPECT_TRUE(entry.flags & 1) << entry.name;
}

// With no answer, the password action comes back unchanged, so a.txt is left out with a message
// and only the unencrypted empty.txt is added.
TEST_F(ZipDllTest, NoPasswordGivenLeavesEncryptedFilesOutWithAMessage) {
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.Encrypt = KVZ_TRUE;
    run.Spec("a.txt");
    run.Spec("empty.txt", -1, KVZ_SPEC_ENCRYPT_OFF);
    EXPECT_EQ(run.Execute(), 1);
    EXPECT_EQ(run.Of(KVZ_ACT_PASSWORD).size(), 1u);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.Names(), std::vector<std::string>{"empty.txt"});
    EXPECT_FALSE(run.Messages().empty());
}

// Each case writes a fresh archive and checks only the stored names; the result of Execute is not
// checked.
TEST_F(ZipDllTest, FiltersHiddenFilesExclusionsAndDates) {
    struct Case {
        const char* label;
        std::function<void(ZipRun&)> setup;
        std::set<std::string> expected;
    };
    time_t now = time(nullptr);
    // Forty days old, so a start date a week back leaves out a.txt alone.
    SetMTime(src / "a.txt", now - 40 * 86400);
    std::vector<Case> cases = {
        {"HiddenIncluded",
         [](ZipRun& r) { r.cmd.AddHiddenFiles = KVZ_TRUE; },
         {"a.txt", "empty.txt", "sub/b.bin", "sub/deeper/c.txt", kPolishName, ".hidden.txt"}},
        {"ExcludedByPattern",
         [](ZipRun& r) { r.Exclude("*.bin").Exclude("sub/deeper"); },
         {"a.txt", "empty.txt", kPolishName}},
        {"FromDate",
         [&](ZipRun& r) {
             r.cmd.FromDate = KVZ_TRUE;
             time_t weekAgo = now - 7 * 86400;
             struct tm local {};
             localtime_r(&weekAgo, &local);
             char date[32];
             // tm_mon counts from 0 and tm_year from 1900; with two-digit fields the text is
             // exactly 8 characters ("MM DD YY"), and those 8 go into Date without the terminating
             // zero.
             snprintf(date, sizeof date, "%02d %02d %02d", local.tm_mon + 1, local.tm_mday,
                      local.tm_year % 100);
             memcpy(r.cmd.Date, date, 8);
         },
         {"empty.txt", "sub/b.bin", "sub/deeper/c.txt", kPolishName}},
        {"JunkedFolderNames",
         [](ZipRun& r) { r.cmd.JunkDirNames = KVZ_TRUE; },
         {"a.txt", "empty.txt", "b.bin", "c.txt", kPolishName}},
        {"FolderEntries",
         [](ZipRun& r) { r.cmd.NoSeparateDirs = KVZ_FALSE; },
         {"a.txt", "empty.txt", "sub/", "sub/b.bin", "sub/deeper/", "sub/deeper/c.txt", kPolishName,
          "emptydir/"}},
        {"NoRecursion", [](ZipRun& r) { r.cmd.Recurse = 0; }, {"a.txt", "empty.txt", kPolishName}},
        {"DosNames",
         [](ZipRun& r) { r.cmd.ForceDOS = KVZ_TRUE; },
         {"A.TXT", "EMPTY.TXT", "SUB/B.BIN", "SUB/DEEPER/C.TXT", "ZA_____G.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removed first so that the case never updates the previous case's archive.
        fs::remove(archive);
        ZipRun run(archive);
        run.cmd.RootDir = run.Keep(src.string());
        c.setup(run);
        run.Spec("*.*");
        run.Execute();
        auto listing = ListWithPython(archive);
        ASSERT_TRUE(listing.ok) << listing.output;
        EXPECT_EQ(Names(listing), c.expected);
    }
}

// The suffix list is matched without regard to case, so ".zip" stores inner.ZIP although its
// content compresses well.
TEST_F(ZipDllTest, StoreSuffixesAreStoredUncompressed) {
    testenv::WriteFile(src / "inner.ZIP", Repeated("compressible ", 500));
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.StoreSuffixes = run.Keep(".gz:.zip:.rar");
    run.Spec("inner.ZIP");
    run.Spec("a.txt");
    ASSERT_EQ(run.Execute(), 2);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.Find("inner.ZIP")->method, 0);
    EXPECT_EQ(listing.Find("a.txt")->method, 8);
}

// With no root, an absolute specification is stored as its path less the leading "/".
TEST_F(ZipDllTest, AbsoluteSpecificationsWithoutRootStoreThePathWithoutItsSlash) {
    ZipRun run(archive);
    run.Spec((src / "sub/deeper/c.txt").string());
    ASSERT_EQ(run.Execute(), 1);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.Names(), std::vector<std::string>{(src / "sub/deeper/c.txt").string().substr(1)});
}

// The comment is written once and survives a later run that adds a file.
TEST_F(ZipDllTest, KeepsTheArchiveComment) {
    auto run = PackAll(archive);
    run->cmd.ArchiveComment = run->Keep("Komentarz archiwum – zażółć");
    ASSERT_EQ(run->Execute(), 5);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.comment, "Komentarz archiwum – zażółć");

    // An update whose block carries no comment keeps the stored one.
    testenv::WriteFile(src / "later.txt", "later");
    ZipRun update(archive);
    update.cmd.RootDir = update.Keep(src.string());
    update.Spec("later.txt");
    ASSERT_EQ(update.Execute(), 1);
    EXPECT_EQ(ListWithPython(archive).comment, "Komentarz archiwum – zażółć");
}

// After SetUp the archive holds a.txt and sub/b.bin dated an hour ago; a.txt then gets new content
// dated half an hour later, and new.txt appears with the current time.
class ZipDllUpdateTest : public ZipDllTest {
protected:
    // An archive of a.txt and sub/b.bin dated an hour ago; then a.txt changes and new.txt appears.
    void SetUp() override {
        ZipDllTest::SetUp();
        time_t hourAgo = time(nullptr) - 3600;
        SetMTime(src / "a.txt", hourAgo);
        SetMTime(src / "sub/b.bin", hourAgo);
        ZipRun first(archive);
        first.cmd.RootDir = first.Keep(src.string());
        first.Spec("a.txt");
        first.Spec("sub/b.bin");
        ASSERT_EQ(first.Execute(), 2);
        original = testenv::ReadFile(archive);
        testenv::WriteFile(src / "a.txt", "changed content");
        SetMTime(src / "a.txt", hourAgo + 1800);
        testenv::WriteFile(src / "new.txt", "new file");
    }
    std::string original;
};

// Freshen replaces a.txt alone (result 1) and never adds new.txt.
TEST_F(ZipDllUpdateTest, FreshenReplacesOnlyNewerEntriesAndAddsNothing) {
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.Freshen = KVZ_TRUE;
    run.Spec("*.*");
    ASSERT_EQ(run.Execute(), 1);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.Names(), (std::vector<std::string>{"a.txt", "sub/b.bin"}));
    EXPECT_EQ(listing.Find("a.txt")->data, "changed content");
    // The untouched entry was copied, not recompressed: its bytes reappear unchanged.
    std::string bData = testenv::ReadFile(src / "sub/b.bin");
    std::string updated = testenv::ReadFile(archive);
    size_t inOld = original.find(bData.substr(0, 64));
    ASSERT_NE(inOld, std::string::npos);
    // 30 bytes of fixed local header, 9 of "sub/b.bin" and 9 of extended timestamp precede b.bin's
    // stored data, so the whole 48-byte header plus data must appear unchanged in the new archive.
    EXPECT_NE(updated.find(original.substr(inOld - 30 - 9 - 9, 30 + 9 + 9 + bData.size())),
              std::string::npos);
}

TEST_F(ZipDllUpdateTest, UpdateReplacesNewerAndAddsNewFiles) {
    // The replacement archive must take over this mode rather than the default one.
    fs::permissions(archive, fs::perms(0600));
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.Update = KVZ_TRUE;
    run.Spec("a.txt");
    run.Spec("sub/b.bin");
    run.Spec("new.txt");
    // Two entries change: a.txt is replaced and new.txt added; b.bin is unchanged and not counted.
    ASSERT_EQ(run.Execute(), 2);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.Names(), (std::vector<std::string>{"a.txt", "sub/b.bin", "new.txt"}));
    EXPECT_EQ(listing.Find("a.txt")->data, "changed content");
    EXPECT_EQ(listing.Find("new.txt")->data, "new file");
    EXPECT_EQ(fs::status(archive).permissions(), fs::perms(0600)); // the replaced archive keeps its mode
    EXPECT_TRUE(Leftovers(archive).empty());
}

// Now a.txt is older than its entry, so nothing is newer: the result is 0 and the archive keeps
// its bytes.
TEST_F(ZipDllUpdateTest, NothingNewerLeavesTheArchiveUntouched) {
    SetMTime(src / "a.txt", time(nullptr) - 7200);
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.Freshen = KVZ_TRUE;
    run.Spec("*.*");
    EXPECT_EQ(run.Execute(), 0);
    EXPECT_EQ(testenv::ReadFile(archive), original);
}

// Sources go only once the archive is complete; the callback checks that a.txt still exists at
// every record except messages.
TEST_F(ZipDllTest, MoveDeletesSourcesOnlyAfterTheArchiveIsInPlace) {
    auto run = PackAll(archive);
    run->cmd.Move = KVZ_TRUE;
    bool archiveSeenBeforeDelete = true;
    run->answer = [&](KvzCallbackRec&, const ziptest::SeenCallback& seen) {
        // While callbacks run, the sources are all still there.
        if (seen.action != KVZ_ACT_MESSAGE && !fs::exists(src / "a.txt"))
            archiveSeenBeforeDelete = false;
        return KVZ_CB_CONTINUE;
    };
    ASSERT_EQ(run->Execute(), 5);
    EXPECT_TRUE(archiveSeenBeforeDelete);
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.entries.size(), 5u);
    EXPECT_FALSE(fs::exists(src / "a.txt"));
    // Folders emptied by the move are removed, while files not added and folders not stored
    // remain.
    EXPECT_FALSE(fs::exists(src / "sub"));        // emptied folders go too
    EXPECT_TRUE(fs::exists(src / ".hidden.txt")); // not added, so not removed
    EXPECT_TRUE(fs::exists(src / "emptydir"));    // not in the archive
}

// A power cut must not lose both: the new archive and the name its folder gives it reach the disk
// before the first source goes, with or without the trash.
TEST_F(ZipDllTest, MoveSyncsTheArchiveAndItsFolderBeforeRemovingASource) {
    // Points the trash at a folder inside the temporary tree for both passes.
    setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    for (const int32_t allowUndo : {KVZ_FALSE, KVZ_TRUE}) {
        SCOPED_TRACE(allowUndo ? "to the trash" : "deleted");
        fs::remove(archive);
        // The previous pass moved the sources away, so SetUp writes them again before each pass.
        SetUp();
        auto run = PackAll(archive);
        run->cmd.Move = KVZ_TRUE;
        run->cmd.AllowUndo = allowUndo;
        std::vector<DiskCall> calls;
        diskCalls = &calls;
        const int32_t result = run->Execute();
        diskCalls = nullptr;
        ASSERT_EQ(result, 5) << testing::PrintToString(run->Messages());
        ASSERT_FALSE(fs::exists(src / "a.txt"));

        struct stat file {};
        struct stat folder {};
        ASSERT_EQ(stat(archive.c_str(), &file), 0);
        ASSERT_EQ(stat(archive.parent_path().c_str(), &folder), 0);
        // The first removal of a path below `src` is the first source to go; removals of temporary
        // files elsewhere do not count.
        const auto firstRemoval = std::find_if(calls.begin(), calls.end(), [&](const DiskCall& call) {
            return call.kind == DiskCall::Remove && call.path.rfind(src.string() + "/", 0) == 0;
        });
        ASSERT_NE(firstRemoval, calls.end());
        // Matches syncs by device and inode against the archive as it finally stands, so a sync
        // counts only if it reached that same file or folder.
        auto syncedBefore = [&](const struct stat& what) {
            return std::any_of(calls.begin(), firstRemoval, [&](const DiskCall& call) {
                return call.kind == DiskCall::Sync && call.device == what.st_dev && call.inode == what.st_ino;
            });
        };
        EXPECT_TRUE(syncedBefore(file)) << "the archive";
        EXPECT_TRUE(syncedBefore(folder)) << "the archive's folder";
    }
    unsetenv("XDG_DATA_HOME");
}

// Names that share what they lead to: a symbolic link to a file, a hard link, a link to a folder
// beside the tree, a link back to a folder of the tree's own path, and a link that leads nowhere.
class ZipDllLinkTest : public ZipDllTest {
protected:
    // Adds a link to a file, a hard link, a link to a folder outside `src`, a link back up the
    // tree and a link whose target does not exist.
    void SetUp() override {
        ZipDllTest::SetUp();
        fs::create_symlink("a.txt", src / "to_a.txt");
        fs::create_hard_link(src / "sub/b.bin", src / "sub/b_hard.bin");
        testenv::WriteFile(tmp / "outside/o.txt", "outside file");
        fs::create_directory_symlink("../outside", src / "linked");
        fs::create_directory_symlink("..", src / "sub/deeper/up");
        fs::create_symlink("missing.txt", src / "dangling.txt");
    }
};

bool Mentions(const std::vector<std::string>& messages, const std::string& text) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& message) { return message.find(text) != std::string::npos; });
}

// A link entry is one from a Unix host whose mode's type bits say symbolic link.
bool IsLinkEntry(const ziptest::ListedEntry& entry) {
    return entry.hostSystem == 3 && ((entry.externalAttributes >> 16) & S_IFMT) == S_IFLNK;
}

// As Info-ZIP without -y: what a link leads to is stored under the link's name, a hard link is a file
// like any other, and the two names that cannot be followed are reported.
TEST_F(ZipDllLinkTest, LinksAreFollowedAndTheNamesThatCannotBeAreReported) {
    auto run = PackAll(archive);
    // Eight entries: the five files, to_a.txt, the hard link and linked/o.txt.
    ASSERT_EQ(run->Execute(), 8) << testing::PrintToString(run->Messages());
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(Names(listing),
              (std::set<std::string>{"a.txt", "empty.txt", "sub/b.bin", "sub/deeper/c.txt", kPolishName,
                                     "to_a.txt", "sub/b_hard.bin", "linked/o.txt"}));
    EXPECT_EQ(listing.Find("to_a.txt")->data, testenv::ReadFile(src / "a.txt"));
    EXPECT_EQ(listing.Find("sub/b_hard.bin")->data, testenv::ReadFile(src / "sub/b.bin"));
    EXPECT_EQ(listing.Find("linked/o.txt")->data, "outside file");
    for (const auto& entry : listing.entries)
        EXPECT_FALSE(IsLinkEntry(entry)) << entry.name;
    const std::vector<std::string> messages = run->Messages();
    EXPECT_TRUE(Mentions(messages, "leads nowhere, skipped: " + (src / "dangling.txt").string()))
        << testing::PrintToString(messages);
    EXPECT_TRUE(Mentions(messages, "not followed: " + (src / "sub/deeper/up").string()))
        << testing::PrintToString(messages);
    // The notes name their wordings too, for a caller that speaks another language.
    const auto linkNotes = run->Of(KVZ_ACT_MESSAGE);
    EXPECT_TRUE(std::any_of(linkNotes.begin(), linkNotes.end(), [&](const ziptest::SeenCallback& note) {
        return note.wording == KVZ_NOTE_LINK_LEADS_NOWHERE &&
               note.wordingArgs == std::vector<std::string>{(src / "dangling.txt").string()};
    }));
}

// Ten entries: the five files, the four links stored as links, and the hard link, which is still a
// plain file; nothing is read through linked.
TEST_F(ZipDllLinkTest, StoredAsLinksTheyKeepWhatTheyHold) {
    auto run = PackAll(archive);
    run->cmd.StoreLinks = KVZ_TRUE;
    ASSERT_EQ(run->Execute(), 10) << testing::PrintToString(run->Messages());
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    const std::map<std::string, std::string> links = {{"to_a.txt", "a.txt"},
                                                      {"linked", "../outside"},
                                                      {"sub/deeper/up", ".."},
                                                      {"dangling.txt", "missing.txt"}};
    for (const auto& [name, target] : links) {
        const auto* entry = listing.Find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_TRUE(IsLinkEntry(*entry)) << name;
        EXPECT_EQ(entry->data, target) << name;
    }
    EXPECT_EQ(listing.Find("linked/o.txt"), nullptr);
    EXPECT_EQ(listing.Find("sub/b_hard.bin")->data, testenv::ReadFile(src / "sub/b.bin"));
}

// Both sources are moved to the trash below XDG_DATA_HOME: contents under Trash/files by their
// base names, each with a .trashinfo under Trash/info.
TEST_F(ZipDllTest, MoveWithUndoPutsTheSourcesInTheTrash) {
    fs::path data = tmp / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.Move = KVZ_TRUE;
    run.cmd.AllowUndo = KVZ_TRUE;
    run.Spec(kPolishName);
    run.Spec("sub/deeper/c.txt");
    int32_t result = run.Execute();
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(result, 2) << testing::PrintToString(run.Messages());
    EXPECT_FALSE(fs::exists(src / kPolishName));
    EXPECT_EQ(testenv::ReadFile(data / "Trash/files" / kPolishName),
              "Pchnąć w tę łódź jeża lub ośm skrzyń fig.");
    EXPECT_EQ(testenv::ReadFile(data / "Trash/files/c.txt"), "deep text\n");
    std::string info = testenv::ReadFile(data / "Trash/info" / (kPolishName + ".trashinfo"));
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=/", 0), 0u) << info;
    // The Path line is percent-encoded, so the name's non-ASCII letters and its space appear as
    // %XX sequences.
    EXPECT_NE(info.find("za%C5%BC%C3%B3%C5%82%C4%87%20"), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);
}

// A file of 4 GiB gets the ZIP64 sizes, which Python reads back.
TEST_F(ZipDllTest, FilesOf4GiBOrMoreAreAddedInTheZip64Form) {
    { std::ofstream sparse(src / "huge.img", std::ios::binary); }
    // 4 << 30 is 4294967296 bytes, one more than a 32-bit size field can hold, so the entry needs
    // the ZIP64 sizes; the file is sparse and takes little disk.
    fs::resize_file(src / "huge.img", 4ull << 30);
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.Level = 1;
    run.Spec("huge.img");
    run.Spec("a.txt");
    ASSERT_EQ(run.Execute(), 2) << testing::PrintToString(run.Messages());
    // Listed without reading the data, which Python would hold in memory whole.
    const auto listing =
        ziptest::RunProgram({"python3", "-c",
                             "import sys, zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                             "print(i.filename, i.file_size)",
                             archive.string()});
    // 12800 is the size of a.txt: 800 copies of a 16-character string.
    EXPECT_EQ(listing.output, "huge.img 4294967296\na.txt 12800\n");
}

// Every added entry yields one note with A1 of 0 whose text contains "adding: ".
TEST_F(ZipDllTest, VerboseReportsEachAddedEntryAsANote) {
    auto run = PackAll(archive);
    run->cmd.Verbose = KVZ_TRUE;
    ASSERT_EQ(run->Execute(), 5);
    int notes = 0;
    for (const auto& call : run->Of(KVZ_ACT_MESSAGE))
        notes += call.a1 == 0 && call.name.find("adding: ") != std::string::npos;
    EXPECT_EQ(notes, 5);
}

// 86400 × 365 seconds is one year after the Unix epoch, before DOS times begin, so the stored time
// is clamped to the first DOS day.
TEST_F(ZipDllTest, TimesBefore1980BecomeTheFirstDosDay) {
    SetMTime(src / "a.txt", 86400 * 365);
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.Spec("a.txt");
    ASSERT_EQ(run.Execute(), 1);
    auto dates = ziptest::RunProgram(
        {"python3", "-c", "import sys,zipfile\nprint(zipfile.ZipFile(sys.argv[1]).infolist()[0].date_time)",
         archive.string()});
    EXPECT_EQ(dates.output, "(1980, 1, 1, 0, 0, 0)\n");
}

// When no specification matches, the result is 0 and no archive file is created.
TEST_F(ZipDllTest, UnmatchedSpecificationIsNotedAndNothingIsWritten) {
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.Spec("missing/*.txt");
    run.Spec("no-such-file.txt");
    EXPECT_EQ(run.Execute(), 0);
    EXPECT_FALSE(fs::exists(archive));
    auto messages = testing::PrintToString(run.Messages());
    EXPECT_NE(messages.find("no-such-file.txt"), std::string::npos) << messages;
    EXPECT_NE(messages.find("nothing to do"), std::string::npos) << messages;
}

// DOS times have two-second steps, so `past` is made even to survive the round trip; every file is
// 1000 s older except sub/b.bin, whose time the archive must take.
TEST_F(ZipDllTest, ZipTimeSetsTheArchiveToItsNewestEntry) {
    time_t past = time(nullptr) - 5 * 86400;
    past -= past % 2;
    for (const auto& item : fs::recursive_directory_iterator(src))
        if (item.is_regular_file())
            SetMTime(item.path(), past - 1000);
    SetMTime(src / "sub/b.bin", past);
    auto run = PackAll(archive);
    run->cmd.ZipTime = KVZ_TRUE;
    ASSERT_EQ(run->Execute(), 5);
    struct stat info {};
    ASSERT_EQ(stat(archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, past);
}

// The temporary folder named in the block must be empty once the run ends.
TEST_F(ZipDllTest, TemporaryFolderIsUsedAndLeftClean) {
    fs::path temp = tmp / "temp";
    fs::create_directories(temp);
    auto run = PackAll(archive);
    run->cmd.TempDir = run->Keep(temp.string());
    ASSERT_EQ(run->Execute(), 5);
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(ListWithPython(archive).ok);
}

// A negative result, the file untouched and a message explaining why.
TEST_F(ZipDllTest, AnExistingFileThatIsNoArchiveIsRefusedAndKept) {
    testenv::WriteFile(archive, "this is not a zip archive at all");
    auto run = PackAll(archive);
    EXPECT_LT(run->Execute(), 0);
    EXPECT_EQ(testenv::ReadFile(archive), "this is not a zip archive at all");
    EXPECT_FALSE(run->Messages().empty());
    EXPECT_TRUE(Leftovers(archive).empty());
}

// The archive of a.txt and empty.txt has no comment, so its end record is the last 22 bytes; each
// damage below edits one field of a copy.
TEST_F(ZipDllTest, DamagedArchivesAreRefusedAndLeftAsTheyWere) {
    ZipRun first(archive);
    first.cmd.RootDir = first.Keep(src.string());
    first.Spec("a.txt");
    first.Spec("empty.txt");
    ASSERT_EQ(first.Execute(), 2);
    const std::string good = testenv::ReadFile(archive);
    const size_t end = good.size() - 22; // no archive comment
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(good[at])) | uint32_t(uint8_t(good[at + 1])) << 8 |
               uint32_t(uint8_t(good[at + 2])) << 16 | uint32_t(uint8_t(good[at + 3])) << 24;
    };
    // Offset 16 of the end record holds where the central directory starts.
    const size_t central = le32(end + 16);
    // A central header is 46 fixed bytes, then the 5-byte name and the 9-byte timestamp extra, so
    // the second one starts 60 bytes in.
    const size_t secondCentral = central + 46 + 5 + 9; // "a.txt" with its extended timestamp
    auto put16 = [](std::string& bytes, size_t at, uint16_t value) {
        bytes[at] = char(value & 0xFF);
        bytes[at + 1] = char(value >> 8);
    };
    auto put32 = [&](std::string& bytes, size_t at, uint32_t value) {
        put16(bytes, at, uint16_t(value & 0xFFFF));
        put16(bytes, at + 2, uint16_t(value >> 16));
    };
    struct Damage {
        const char* label;
        std::function<void(std::string&)> apply;
    };
    // Fields changed: end record offsets 4 (disk number), 8 and 10 (entry counts), 12 (directory
    // size) and 16 (directory start); central offsets 20 (packed size) and 42 (local header
    // offset); plus a signature byte of a local and of a central header.
    std::vector<Damage> damages = {
        {"EndRecordCutOff", [&](std::string& b) { b.resize(b.size() - 10); }},
        {"CentralOffsetPastTheDirectory", [&](std::string& b) { put32(b, end + 16, 0x7FFFFFF0); }},
        {"CentralSizeLargerThanTheFile", [&](std::string& b) { put32(b, end + 12, 0x7FFFFFF0); }},
        {"LocalSignatureWrong", [&](std::string& b) { b[0] = 'X'; }},
        {"MoreEntriesThanTheDirectoryHolds",
         [&](std::string& b) { put16(b, end + 8, 3), put16(b, end + 10, 3); }},
        {"Zip64Count", [&](std::string& b) { put16(b, end + 8, 0xFFFF), put16(b, end + 10, 0xFFFF); }},
        {"SecondVolume", [&](std::string& b) { put16(b, end + 4, 1); }},
        {"EntriesSharingData", [&](std::string& b) { put32(b, secondCentral + 42, le32(central + 42)); }},
        {"PackedSizePastTheDirectory", [&](std::string& b) { put32(b, central + 20, 0x7FFFFFF0); }},
        {"CentralSignatureWrong", [&](std::string& b) { b[secondCentral + 3] = 3; }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.label);
        std::string bytes = good;
        damage.apply(bytes);
        testenv::WriteFile(archive, bytes);
        ZipRun run(archive);
        run.cmd.RootDir = run.Keep(src.string());
        run.Spec("sub/b.bin");
        EXPECT_LT(run.Execute(), 0);
        EXPECT_FALSE(run.Messages().empty());
        // EXPECT_TRUE on equality keeps a failure from printing both binary strings.
        EXPECT_TRUE(testenv::ReadFile(archive) == bytes);
        EXPECT_TRUE(Leftovers(archive).empty());
    }
}

// The stub is 1 + 30 + 300 = 331 bytes; the archive goes after it and an update must keep it in
// front.
TEST_F(ZipDllTest, ArchiveIsAppendedToASelfExtractorStub) {
    fs::path exe = out / "sfx.exe";
    std::string stub = "\x7F"
                       "ELF stub of the self-extractor" +
                       std::string(300, 'S');
    testenv::WriteFile(exe, stub);
    auto run = PackAll(exe);
    ASSERT_EQ(run->Execute(), 5);
    std::string bytes = testenv::ReadFile(exe);
    EXPECT_EQ(bytes.substr(0, stub.size()), stub);
    auto listing = ListWithPython(exe);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.entries.size(), 5u);
    // Updating keeps the stub in front.
    testenv::WriteFile(src / "later.txt", "added later");
    ZipRun second(exe);
    second.cmd.RootDir = second.Keep(src.string());
    second.Spec("later.txt");
    ASSERT_EQ(second.Execute(), 1);
    EXPECT_EQ(testenv::ReadFile(exe).substr(0, stub.size()), stub);
    EXPECT_EQ(ListWithPython(exe).entries.size(), 6u);
}

// Root reads files whatever their mode, so the test cannot run as root.
TEST_F(ZipDllTest, UnreadableFileIsReportedAndTheRestIsAdded) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    fs::permissions(src / "a.txt", fs::perms::none);
    auto run = PackAll(archive);
    EXPECT_EQ(run->Execute(), 4);
    // Restored before the checks, since a failed ASSERT below would leave the file unreadable.
    fs::permissions(src / "a.txt", fs::perms(0644));
    bool reported = false;
    for (const auto& call : run->Of(KVZ_ACT_MESSAGE))
        reported |= call.a1 != 0 && call.name.find("a.txt") != std::string::npos;
    EXPECT_TRUE(reported) << testing::PrintToString(run->Messages());
    auto listing = ListWithPython(archive);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.entries.size(), 4u);
}

// Forty more files make 45 entries; one and two threads must write byte-identical archives.
TEST_F(ZipDllTest, OutputIsTheSameWhateverTheThreadCount) {
    for (int i = 0; i < 40; ++i)
        testenv::WriteFile(src / "many" / ("f" + std::to_string(i) + ".txt"),
                           Repeated("line " + std::to_string(i) + "\n", 200 + i * 37));
    std::string archives[2];
    const char* threads[2] = {"1", "2"};
    for (int i = 0; i < 2; ++i) {
        setenv("TOBOLAR_THREADS", threads[i], 1);
        fs::path path = out / ("threads" + std::string(threads[i]) + ".zip");
        auto run = PackAll(path);
        EXPECT_EQ(run->Execute(), 45);
        archives[i] = testenv::ReadFile(path);
    }
    unsetenv("TOBOLAR_THREADS");
    EXPECT_FALSE(archives[0].empty());
    EXPECT_TRUE(archives[0] == archives[1]);
}

TEST_F(ZipDllTest, LargeFileIsPackedTheSameOnOneAndOnTwoThreads) {
    // 100 MiB in 25 stretches of text and random bytes, so that the pieces coded in parallel differ.
    std::string big;
    // Text lines of 26 or 27 characters repeated (3 << 20) / 26 = 120989 times, then random bytes;
    // the 25 stretches total 106679885 bytes, so the resize below cuts them to 104857600.
    for (unsigned i = 0; i < 25; ++i)
        big += Repeated("stretch " + std::to_string(i) + " of a large file\n", (3 << 20) / 26) +
               testenv::RandomBytes((1 << 20) + 26 * i, i);
    big.resize(100 << 20);
    testenv::WriteFile(src / "large.dat", big);
    std::string archives[2];
    const char* threads[2] = {"1", "2"};
    for (int i = 0; i < 2; ++i) {
        setenv("TOBOLAR_THREADS", threads[i], 1);
        fs::path path = out / ("threads" + std::string(threads[i]) + ".zip");
        ZipRun run(path);
        run.cmd.RootDir = run.Keep(src.string());
        run.Spec("large.dat");
        EXPECT_EQ(run.Execute(), 1);
        archives[i] = testenv::ReadFile(path);
    }
    unsetenv("TOBOLAR_THREADS");
    EXPECT_TRUE(archives[0] == archives[1]);
    auto listing = ListWithPython(out / "threads2.zip");
    ASSERT_TRUE(listing.ok) << listing.output.substr(0, 500);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].method, 8);
    EXPECT_EQ(listing.entries[0].data, ziptest::LargeDataMark(big));
    // The archive must come out smaller than 3/5 of the input.
    EXPECT_LT(archives[0].size(), big.size() * 3 / 5);
}

// 35-character lines × 700000 = 24500000 bytes plus 12 MiB of random bytes, 37082912 in all.
TEST_F(ZipDllTest, LargeFilesAreStreamedPlainAndEncrypted) {
    // Above the whole-buffer limit, half compressible and half not.
    std::string big =
        Repeated("a fairly compressible line of text\n", 700000) + testenv::RandomBytes(12 << 20, 7);
    testenv::WriteFile(src / "big/large.dat", big);
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.Spec("big/large.dat");
    run.Spec("big/large.dat", -1, KVZ_SPEC_OWN_PASSWORD, "duze");
    // The same file named twice, the second time with its own password, still gives one entry.
    ASSERT_EQ(run.Execute(), 1); // the same file twice is one entry
    auto listing = ListWithPython(archive, "duze");
    ASSERT_TRUE(listing.ok) << listing.output.substr(0, 500);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].size, big.size());
    EXPECT_EQ(listing.entries[0].data, ziptest::LargeDataMark(big));
    EXPECT_EQ(listing.entries[0].method, 8);
    uint64_t progress = 0;
    for (const auto& call : run.Of(KVZ_ACT_ITEM_PROGRESS))
        progress += uint32_t(call.a2);
    // Progress A2 values must add up to the file's size, spread over more than ten reports.
    EXPECT_EQ(progress, big.size());
    EXPECT_GT(run.Of(KVZ_ACT_ITEM_PROGRESS).size(), 10u); // reported per block

    fs::remove(archive);
    // Named only with its own password this time, the entry must carry the encryption flag and
    // still read back.
    ZipRun encrypted(archive);
    encrypted.cmd.RootDir = encrypted.Keep(src.string());
    encrypted.Spec("big/large.dat", -1, KVZ_SPEC_OWN_PASSWORD, "duze");
    ASSERT_EQ(encrypted.Execute(), 1);
    auto secret = ListWithPython(archive, "duze");
    ASSERT_TRUE(secret.ok) << secret.output.substr(0, 500);
    EXPECT_TRUE(secret.entries[0].flags & 1);
    EXPECT_EQ(secret.entries[0].data, ziptest::LargeDataMark(big));
}

} // namespace

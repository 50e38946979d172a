// The RAR library through its C interface, loaded as the program loads it: every sample of the
// RAR fixtures, passwords, volume sets with a part missing, comments, and what is left on disk after
// an error.
#include "UnrarApi.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The entry points, looked up once.
struct Api {
    // Each pointer takes its type from the library's own declaration through decltype, so calls go
    // through the header's signatures.
    decltype(&RAROpenArchive) Open = nullptr;
    decltype(&RARCloseArchive) Close = nullptr;
    decltype(&RARReadHeader) ReadHeader = nullptr;
    decltype(&RARProcessFile) ProcessFile = nullptr;
    decltype(&RARSetChangeVolProc) SetChangeVolProc = nullptr;
    decltype(&RARSetProcessDataProc) SetProcessDataProc = nullptr;
    decltype(&RARSetPassword) SetPassword = nullptr;
    decltype(&RARGetReason) GetReason = nullptr;
};

// Loads the library from the build folder once, on first call, into a function-local static.
// RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps them out of the global namespace.
// When dlopen fails, every pointer stays null, and UnrarTest's SetUp turns that into a failed
// test.
const Api& Library() {
    static const Api api = [] {
        Api a;
        void* module = dlopen((testenv::BinDir() / RAR_LIBRARY_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return a;
        a.Open = reinterpret_cast<decltype(a.Open)>(dlsym(module, "RAROpenArchive"));
        a.Close = reinterpret_cast<decltype(a.Close)>(dlsym(module, "RARCloseArchive"));
        a.ReadHeader = reinterpret_cast<decltype(a.ReadHeader)>(dlsym(module, "RARReadHeader"));
        a.ProcessFile = reinterpret_cast<decltype(a.ProcessFile)>(dlsym(module, "RARProcessFile"));
        a.SetChangeVolProc =
            reinterpret_cast<decltype(a.SetChangeVolProc)>(dlsym(module, "RARSetChangeVolProc"));
        a.SetProcessDataProc =
            reinterpret_cast<decltype(a.SetProcessDataProc)>(dlsym(module, "RARSetProcessDataProc"));
        a.SetPassword = reinterpret_cast<decltype(a.SetPassword)>(dlsym(module, "RARSetPassword"));
        a.GetReason = reinterpret_cast<decltype(a.GetReason)>(dlsym(module, "RARGetReason"));
        return a;
    }();
    return api;
}

// The volume callback has no user data: the test in progress answers through this.
std::function<int(const std::string&, int)> volumeAnswer;
// With no answer set it returns 0. In these tests, a 0 answer gives up on the volume and a nonzero
// one goes on.
int VolumeProc(char* name, int mode) {
    return volumeAnswer ? volumeAnswer(name, mode) : 0;
}

// One record per ProcessFile call: the header's name, flags and CRC, with that call's result.
struct Processed {
    std::string name;
    unsigned flags = 0;
    unsigned crc = 0;
    int result = 0;
};

// Everything the checks read from one run: the open result, comment and comment state, the
// entries, the code that ended the header loop, and the library's reason text.
struct RunResult {
    int openResult = 0;
    std::string comment;
    unsigned commentState = 0;
    std::vector<Processed> entries;
    int endCode = 0;
    std::string reason;
};

// Opens `archive` for extraction, extracts every entry into `destination` in header order and
// records each result; callers judge the run only through the RunResult.
RunResult Extract(const fs::path& archive, const fs::path& destination, const std::string& password = {}) {
    const Api& api = Library();
    RunResult run;
    std::vector<char> comment(65536);
    RAROpenArchiveData open{};
    const std::string name = archive.string();
    open.ArcName = name.c_str();
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comment.data();
    open.CmtBufSize = 65535;
    void* handle = api.Open(&open);
    // The open result is kept before the handle is checked, so a failed open still reports its
    // code; the reason is then fetched with a null handle.
    run.openResult = static_cast<int>(open.OpenResult);
    if (!handle) {
        run.reason = api.GetReason(nullptr);
        return run;
    }
    run.commentState = open.CmtState;
    // The comment is taken as exactly CmtSize bytes from the buffer.
    run.comment.assign(comment.data(), open.CmtSize);
    api.SetChangeVolProc(handle, VolumeProc);
    // SetPassword takes a writable pointer, so a copy is passed. With an empty password none is
    // set, which is how the missing-password cases arise.
    std::string pw = password;
    if (!pw.empty())
        api.SetPassword(handle, pw.data());
    RARHeaderData header{};
    std::string dest = destination.string();
    // Headers are read until any code other than success, and endCode keeps that last code,
    // RAR_E_END_ARCHIVE after a complete read.
    while ((run.endCode = api.ReadHeader(handle, &header)) == RAR_SUCCESS) {
        const int result = api.ProcessFile(handle, RAR_EXTRACT, dest.data(), nullptr);
        run.entries.push_back({header.FileName, header.Flags, header.FileCRC, result});
    }
    // The reason is read before Close, because the handle is gone afterwards.
    run.reason = api.GetReason(handle);
    api.Close(handle);
    return run;
}

// zlib's CRC-32 of the file's whole content, for comparing with the header's CRC.
uint32_t CrcOfFile(const fs::path& path) {
    const std::string bytes = testenv::ReadFile(path);
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Every entry that succeeded is on disk, and a file whose header carries a plain CRC-32 has it; every
// entry that failed left nothing under its name.
void ExpectOutputMatches(const RunResult& run, const fs::path& destination) {
    for (const Processed& entry : run.entries) {
        const fs::path path = destination / entry.name;
        SCOPED_TRACE(entry.name);
        // symlink_status is used below, so a link counts as present even when its target is not.
        const bool link = fs::is_symlink(path);
        if (entry.result != RAR_SUCCESS) {
            // Directories are exempt from the leave-nothing rule.
            if (!(entry.flags & RAR_HF_DIRECTORY)) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "left after code " << entry.result;
            }
            continue;
        }
        EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
        const bool keyedCrc = (entry.flags & RAR_HF_ENCRYPTED) != 0;
        // The CRC is compared only for regular files that are not links, whose header CRC is
        // nonzero and whose entry is not encrypted.
        if (!link && fs::is_regular_file(path) && entry.crc != 0 && !keyedCrc) {
            EXPECT_EQ(CrcOfFile(path), entry.crc);
        }
    }
}

enum class Outcome {
    AllGood,           // every entry extracts
    SomeWrongPassword, // every entry extracts but those of another password (24), which leave nothing
    Refused,           // code 14 at open, with a reason
    Survives,          // damaged or a crash regression: ends in bounded time; failed entries leave nothing
};

// One fixture run: the path under the fixtures folder, the password to set and the expected
// outcome.
struct Sample {
    std::string file;
    std::string password;
    Outcome outcome;
};

// Samples that the decoders read completely; every other first volume of the folders must fail cleanly.
const std::vector<Sample>& KnownSamples() {
    static const std::vector<Sample> samples = {
        {"rar/test_rar_multivolume_single_file.part1.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar4_solid_encrypted.rar", "password", Outcome::Refused},
        {"rar/test_read_format_rar5_compressed.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar5_encrypted.rar", "password", Outcome::SomeWrongPassword},
        {"rar/test_read_format_rar5_encrypted_filenames.rar", "password", Outcome::AllGood},
        {"rar/test_read_format_rar5_multiarchive_solid.part01.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar5_solid.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar5_stored.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar5_symlink.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar5_unicode.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar_compress_normal.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar_encryption_header.rar", "12345678", Outcome::AllGood},
        {"rar/test_read_format_rar_encryption_partially.rar", "12345678", Outcome::AllGood},
        {"rar/test_read_format_rar_noeof.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar_subblock.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar_unicode.rar", "", Outcome::AllGood},
        {"rar/test_read_format_rar_windows.rar", "", Outcome::AllGood},
        {"rar-more/test_rar_multivolume_multiple_files.part1.rar", "", Outcome::AllGood},
        {"rar-more/test_rar_multivolume_uncompressed_files.part01.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar4_encrypted.rar", "password", Outcome::SomeWrongPassword},
        {"rar-more/test_read_format_rar4_encrypted.rar", "password2", Outcome::SomeWrongPassword},
        {"rar-more/test_read_format_rar4_encrypted_filenames.rar", "password", Outcome::AllGood},
        {"rar-more/test_read_format_rar4_solid_encrypted_filenames.rar", "password", Outcome::Refused},
        {"rar-more/test_read_format_rar5_arm.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_blake2.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_extra_field_version.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_fileattr.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_hardlink.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_invalid_hash_valid_htime_exfld.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_main_block_extra_bytes.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_multiarchive.part01.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_multiple_files.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_multiple_files_solid.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_owner.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_sfx.exe", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_skip_block_extra_bytes.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_solid_encrypted.rar", "password", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_solid_encrypted_filenames.rar", "password", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_stored_manyfiles.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_unsupported_exfld.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_win32.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar5_zip_in_rar.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar_binary_data.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar_compress_best.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar_encryption_data.rar", "12345678", Outcome::AllGood},
        {"rar-more/test_read_format_rar_filter.rar", "", Outcome::AllGood},
        {"rar-more/test_read_format_rar_sfx.exe", "", Outcome::AllGood},
    };
    return samples;
}

// A later volume or a later byte cut of a split archive is read through its first part.
bool IsLaterPart(const std::string& name) {
    for (const char* first : {".part1.rar", ".part01.rar", ".part0001.rar", "_aa"}) {
        const std::string f = first;
        if (name.size() >= f.size() && name.compare(name.size() - f.size(), f.size(), f) == 0)
            return false;
    }
    return name.find(".part") != std::string::npos || name.find("splitted_rar_a") != std::string::npos;
}

// Runs one sample into a fresh folder under its outcome's rules and always ends with
// ExpectOutputMatches, so even refused or damaged samples must leave no failed entry on disk.
void CheckSample(const Sample& sample) {
    SCOPED_TRACE(sample.file + " / " + sample.password);
    testenv::TempDir out;
    // Volumes are there or refused: a missing one is not waited for.
    volumeAnswer = [](const std::string&, int mode) { return mode == RAR_VOL_NOTIFY ? 1 : 0; };
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = Extract(testenv::FixturesDir() / sample.file, out.Path(), sample.password);
    // The 30-second bound catches a decoder that hangs or loops, and it is checked for every
    // outcome.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    switch (sample.outcome) {
    case Outcome::AllGood:
        // Open succeeds, at least one entry is processed, each entry succeeds and the header loop
        // stops at end of archive.
        EXPECT_EQ(run.openResult, RAR_SUCCESS);
        EXPECT_FALSE(run.entries.empty());
        for (const Processed& entry : run.entries)
            EXPECT_EQ(entry.result, RAR_SUCCESS) << entry.name;
        EXPECT_EQ(run.endCode, RAR_E_END_ARCHIVE) << run.reason;
        break;
    case Outcome::SomeWrongPassword: {
        int good = 0;
        // Every failed entry must be a bad password on an encrypted entry, and at least one entry
        // must succeed.
        for (const Processed& entry : run.entries) {
            good += entry.result == RAR_SUCCESS;
            if (entry.result != RAR_SUCCESS) {
                EXPECT_EQ(entry.result, RAR_E_BAD_PASSWORD) << entry.name;
                EXPECT_TRUE(entry.flags & RAR_HF_ENCRYPTED) << entry.name;
            }
        }
        EXPECT_GT(good, 0);
        EXPECT_EQ(run.endCode, RAR_E_END_ARCHIVE);
        break;
    }
    case Outcome::Refused:
        // The refusal is checked both by its open code and by the library's reason text.
        EXPECT_EQ(run.openResult, RAR_E_UNKNOWN_FORMAT);
        EXPECT_NE(run.reason.find("Nieobsługiwany wariant RAR"), std::string::npos) << run.reason;
        break;
    // Only the time bound and the leftovers check apply.
    case Outcome::Survives:
        break;
    }
    ExpectOutputMatches(run, out.Path());
}

class UnrarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ASSERT stops the test when the library did not load, before any null pointer is
        // called.
        ASSERT_NE(Library().Open, nullptr) << "libunrar.so not built";
        volumeAnswer = nullptr;
    }
    void TearDown() override { volumeAnswer = nullptr; }
};

// Checks the listed samples first. It then checks every other file of both fixture folders, except
// .md files, listed samples and later parts, as Survives with password "12345678".
TEST_F(UnrarTest, EverySampleExtractsRightOrFailsCleanly) {
    std::set<std::string> known;
    for (const Sample& sample : KnownSamples()) {
        CheckSample(sample);
        // Only the file is kept, so any password variant of a listed sample excludes that file
        // from the second pass.
        known.insert(sample.file);
    }
    int others = 0;
    for (const char* folder : {"rar", "rar-more"}) {
        for (const fs::directory_entry& item : fs::directory_iterator(testenv::FixturesDir() / folder)) {
            const std::string relative = std::string(folder) + "/" + item.path().filename().string();
            if (item.path().extension() == ".md" || known.count(relative) || IsLaterPart(relative))
                continue;
            CheckSample({relative, "12345678", Outcome::Survives});
            ++others;
        }
    }
    // More than 20 unlisted samples must be found, so an empty or moved fixture folder fails
    // instead of passing without checking anything.
    EXPECT_GT(others, 20);
}

TEST_F(UnrarTest, KnownContentsComeOut) {
    // One folder serves all the extractions, and each checked file is read right after its
    // archive.
    testenv::TempDir out;
    RunResult run = Extract(testenv::FixturesDir() / "rar/test_read_format_rar.rar", out.Path());
    EXPECT_EQ(testenv::ReadFile(out / "test.txt"), "test text document\r\n");
    EXPECT_EQ(testenv::ReadFile(out / "testdir/test.txt"), "test text document\r\n");
    // testlink must come out as a symbolic link whose target is "test.txt".
    EXPECT_EQ(fs::read_symlink(out / "testlink"), "test.txt");
    EXPECT_TRUE(fs::is_directory(out / "testemptydir"));
    run = Extract(testenv::FixturesDir() / "rar/test_read_format_rar5_unicode.rar", out.Path());
    EXPECT_EQ(testenv::ReadFile(out / "👋🌎.txt"), "Hello, world!");
    EXPECT_EQ(testenv::ReadFile(out / "Ⓗⓐⓡⓓ Ⓛⓘⓝⓚ.txt"), "Hello, world!");
    run = Extract(testenv::FixturesDir() / "rar/test_read_format_rar_unicode.rar", out.Path());
    EXPECT_EQ(testenv::ReadFile(out / "abcdefghijklmnopqrsテスト.txt"), "aaaaaaaaaaaaaaa\n");
    run = Extract(testenv::FixturesDir() / "rar-more/test_read_format_rar4_encrypted.rar", out.Path(),
                  "password");
    EXPECT_EQ(testenv::ReadFile(out / "b.txt"), "This is from b.txt");
    run = Extract(testenv::FixturesDir() / "rar/test_read_format_rar5_encrypted.rar", out.Path(), "password");
    EXPECT_EQ(testenv::ReadFile(out / "b.txt"), "This is from b.txt");
}

TEST_F(UnrarTest, ArchiveCommentsOfBothFormatsAreRead) {
    testenv::TempDir out;
    const RunResult run =
        Extract(testenv::FixturesDir() / "rar/test_read_format_rar_subblock.rar", out.Path());
    // The subblock sample's comment state must be 1 and its text exactly the stored comment.
    EXPECT_EQ(run.commentState, 1u);
    EXPECT_EQ(run.comment, "test rar with archive comment");
}

TEST_F(UnrarTest, WrongOrMissingPasswordLeavesNothing) {
    struct Case {
        const char* file;
        const char* password;
        int expected;
    };
    // Only encrypted entries must fail with the expected code; the others may still extract. The
    // empty-password case goes through Extract without SetPassword.
    for (const Case& c :
         {Case{"rar/test_read_format_rar5_encrypted.rar", "wrong", RAR_E_BAD_PASSWORD},
          Case{"rar/test_read_format_rar5_encrypted.rar", "", RAR_E_MISSING_PASSWORD},
          Case{"rar-more/test_read_format_rar_encryption_data.rar", "wrong", RAR_E_BAD_PASSWORD},
          Case{"rar-more/test_read_format_rar5_solid_encrypted.rar", "wrong", RAR_E_BAD_PASSWORD}}) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        testenv::TempDir out;
        const RunResult run = Extract(testenv::FixturesDir() / c.file, out.Path(), c.password);
        for (const Processed& entry : run.entries) {
            if (entry.flags & RAR_HF_ENCRYPTED) {
                EXPECT_EQ(entry.result, c.expected) << entry.name;
            }
        }
        // Whatever failed must leave nothing behind.
        ExpectOutputMatches(run, out.Path());
    }
    // Encrypted headers: nothing can be read without the right password.
    for (const char* password : {"", "wrong"}) {
        testenv::TempDir out;
        const RunResult run =
            Extract(testenv::FixturesDir() / "rar/test_read_format_rar5_encrypted_filenames.rar", out.Path(),
                    password);
        EXPECT_TRUE(run.entries.empty());
        EXPECT_EQ(run.endCode, *password ? RAR_E_BAD_PASSWORD : RAR_E_MISSING_PASSWORD);
        const RunResult rar4 = Extract(
            testenv::FixturesDir() / "rar/test_read_format_rar_encryption_header.rar", out.Path(), password);
        EXPECT_TRUE(rar4.entries.empty());
        EXPECT_EQ(rar4.endCode, *password ? RAR_E_BAD_PASSWORD : RAR_E_MISSING_PASSWORD);
        // Both runs share the folder, which must still be empty after them.
        EXPECT_TRUE(fs::is_empty(out.Path()));
    }
}

TEST_F(UnrarTest, ByteCutsOfOneArchiveReadWhenJoined) {
    // The first cut of the first set lives in rar and the rest in rar-more; concatenated in order,
    // they form one complete archive.
    for (const auto& parts : std::vector<std::vector<std::string>>{
             {"rar/test_read_splitted_rar_aa", "rar-more/test_read_splitted_rar_ab",
              "rar-more/test_read_splitted_rar_ac", "rar-more/test_read_splitted_rar_ad"},
             {"rar-more/test_splitted_rar_seek_support_aa", "rar-more/test_splitted_rar_seek_support_ab",
              "rar-more/test_splitted_rar_seek_support_ac"}}) {
        SCOPED_TRACE(parts.front());
        testenv::TempDir work;
        std::string joined;
        for (const std::string& part : parts)
            joined += testenv::ReadFile(testenv::FixturesDir() / part);
        testenv::WriteFile(work / "joined.rar", joined);
        fs::create_directory(work / "out");
        const RunResult run = Extract(work / "joined.rar", work / "out");
        EXPECT_FALSE(run.entries.empty());
        for (const Processed& entry : run.entries)
            EXPECT_EQ(entry.result, RAR_SUCCESS) << entry.name;
        EXPECT_EQ(run.endCode, RAR_E_END_ARCHIVE);
        ExpectOutputMatches(run, work / "out");
    }
}

// A copy of a volume set in a folder of its own.
std::vector<fs::path> CopySet(const fs::path& folder, const std::vector<std::string>& parts,
                              const std::vector<std::string>& names = {}) {
    std::vector<fs::path> copies;
    for (size_t i = 0; i < parts.size(); ++i) {
        const fs::path source = testenv::FixturesDir() / parts[i];
        copies.push_back(folder / (names.empty() ? source.filename().string() : names[i]));
        fs::copy_file(source, copies.back());
    }
    return copies;
}

const std::vector<std::string> kSolidSet = {"rar/test_read_format_rar5_multiarchive_solid.part01.rar",
                                            "rar/test_read_format_rar5_multiarchive_solid.part02.rar",
                                            "rar/test_read_format_rar5_multiarchive_solid.part03.rar",
                                            "rar/test_read_format_rar5_multiarchive_solid.part04.rar"};

TEST_F(UnrarTest, MissingVolumeIsAskedForAndCancelLeavesNothingPartial) {
    testenv::TempDir work;
    // set[2] is the third part; moving it away leaves the first, second and fourth.
    const std::vector<fs::path> set = CopySet(work.Path(), kSolidSet);
    fs::rename(set[2], work / "away.rar");
    fs::create_directory(work / "out");
    std::vector<std::string> asked;
    // An ask records the name and answers 0, which stops the run; any other mode answers 1.
    volumeAnswer = [&](const std::string& name, int mode) {
        if (mode == RAR_VOL_ASK)
            asked.push_back(name);
        return mode == RAR_VOL_ASK ? 0 : 1;
    };
    const RunResult run = Extract(set[0], work / "out");
    // There must be exactly one ask, naming the path where the third part was.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], set[2].string());
    // The files before the one that spans into the missing volume came out; nothing of that one did.
    EXPECT_TRUE(fs::exists(work / "out/cebula.txt"));
    EXPECT_FALSE(fs::exists(work / "out/elf-Linux-ARMv7-ls"));
    // The run ends on the open error of the missing volume.
    EXPECT_EQ(run.endCode, RAR_E_OPEN);
    ExpectOutputMatches(run, work / "out");
    // No name containing ".tmp" may remain in the output.
    for (const fs::directory_entry& item : fs::directory_iterator(work / "out"))
        EXPECT_EQ(item.path().filename().string().find(".tmp"), std::string::npos);
}

TEST_F(UnrarTest, VolumePutBackWhileAskedLetsTheRunGoOn) {
    testenv::TempDir work;
    const std::vector<fs::path> set = CopySet(work.Path(), kSolidSet);
    fs::rename(set[2], work / "away.rar");
    fs::create_directory(work / "out");
    int asks = 0;
    // Every call answers 1. The second ask puts the part back, so the first ask, answered while
    // the part was still away, leads to a second one.
    volumeAnswer = [&](const std::string&, int mode) {
        if (mode == RAR_VOL_ASK && ++asks == 2)
            fs::rename(work / "away.rar", set[2]);
        return 1;
    };
    const RunResult run = Extract(set[0], work / "out");
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(run.endCode, RAR_E_END_ARCHIVE);
    for (const Processed& entry : run.entries)
        EXPECT_EQ(entry.result, RAR_SUCCESS) << entry.name;
    // The file spanning into the restored part must come out whole, matching its known CRC.
    EXPECT_EQ(CrcOfFile(work / "out/elf-Linux-ARMv7-ls"), 0x886f91ebu);
}

// The RAR 4 set in the old naming: the new-naming flag of each volume's archive header is cleared (and
// the header's CRC made again), and the parts are named .rar, .r00, .r01.
TEST_F(UnrarTest, OldVolumeNamingIsFollowed) {
    testenv::TempDir work;
    const std::vector<fs::path> set = CopySet(work.Path(),
                                              {"rar/test_rar_multivolume_single_file.part1.rar",
                                               "rar/test_rar_multivolume_single_file.part2.rar",
                                               "rar/test_rar_multivolume_single_file.part3.rar"},
                                              {"set.rar", "set.r00", "set.r01"});
    // Byte 9 must be 0x73, so the patch hits the archive header: its CRC lies at bytes 7 and 8,
    // its flags start at 10 and its size is at 12 and 13. The new CRC is the low 16 bits of a
    // CRC-32 over the header from byte 9, covering size minus the two CRC bytes; for a 13-byte
    // header that is bytes 9 to 19.
    for (const fs::path& part : set) {
        std::string bytes = testenv::ReadFile(part);
        ASSERT_EQ(static_cast<uint8_t>(bytes[9]), 0x73);
        // Clears bit 0x10 of the low flag byte.
        bytes[10] = static_cast<char>(bytes[10] & ~0x10);
        const unsigned size = static_cast<uint8_t>(bytes[12]) | static_cast<uint8_t>(bytes[13]) << 8;
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 9), size - 2) & 0xFFFF;
        bytes[7] = static_cast<char>(crc);
        bytes[8] = static_cast<char>(crc >> 8);
        testenv::WriteFile(part, bytes);
    }
    fs::create_directory(work / "out");
    // Every volume question is answered with 1, so the run goes on.
    volumeAnswer = [](const std::string&, int) { return 1; };
    const RunResult run = Extract(set[0], work / "out");
    ASSERT_EQ(run.entries.size(), 1u);
    EXPECT_EQ(run.entries[0].result, RAR_SUCCESS);
    EXPECT_EQ(CrcOfFile(work / "out/LibarchiveAddingTest.html"), 0x5e05a663u);
}

TEST_F(UnrarTest, DataCallbackCanStopAFileWhichIsThenNotKept) {
    testenv::TempDir out;
    const Api& api = Library();
    RAROpenArchiveData open{};
    const std::string name =
        (testenv::FixturesDir() / "rar-more/test_read_format_rar_binary_data.rar").string();
    open.ArcName = name.c_str();
    open.OpenMode = RAR_OM_EXTRACT;
    void* handle = api.Open(&open);
    ASSERT_NE(handle, nullptr);
    // A lambda with no captures converts to the plain function pointer the C interface takes.
    // Returning 0 for each data block stops the file.
    api.SetProcessDataProc(handle, [](unsigned char*, int) { return 0; });
    RARHeaderData header{};
    ASSERT_EQ(api.ReadHeader(handle, &header), RAR_SUCCESS);
    std::string dest = out.Path().string();
    // The stopped file must report RAR_E_UNKNOWN and leave nothing in the output folder.
    EXPECT_EQ(api.ProcessFile(handle, RAR_EXTRACT, dest.data(), nullptr), RAR_E_UNKNOWN);
    EXPECT_TRUE(fs::is_empty(out.Path()));
    // The next file is still read.
    api.SetProcessDataProc(handle, nullptr);
    ASSERT_EQ(api.ReadHeader(handle, &header), RAR_SUCCESS);
    EXPECT_EQ(api.ProcessFile(handle, RAR_EXTRACT, dest.data(), nullptr), RAR_SUCCESS);
    api.Close(handle);
}

TEST_F(UnrarTest, ListingReadsHeadersOnly) {
    const Api& api = Library();
    RAROpenArchiveData open{};
    const std::string name = (testenv::FixturesDir() / "rar/test_read_format_rar5_solid.rar").string();
    open.ArcName = name.c_str();
    // In list mode, each entry is skipped with RAR_SKIP and no destination, and skipping must
    // succeed even in this solid archive.
    open.OpenMode = RAR_OM_LIST;
    void* handle = api.Open(&open);
    ASSERT_NE(handle, nullptr);
    RARHeaderData header{};
    std::vector<std::string> names;
    while (api.ReadHeader(handle, &header) == RAR_SUCCESS) {
        names.push_back(header.FileName);
        EXPECT_EQ(api.ProcessFile(handle, RAR_SKIP, nullptr, nullptr), RAR_SUCCESS);
    }
    api.Close(handle);
    // The names must come in archive order.
    EXPECT_EQ(names, (std::vector<std::string>{"test.bin", "test1.bin", "test2.bin", "test3.bin", "test4.bin",
                                               "test5.bin", "test6.bin"}));
}

TEST_F(UnrarTest, OpenFailuresHaveTheirCodes) {
    testenv::TempDir work;
    testenv::WriteFile(work / "text.rar", "this is not an archive");
    // A path with no file gives RAR_E_OPEN, and a plain text file gives RAR_E_BAD_ARCHIVE; both
    // come back through Extract's early return on a null handle.
    EXPECT_EQ(Extract(work / "missing.rar", work.Path()).openResult, RAR_E_OPEN);
    EXPECT_EQ(Extract(work / "text.rar", work.Path()).openResult, RAR_E_BAD_ARCHIVE);
}

} // namespace

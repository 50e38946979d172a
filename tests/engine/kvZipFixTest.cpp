// Archive repair: the scan's accept and reject rules, the copy and the new directory, checked on
// archives built here and on the results with Info-ZIP's unzip.
#include "kvZipFix.h"

#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using testzip::Crc32;
using testzip::Le16;
using testzip::Le32;
using testzip::ZipBuilder;

namespace {

struct Found {
    std::string name;
    bool ok;
    bool operator==(const Found&) const = default;
};

struct FixResult {
    std::string output;
    std::vector<Found> found;
};

FixResult RunFix(const std::string& input) {
    TkvZipFix fix;
    FixResult result;
    fix.OnFileFound = [&](TObject* sender, const std::string& name, bool ok) {
        EXPECT_EQ(sender, &fix);
        result.found.push_back({name, ok});
    };
    // In a block of its own size, so that a read past its end is a sanitizer's finding.
    const std::vector<uint8_t> bytes(input.begin(), input.end());
    TFixInput in{bytes.data(), bytes.size()};
    TFixMemoryStream out;
    fix.Fix(&in, &out);
    result.output = out.Data();
    return result;
}

// A local entry written by hand, for the header fields a correct writer never produces.
struct LocalSpec {
    std::string name;
    std::string data;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t packed = 0;
    uint32_t unpacked = 0;
    std::string extra;
};

std::string Local(const LocalSpec& s) {
    return Le32(0x04034B50) + Le16(20) + Le16(s.flags) + Le16(s.method) + Le32(0x5A215A21) + Le32(s.crc) +
           Le32(s.packed) + Le32(s.unpacked) + Le16(static_cast<uint16_t>(s.name.size())) +
           Le16(static_cast<uint16_t>(s.extra.size())) + s.name + s.extra + s.data;
}

// A stored entry whose header fields are all correct.
std::string StoredLocal(const std::string& name, const std::string& data) {
    uint32_t size = static_cast<uint32_t>(data.size());
    return Local({name, data, 0, 0, Crc32(data), size, size, ""});
}

std::string Descriptor(uint32_t crc, uint32_t packed, uint32_t unpacked) {
    return Le32(0x08074B50) + Le32(crc) + Le32(packed) + Le32(unpacked);
}

std::string DeflateRaw(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint16_t Get16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Get32(const std::string& s, size_t at) {
    return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16;
}

struct CentralView {
    std::string name;
    uint16_t versionMadeBy, flags, extraLength, commentLength;
    uint32_t crc, packed, unpacked, external, offset;
};

// Reads the rebuilt archive's end record and directory, checking that they hang together.
std::vector<CentralView> ReadDirectory(const std::string& zip, uint16_t* countField = nullptr) {
    std::vector<CentralView> entries;
    EXPECT_GE(zip.size(), 22u);
    if (zip.size() < 22)
        return entries;
    const size_t end = zip.size() - 22;
    EXPECT_EQ(Get32(zip, end), 0x06054B50u);
    const uint32_t size = Get32(zip, end + 12);
    const uint32_t offset = Get32(zip, end + 16);
    EXPECT_EQ(offset + size, end);
    EXPECT_EQ(Get16(zip, end + 8), Get16(zip, end + 10));
    if (countField)
        *countField = Get16(zip, end + 10);
    for (size_t p = offset; p < end;) {
        EXPECT_EQ(Get32(zip, p), 0x02014B50u);
        CentralView v{};
        v.versionMadeBy = Get16(zip, p + 4);
        v.flags = Get16(zip, p + 8);
        v.crc = Get32(zip, p + 16);
        v.packed = Get32(zip, p + 20);
        v.unpacked = Get32(zip, p + 24);
        const uint16_t n = Get16(zip, p + 28);
        v.extraLength = Get16(zip, p + 30);
        v.commentLength = Get16(zip, p + 32);
        v.external = Get32(zip, p + 38);
        v.offset = Get32(zip, p + 42);
        v.name = zip.substr(p + 46, n);
        EXPECT_EQ(Get32(zip, v.offset), 0x04034B50u);
        EXPECT_EQ(zip.substr(v.offset + 30, n), v.name);
        entries.push_back(v);
        p += 46 + n + v.extraLength + v.commentLength;
    }
    return entries;
}

std::vector<std::string> Names(const std::vector<CentralView>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    return names;
}

// Info-ZIP's test of every entry, run without a shell.
bool UnzipTestPasses(const std::string& zip) {
    testenv::TempDir tmp;
    const std::string path = (tmp / "rebuilt.zip").string();
    testenv::WriteFile(path, zip);
    pid_t child = fork();
    if (child == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("unzip", "unzip", "-tqq", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(kvZipFix, RebuildsAnIntactArchiveWithTheSameEntriesAndData) {
    testzip::ZipEntrySpec withExtras;
    withExtras.name = "dir/second.txt";
    withExtras.data = "second entry";
    withExtras.localExtra = Le16(0xCAFE) + Le16(2) + "xy";
    withExtras.centralExtra = Le16(0xCAFE) + Le16(2) + "xy";
    withExtras.comment = "a file comment";
    withExtras.externalAttributes = 0x81A40000;
    withExtras.versionMadeBy = 30;
    withExtras.hostSystem = 3;
    ZipBuilder zip;
    zip.Add("first.txt", "first")
        .Add(withExtras)
        .Add("third.bin", std::string(1000, '\x07'))
        .Comment("archive");
    const std::string source = zip.Build();

    FixResult r = RunFix(source);
    EXPECT_EQ(r.found,
              (std::vector<Found>{{"first.txt", true}, {"dir/second.txt", true}, {"third.bin", true}}));
    const auto entries = ReadDirectory(r.output);
    ASSERT_EQ(Names(entries), (std::vector<std::string>{"first.txt", "dir/second.txt", "third.bin"}));
    for (const auto& e : entries) {
        EXPECT_EQ(e.versionMadeBy, 0);
        EXPECT_EQ(e.extraLength, 0);
        EXPECT_EQ(e.commentLength, 0);
        EXPECT_EQ(e.external, 0u);
    }
    // The local parts are copied unchanged, extra fields included, and the archive comment is gone.
    const size_t localBytes = source.find(Le32(0x02014B50));
    EXPECT_EQ(r.output.substr(0, localBytes), source.substr(0, localBytes));
    EXPECT_EQ(Get16(r.output, r.output.size() - 2), 0);
    EXPECT_TRUE(UnzipTestPasses(r.output));
}

TEST(kvZipFix, ASelfExtractingProgramGivesAPlainArchive) {
    ZipBuilder zip;
    zip.Add("a.txt", "aaa").Add("b.txt", "bbb").Stub(std::string(5000, '\x90') + "PK", true);
    FixResult r = RunFix(zip.Build());
    ASSERT_EQ(Get32(r.output, 0), 0x04034B50u);
    EXPECT_EQ(Names(ReadDirectory(r.output)), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(UnzipTestPasses(r.output));
}

TEST(kvZipFix, ATruncatedArchiveKeepsEveryEntryThatEndsInsideIt) {
    const std::string a = StoredLocal("a.txt", "alpha");
    const std::string b = StoredLocal("b.txt", "bravo");
    const std::string c = StoredLocal("c.txt", std::string(100, 'c'));
    struct Case {
        const char* what;
        size_t cut;
        std::vector<Found> found;
    } cases[] = {
        {"cut inside the third entry's data",
         a.size() + b.size() + 60,
         {{"a.txt", true}, {"b.txt", true}, {"c.txt", false}}},
        {"cut right after the second entry", a.size() + b.size(), {{"a.txt", true}, {"b.txt", true}}},
        {"the last entry ends exactly at the end",
         a.size() + b.size() + c.size(),
         {{"a.txt", true}, {"b.txt", true}, {"c.txt", true}}},
    };
    for (const Case& c2 : cases) {
        SCOPED_TRACE(c2.what);
        FixResult r = RunFix((a + b + c).substr(0, c2.cut));
        EXPECT_EQ(r.found, c2.found);
        std::vector<std::string> kept;
        for (const Found& f : c2.found)
            if (f.ok)
                kept.push_back(f.name);
        EXPECT_EQ(Names(ReadDirectory(r.output)), kept);
        EXPECT_TRUE(UnzipTestPasses(r.output));
    }
}

TEST(kvZipFix, SkipsGarbageBetweenEntriesAndReportsFalseHeadersInIt) {
    // The false header inside the garbage has a name length of 0.
    const std::string garbage =
        std::string(37, '\xAB') + "PK\x03\x04" + std::string(40, '\0') + "PKPK\x03PK" + std::string(11, 'K');
    FixResult r = RunFix(StoredLocal("one.txt", "1") + garbage + StoredLocal("two.txt", "22") + garbage);
    EXPECT_EQ(r.found, (std::vector<Found>{{"one.txt", true}, {"", false}, {"two.txt", true}, {"", false}}));
    EXPECT_EQ(Names(ReadDirectory(r.output)), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_TRUE(UnzipTestPasses(r.output));
}

TEST(kvZipFix, NameRules) {
    struct Case {
        const char* what;
        std::string name;
        Found expected;
    } cases[] = {
        {"length 0", "", {"", false}},
        {"length 80", std::string(80, 'n'), {std::string(80, 'n'), true}},
        // Longer names than 80 bytes are kept: real trees hold many (see kMaxNameLength).
        {"length 81", std::string(81, 'n'), {std::string(81, 'n'), true}},
        {"length 4096", std::string(4096, 'n'), {std::string(4096, 'n'), true}},
        {"length 4097", std::string(4097, 'n'), {"", false}},
        {"a control byte", "bad\x01name", {"", false}},
        {"a tab", "bad\tname", {"", false}},
        {"a high byte", "za\xBF\xF3\xB3\xE6", {"za\xBF\xF3\xB3\xE6", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixResult r = RunFix(StoredLocal(c.name, "data") + std::string(8, '\0'));
        EXPECT_EQ(r.found, std::vector<Found>{c.expected});
        EXPECT_EQ(r.output.empty(), !c.expected.ok);
    }
}

TEST(kvZipFix, SizeRules) {
    const std::string deflated = DeflateRaw("text text text text text text");
    const std::string emptyDeflated = DeflateRaw("");
    const std::string noise("\x93\x11\xF0\x5A\x00\xC2\x7E\x81\x29\x66\xDB\x04", 12);
    struct Case {
        const char* what;
        LocalSpec spec;
        bool accepted;
    } cases[] = {
        {"stored, compressed size above uncompressed", {"s.txt", "abcdef", 0, 0, 0, 6, 5, ""}, false},
        {"deflated normally",
         {"d.txt", deflated, 0, 8, Crc32("text text text text text text"), uint32_t(deflated.size()), 29, ""},
         true},
        // Deviation kept on purpose: deflate and encryption can make honest data larger, and a rule
        // without that allowance would drop such entries from every repair.
        {"deflated empty file (2 bytes for 0)",
         {"e.txt", emptyDeflated, 0, 8, 0, uint32_t(emptyDeflated.size()), 0, ""},
         true},
        {"stored and encrypted (12-byte header)", {"x.txt", noise + "abc", 1, 0, 0, 15, 3, ""}, true},
        {"deflated far above any honest growth",
         {"f.txt", std::string(100, 'f'), 0, 8, 0, 100, 10, ""},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixResult r = RunFix(Local(c.spec) + std::string(4, '\0'));
        EXPECT_EQ(r.found, (std::vector<Found>{{c.spec.name, c.accepted}}));
    }
}

TEST(kvZipFix, DataDescriptorCases) {
    const std::string data = "described data";
    const uint32_t crc = Crc32(data);
    const uint32_t size = static_cast<uint32_t>(data.size());
    const std::string header = Local({"dd.txt", data, 8, 0, 0, 0, 0, ""});
    const std::string tail = StoredLocal("after.txt", "after");
    struct Case {
        const char* what;
        std::string input;
        std::vector<Found> found;
    } cases[] = {
        {"descriptor in place",
         header + Descriptor(crc, size, size) + tail,
         {{"dd.txt", true}, {"after.txt", true}}},
        {"descriptor missing", header + tail, {{"dd.txt", false}, {"after.txt", true}}},
        {"descriptor at another distance than its size",
         header + "xx" + Descriptor(crc, size, size) + tail,
         {{"dd.txt", false}, {"after.txt", true}}},
        // An archive that lost its directory ends with the last entry's descriptor.
        {"descriptor ending at the last byte", header + Descriptor(crc, size, size), {{"dd.txt", true}}},
        {"descriptor without signature",
         header + Descriptor(crc, size, size).substr(4) + tail,
         {{"dd.txt", true}, {"after.txt", true}}},
        {"descriptor without signature ending at the last byte",
         header + Descriptor(crc, size, size).substr(4),
         {{"dd.txt", true}}},
        {"descriptor without signature in front of a central header",
         header + Descriptor(crc, size, size).substr(4) + Le32(0x02014B50) + std::string(42, '\0'),
         {{"dd.txt", true}}},
        {"descriptor without signature at another distance than its size",
         header + "xx" + Descriptor(crc, size, size).substr(4) + tail,
         {{"dd.txt", false}, {"after.txt", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixResult r = RunFix(c.input);
        EXPECT_EQ(r.found, c.found);
    }

    // Accepted: the directory carries the descriptor's values, and the descriptor is copied behind the
    // data (without it the copied header's flag bit 3 would promise bytes that are not there).
    FixResult r = RunFix(header + Descriptor(crc, size, size) + tail);
    const auto entries = ReadDirectory(r.output);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].crc, crc);
    EXPECT_EQ(entries[0].packed, size);
    EXPECT_EQ(entries[0].unpacked, size);
    EXPECT_EQ(entries[0].flags & 8, 8);
    EXPECT_EQ(r.output.substr(header.size(), 16), Descriptor(crc, size, size));
    EXPECT_EQ(entries[1].offset, header.size() + 16);
    EXPECT_TRUE(UnzipTestPasses(r.output));

    // A descriptor without signature is copied as the 12 bytes it is.
    r = RunFix(header + Descriptor(crc, size, size).substr(4) + tail);
    const auto unsignedEntries = ReadDirectory(r.output);
    ASSERT_EQ(unsignedEntries.size(), 2u);
    EXPECT_EQ(unsignedEntries[0].crc, crc);
    EXPECT_EQ(unsignedEntries[1].offset, header.size() + 12);
    EXPECT_TRUE(UnzipTestPasses(r.output));
}

TEST(kvZipFix, ARejectedCandidateLetsAnOverlappingHeaderBeFound) {
    // "PK\3\4" directly in front of a real header: read as a header its name length is the real
    // header's uncompressed size (0), so it is rejected, and the real one 4 bytes on is still found.
    const std::string real = StoredLocal("inner.txt", "");
    FixResult r = RunFix("PK\x03\x04" + real + std::string(4, '\0'));
    EXPECT_EQ(r.found, (std::vector<Found>{{"", false}, {"inner.txt", true}}));
}

TEST(kvZipFix, AHeaderStartingInTheLastBytesOfAnEntryIsFound) {
    // The search resumes with its window ending at the entry's end, so it looks at the three bytes
    // before it too: a header whose signature begins in the last three bytes of the previous entry's
    // data is still found, and copied with those bytes.
    std::string first = StoredLocal("a.txt", "1234PK\x03");
    std::string second = "\x04" + StoredLocal("b.txt", "b").substr(4);
    FixResult r = RunFix(first + second + std::string(4, '\0'));
    EXPECT_EQ(r.found, (std::vector<Found>{{"a.txt", true}, {"b.txt", true}}));
    EXPECT_TRUE(UnzipTestPasses(r.output));
}

TEST(kvZipFix, MoreThan65535EntriesGetTheZip64EndRecord) {
    // A 16-bit count alone would wrap to 1: every reader would see one entry of 65,537.
    std::string input;
    for (int i = 0; i < 65537; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", i);
        input += StoredLocal(name, "");
    }
    input += std::string(4, '\0');
    TkvZipFix fix;
    TFixInput in{reinterpret_cast<const uint8_t*>(input.data()), input.size()};
    TFixMemoryStream out;
    fix.Fix(&in, &out);
    const std::string& data = out.Data();
    ziplib::ArchiveDirectory directory;
    ASSERT_EQ(directory.Read(
                  [&data](uint64_t offset, void* buffer, size_t length) {
                      if (offset > data.size() || data.size() - offset < length)
                          return false;
                      std::memcpy(buffer, data.data() + offset, length);
                      return true;
                  },
                  data.size()),
              ziplib::ArchiveDirectory::Status::Ok);
    EXPECT_TRUE(directory.End().zip64);
    EXPECT_EQ(directory.End().record.totalEntries, 65537u);
    EXPECT_TRUE(directory.CountAgrees());
}

TEST(kvZipFix, DescriptorSearchesFromAnyStartFindTheFirstDescriptorBehindIt) {
    // The first header's long extra field holds a whole second entry, so the second header's data
    // starts in front of the first's: its search starts before a search made already and must find
    // its own descriptor, not the first's answer. The first header is rejected (its descriptor gives
    // another size), so the scan goes on inside its extra field.
    const std::string inner = "in";
    const std::string second = Local({"b.txt", inner, 8, 0, 0, 0, 0, ""}) + Descriptor(Crc32(inner), 2, 2);
    const std::string outer = "outer data";
    const std::string first = Local({"a.txt", outer, 8, 0, 0, 0, 0, second + std::string(100, 'x')}) +
                              Descriptor(Crc32(outer), 99, 99);
    FixResult r = RunFix(first + StoredLocal("c.txt", "c") + std::string(4, '\0'));
    EXPECT_EQ(r.found, (std::vector<Found>{{"a.txt", false}, {"b.txt", true}, {"c.txt", true}}));
}

TEST(kvZipFix, AnExtraFieldRunningPastTheEndBoundsNoLaterSearchBeyondIt) {
    // The first header's data would start far behind the end of the input. The second header's search
    // starts in front of that and must stop at the end of the input, not at the first one's start.
    const std::string first = Local({"a.txt", "", 8, 0, 0, 0, 0, ""});
    std::string input =
        first.substr(0, 28) + Le16(0xFFFF) + "a.txt" + Local({"b.txt", "data", 8, 0, 0, 0, 0, ""});
    EXPECT_EQ(RunFix(input).found, (std::vector<Found>{{"a.txt", false}, {"b.txt", false}}));
}

TEST(kvZipFix, HeadersWithoutDescriptorsAreRejectedEachInTurn) {
    // Each header's search for its descriptor finds none; the answer is kept for the ones after it.
    std::string input;
    std::vector<Found> expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "n" + std::to_string(i);
        input += Local({name, "", 8, 0, 0, 0, 0, ""});
        expected.push_back({name, false});
    }
    input += StoredLocal("last.txt", "x") + std::string(4, '\0');
    expected.push_back({"last.txt", true});
    EXPECT_EQ(RunFix(input).found, expected);
}

TEST(kvZipFix, NoAcceptableEntryGivesAnEmptyOutput) {
    for (const std::string& input : {std::string(), std::string("PK\x03\x04"), std::string(70000, '\0'),
                                     std::string(70000, 'P'), StoredLocal("", "x") + std::string(8, '\0')}) {
        FixResult r = RunFix(input);
        EXPECT_TRUE(r.output.empty());
    }
}

TEST(kvZipFix, MissingStreamsAreRefusedBeforeAnythingHappens) {
    TkvZipFix fix;
    TFixMemoryStream out;
    TFixInput in{reinterpret_cast<const uint8_t*>("PK"), 2};
    for (auto call : {+[](TkvZipFix&f, TFixInput*i, TFixMemoryStream*) { f.Fix(i, nullptr); },
                      +[](TkvZipFix&f, TFixInput*, TFixMemoryStream*o) { f.Fix(nullptr, o); }}) {
        try {
            call(fix, &in, &out);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "No input or no output stream has been defined");
        }
    }
    EXPECT_TRUE(out.Data().empty());
}

TEST(kvZipFix, TheComponentCanBeReused) {
    TkvZipFix fix;
    const std::string input = StoredLocal("a.txt", "a") + std::string(4, '\0');
    TFixInput in{reinterpret_cast<const uint8_t*>(input.data()), input.size()};
    TFixMemoryStream first, second;
    fix.Fix(&in, &first);
    fix.Fix(&in, &second);
    EXPECT_FALSE(first.Data().empty());
    EXPECT_EQ(first.Data(), second.Data());
}

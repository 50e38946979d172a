/*
 * Provides test support for the decompressor shared library: it loads the library once, runs its
 * exec entry point with a command built from an UnzRun's settings, and records every callback the
 * library makes. It also builds ZIP archives in memory, with optional raw deflate and traditional
 * PKWARE encryption, for tests to feed to the library. ZipWriter collects entries, and Build lays
 * out local headers with their data, then the central directory with patched offsets, then the end
 * record. ListTree and WriteArchive help tests place archives on disk and compare extracted trees.
 */
#include "UnzTestSupport.h"

#include "testenv.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <zlib.h>

namespace unztest {
namespace {

// Appends the low 16 bits little-endian, so 0x1234 becomes the bytes 0x34, 0x12.
void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// Writes the low half first, giving the four-byte little-endian layout that ZIP header fields use.
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The traditional PKWARE cipher, written out here independently of the library.
struct PkKeys {
    // These are the fixed starting keys that the cipher uses before the password bytes are mixed
    // in.
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    // Runs one byte step of the reflected CRC-32 with polynomial 0xEDB88320, with no initial or
    // final inversion.
    static uint32_t CrcByte(uint32_t c, uint8_t b) {
        c ^= b;
        for (int i = 0; i < 8; ++i)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        return c;
    }
    void Update(uint8_t p) {
        k0 = CrcByte(k0, p);
        // Mixes the low byte of k0 into k1 by a multiply-add that wraps modulo 2^32.
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = CrcByte(k2, static_cast<uint8_t>(k1 >> 24));
    }
    uint8_t Encrypt(uint8_t p) {
        const uint16_t t = static_cast<uint16_t>(k2 | 2);
        // The keystream byte depends only on k2; t*(t^1) is taken in unsigned arithmetic and
        // shifted, keeping bits 8 to 15.
        const uint8_t c = p ^ static_cast<uint8_t>((t * (t ^ 1u)) >> 8);
        // The keys advance with the plaintext byte, so a decryptor must update with each byte it
        // recovers.
        Update(p);
        return c;
    }
};

// Output is a 12-byte header followed by the encrypted data, so its length is data.size() + 12.
std::string Encrypt(const std::string& password, uint8_t checkByte, const std::string& data) {
    PkKeys keys;
    for (char c : password)
        keys.Update(static_cast<uint8_t>(c));
    std::string out;
    // The filler bytes are the fixed sequence 0x5A, 0x61, 0x68 and so on, which keeps built
    // archives byte-for-byte repeatable.
    for (int i = 0; i < 11; ++i)
        out += static_cast<char>(keys.Encrypt(static_cast<uint8_t>(0x5A + i * 7)));
    // Only the twelfth header byte carries meaning: Build passes the CRC's high byte here so the
    // password can be checked.
    out += static_cast<char>(keys.Encrypt(checkByte));
    for (char c : data)
        out += static_cast<char>(keys.Encrypt(static_cast<uint8_t>(c)));
    return out;
}

} // namespace

// RTLD_NOW resolves every symbol at load, so unresolved dependencies fail here and surface as a
// runtime_error carrying dlerror's text.
UnzLibrary::UnzLibrary() {
    const auto path = testenv::BinDir() / KVZ_UNZDLL_FILE;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(std::string("cannot load the decompressor: ") + dlerror());
    exec = reinterpret_cast<KvzUnzExecProc>(dlsym(handle, KVZ_UNZDLL_EXEC));
    version = reinterpret_cast<KvzVersionProc>(dlsym(handle, KVZ_UNZDLL_VERSION));
    privVersion = reinterpret_cast<KvzVersionProc>(dlsym(handle, KVZ_UNZDLL_PRIV_VERSION));
}

UnzLibrary::~UnzLibrary() {
    if (handle)
        dlclose(handle);
}

// The function-local static is built on the first call and unloaded at exit; if construction
// throws, the next call tries loading again.
UnzLibrary& Library() {
    static UnzLibrary library;
    return library;
}

// Expects Caller.Ptr to hold the UnzRun that Execute passed as cmd.Caller.
int32_t UnzRun::Trampoline(KvzCallbackRec* record) {
    UnzRun* run = static_cast<UnzRun*>(record->Caller.Ptr);
    Callback seen;
    seen.action = KvzActionCode(record->ActionWord);
    seen.a1 = record->Arg1;
    seen.a2 = record->Arg2;
    // Inline text wins when any of its first four bytes is set; strnlen bounds the copy to the
    // buffer in case it has no terminator.
    if (record->Area.Text[0] || record->Area.Text[1] || record->Area.Text[2] || record->Area.Text[3])
        seen.text.assign(record->Area.Text, strnlen(record->Area.Text, sizeof record->Area.Text));
    else if (record->Area.NameRef.Address.Text)
        seen.text = record->Area.NameRef.Address.Text;
    // Only actions 1 to 3 have their aux value read.
    if (seen.action >= 1 && seen.action <= 3)
        seen.aux = record->Area.Tail.Aux.Value32;
    // The tail pointer is read as KvzNoteArgs only when the action word carries the note flag.
    if (seen.action == KVZ_ACT_MESSAGE && (record->ActionWord & KVZ_ACTION_NOTE_ARGS)) {
        const auto* note = static_cast<const KvzNoteArgs*>(record->Area.Tail.Aux.Ptr);
        seen.wording = note->MessageId;
        seen.wordingArgs.assign(note->Args, note->Args + note->ArgCount);
    }
    // The call is recorded before the answer hook runs, so the hook's reply never changes what Of
    // later sees; without a hook the reply is 0.
    run->calls.push_back(seen);
    return run->answer ? run->answer(*record, seen) : 0;
}

int32_t UnzRun::Execute() {
    // FileSpec points into the strings in specs, so those strings must stay unchanged until exec
    // returns.
    std::vector<KvzUnzFileSpec> records(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        std::memset(&records[i], 0, sizeof records[i]);
        records[i].FileSpec = specs[i].c_str();
    }
    KvzUnzCmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.Caller = this;
    cmd.Version = Library().version();
    cmd.Callback = &UnzRun::Trampoline;
    cmd.OemCodePage = oemCodePage;
    cmd.Password = password.c_str();
    cmd.Test = test ? KVZ_TRUE : KVZ_FALSE;
    cmd.Reserved40 = KVZ_TRUE;
    cmd.Verbose = verbose ? KVZ_TRUE : KVZ_FALSE;
    cmd.Update = update ? KVZ_TRUE : KVZ_FALSE;
    cmd.Freshen = freshen ? KVZ_TRUE : KVZ_FALSE;
    cmd.DirNames = dirNames ? KVZ_TRUE : KVZ_FALSE;
    cmd.Overwrite = overwrite ? KVZ_TRUE : KVZ_FALSE;
    cmd.FileSpecCount = static_cast<int32_t>(records.size());
    cmd.ArchiveName = archive.c_str();
    // An empty spec list is passed as a null pointer with a count of 0.
    cmd.FileSpecs = records.empty() ? nullptr : records.data();
    cmd.PasswordReqCount = passwordReqCount;
    // A base directory is passed only when one is set and the run is not a test run.
    cmd.BaseDir = baseDir.empty() || test ? nullptr : baseDir.c_str();
    cmd.BlockTag = KVZ_BLOCK_TAG;
    return Library().exec(&cmd);
}

std::vector<Callback> UnzRun::Of(uint32_t action) const {
    std::vector<Callback> out;
    for (const Callback& c : calls)
        if (c.action == action)
            out.push_back(c);
    return out;
}

std::vector<std::pair<std::string, int>> UnzRun::Skipped() const {
    std::vector<std::pair<std::string, int>> out;
    for (const Callback& c : Of(KVZ_ACT_SKIPPED))
        out.emplace_back(c.text, (c.a2 & 0xFF) - 1);
    return out;
}

std::string Deflate(const std::string& data) {
    z_stream zs{};
    // Negative window bits select raw deflate with no zlib header or trailer, the form ZIP method
    // 8 stores.
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized from deflateBound plus slack so that a single Z_FINISH call can finish,
    // after which it is trimmed to total_out.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

uint32_t Crc(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

ZipWriter& ZipWriter::Add(Entry entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

ZipWriter& ZipWriter::Add(const std::string& name, const std::string& data, uint16_t method) {
    Entry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return Add(std::move(e));
}

// Makes entry index's central header carry target's local offset; Build applies this, and the last
// matching redirect wins.
ZipWriter& ZipWriter::PointAt(size_t index, size_t target) {
    redirects_.emplace_back(index, target);
    return *this;
}

std::string ZipWriter::Build() const {
    std::string out, central;
    std::vector<uint32_t> offsets;
    for (const Entry& e : entries_) {
        // The CRC always covers the unpacked data, even when rawPacked supplies the stored bytes.
        const uint32_t crc = e.crc.value_or(Crc(e.data));
        std::string packed = e.rawPacked ? *e.rawPacked : (e.method == 8 ? Deflate(e.data) : e.data);
        uint16_t flags = e.flags;
        if (!e.password.empty()) {
            packed = Encrypt(e.password, static_cast<uint8_t>(crc >> 24), packed);
            flags |= 1;
        }
        const uint32_t unpacked = e.unpackedSize.value_or(static_cast<uint32_t>(e.data.size()));
        offsets.push_back(static_cast<uint32_t>(out.size()));
        // Holds the fields shared by both headers, from version needed (20) through name length.
        auto common = [&](std::string& h) {
            Put16(h, 20);
            Put16(h, flags);
            Put16(h, e.method);
            Put32(h, e.dosDateTime);
            Put32(h, crc);
            Put32(h, static_cast<uint32_t>(packed.size()));
            Put32(h, unpacked);
            Put16(h, static_cast<uint32_t>(e.name.size()));
        };
        Put32(out, 0x04034B50);
        common(out);
        // The local header never has an extra field.
        Put16(out, 0);
        out += e.name;
        out += packed;
        std::string c;
        Put32(c, 0x02014B50);
        c += static_cast<char>(e.versionMadeBy);
        c += static_cast<char>(e.hostSystem);
        common(c);
        // After the extra length come the comment length, disk number and internal attributes, all
        // zero.
        Put16(c, static_cast<uint32_t>(e.centralExtra.size()));
        Put16(c, 0);
        Put16(c, 0);
        Put16(c, 0);
        Put32(c, e.externalAttributes);
        Put32(c, 0); // offset patched below
        c += e.name;
        c += e.centralExtra;
        central += c;
    }
    // Patch the offsets now that every local header has its place.
    size_t pos = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        uint32_t offset = offsets[i];
        for (const auto& [index, target] : redirects_)
            if (index == i)
                offset = offsets[target];
        std::string field;
        Put32(field, offset);
        // The offset sits at byte 42 of the 46-byte fixed central header; a name "a.txt" with no
        // extra moves pos on to 51.
        central.replace(pos + 42, 4, field);
        pos += 46 + entries_[i].name.size() + entries_[i].centralExtra.size();
    }
    const uint32_t cdOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    // Writes the entries on this disk and the total entries, which are the same count, truncated
    // to 16 bits.
    Put16(out, static_cast<uint32_t>(entries_.size()));
    Put16(out, static_cast<uint32_t>(entries_.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, cdOffset);
    Put16(out, 0);
    return out;
}

std::filesystem::path WriteArchive(const std::filesystem::path& folder, const std::string& bytes,
                                   const std::string& name) {
    const auto path = folder / name;
    testenv::WriteFile(path, bytes);
    return path;
}

// Returns sorted paths relative to root, with a trailing slash on real directories; a symlink to a
// directory gets no slash.
std::vector<std::string> ListTree(const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it);
         ++it) {
        std::string rel = std::filesystem::relative(it->path(), root).string();
        if (it->is_directory() && !it->is_symlink())
            rel += "/";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace unztest

// The header walker: reads the blocks of a RAR 4 or RAR 5 archive across its volumes, decrypting
// encrypted headers, and gives one entry per file with the data ranges of all its parts. It learns
// what the archive is (format, solid, volumes, encrypted headers, comment) from the headers alone,
// before anything is decoded, and finds the archive inside a self-extracting program.
#pragma once

#include "RarCrypto.h"
#include "RarVolumes.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rar {

enum class Format { Rar4, Rar5 };

// Why reading stopped; each maps to one result code of the library.
enum class Failure {
    None,
    NotRar,          // no signature
    Damaged,         // a header is damaged or cut short
    Unsupported,     // a variant that cannot be decoded (the reason says which)
    MissingPassword, // encrypted, and no password was given
    BadPassword,     // the password does not open it
    VolumeRefused,   // a volume is missing and the caller said stop
    OpenFailed,      // the first volume cannot be opened
    ReadFailed,      // the system failed a read
};

struct Problem {
    Failure failure = Failure::None;
    std::string reason; // for the user; empty when the failure says enough
    explicit operator bool() const { return failure != Failure::None; }
};

// Encryption parameters of one file.
struct FileCrypto {
    unsigned log2Rounds = 0;         // RAR 5
    std::array<uint8_t, 16> salt{};  // RAR 5: 16 bytes; RAR 4: the first 8
    Block iv{};                      // RAR 5
    bool hasCheck = false;           // RAR 5 password check value present
    std::array<uint8_t, 12> check{}; // check value and its checksum
    bool tweakedChecksums = false;   // RAR 5: stored CRC and hash are keyed with the password
};

// Where one part of a file's data lies.
struct DataPart {
    uint32_t volume = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// One file (or folder, or link) of the archive with every part of its data.
struct Entry {
    Format format = Format::Rar5;
    std::string name; // UTF-8, "/" between components
    uint64_t unpackedSize = 0;
    bool sizeUnknown = false;
    uint64_t packedSize = 0; // all parts together
    std::vector<DataPart> parts;
    uint32_t attributes = 0;
    uint8_t hostOS = 0; // the library's host codes (0 MS-DOS, 2 Windows, 3 Unix)
    bool hasCrc = false;
    uint32_t crc = 0; // of the last part: the whole file's
    bool hasBlake2 = false;
    std::array<uint8_t, 32> blake2{};
    uint32_t dosTime = 0; // MS-DOS local date and time
    int64_t mtime = 0;    // seconds since 1970
    uint32_t mtimeNanoseconds = 0;
    uint8_t unpackVersion = 0; // RAR 4: 29 for RAR 2.9-4.x; RAR 5: 50
    uint8_t method = 0x30;     // 0x30 stored .. 0x35 best
    bool directory = false;
    bool solid = false;
    bool encrypted = false;
    FileCrypto crypto;
    // Links: RAR 5 redirection (1 Unix link, 2 Windows link, 3 junction, 4 hard link, 5 file copy);
    // a RAR 4 Unix link has its target as data.
    unsigned redirection = 0;
    std::string linkTarget;
    bool rar4Symlink = false;
    // Set when the entry is a variant that cannot be decoded: why, for the user.
    std::string unsupported;

    // The first part's header as stored (decrypted), for writing the plain form of the entry.
    std::vector<uint8_t> header;
    uint64_t rar5ExtraOffset = 0; // where the extra area starts in `header` (RAR 5)
    uint64_t rar5ExtraSize = 0;
};

// The archive comment as stored, and what is needed to decode it.
struct StoredComment {
    Entry entry;               // the comment's block read as a file
    std::vector<uint8_t> data; // its packed bytes
};

// The password as the walker sees it: asked for when first needed.
struct PasswordSource {
    const std::string* password = nullptr; // null or empty: none given
    bool Given() const { return password && !password->empty(); }
};

class HeaderWalker {
public:
    HeaderWalker(VolumeSet& volumes, PasswordSource password) : volumes_(volumes), password_(password) {}
    ~HeaderWalker();
    HeaderWalker(const HeaderWalker&) = delete;
    HeaderWalker& operator=(const HeaderWalker&) = delete;

    // Reads the first volume's signature and archive header, and with plain headers also the blocks
    // before the first file (the comment among them).
    Problem Open();

    Format format() const { return format_; }
    bool Solid() const { return solid_; }
    bool EncryptedHeaders() const { return encryptedHeaders_; }
    bool IsVolume() const { return isVolume_; }
    const std::optional<StoredComment>& Comment() const { return comment_; }

    // The next entry, with the parts of a split file gathered from the following volumes. `end` is
    // set after the last entry.
    Problem Next(Entry& entry, bool& end);

    // Reads `length` bytes at `offset` of a volume; false at its end or on failure.
    bool ReadAt(uint32_t volume, uint64_t offset, void* buffer, size_t length);

    // RAR 5 keys for a salt and round count, derived once per archive.
    const Rar5Keys& KeysFor(const std::array<uint8_t, 16>& salt, unsigned log2Rounds);
    const Rar3Keys& KeysFor(const std::array<uint8_t, 8>& salt);
    // Drops the derived keys: the password has changed.
    void ForgetKeys();

    VolumeSet& Volumes() { return volumes_; }

private:
    struct Cursor {
        uint32_t volume = 0;
        uint64_t offset = 0;
    };
    // One block: its type, header flags, header bytes (decrypted) and data area.
    struct RawBlock {
        unsigned type = 0;
        uint64_t flags = 0;
        std::vector<uint8_t> header;
        uint64_t bodyOffset = 0; // RAR 5: where the type-specific fields start in `header`
        uint64_t extraSize = 0;  // RAR 5
        DataPart data;
    };
    enum class Read { Block, EndOfVolume, Failed };

    Problem OpenVolume(uint32_t volume, Cursor& cursor);
    Read ReadBlock(Cursor& cursor, RawBlock& block, Problem& problem);
    Read ReadRar4Block(Cursor& cursor, RawBlock& block, Problem& problem);
    Read ReadRar5Block(Cursor& cursor, RawBlock& block, Problem& problem);
    Problem ParseFile(const RawBlock& block, Entry& entry);
    Problem ParseRar4File(const RawBlock& block, Entry& entry);
    Problem ParseRar5File(const RawBlock& block, Entry& entry);
    Problem ParseRar5Encryption(const RawBlock& block);
    Problem GatherParts(Entry& entry, bool splitAfter);
    Problem ResumeAfterPassword();
    bool IsFileBlock(const RawBlock& block) const;
    bool IsEndBlock(const RawBlock& block) const;
    bool SplitBefore(const RawBlock& block) const;
    bool SplitAfter(const RawBlock& block) const;
    bool MoreVolumesAfterEnd(const RawBlock& block) const;
    void TakeComment(const RawBlock& block);

    VolumeSet& volumes_;
    PasswordSource password_;
    Format format_ = Format::Rar5;
    bool solid_ = false;
    bool encryptedHeaders_ = false;
    bool isVolume_ = false;
    std::optional<StoredComment> comment_;
    Cursor cursor_;
    bool finished_ = false;
    // RAR 5 with encrypted headers opened without a password: the encryption header waits here.
    bool awaitingPassword_ = false;
    RawBlock pendingEncryption_;
    Cursor pendingCursor_;
    // The header key of the current volume (RAR 5: from its encryption header).
    Rar5Keys headerKeys5_;
    std::map<std::pair<std::array<uint8_t, 16>, unsigned>, Rar5Keys> keys5_;
    std::map<std::array<uint8_t, 8>, Rar3Keys> keys3_;
};

// A name or comment without a Unicode form as UTF-8: from the OEM code page (IBM852) for MS-DOS and
// Windows hosts, else kept when valid UTF-8, else from Windows-1250.
std::string DecodeLegacyText(const std::string& bytes, bool oemHost);

// Whether these bytes start with a RAR 4 or RAR 5 signature.
std::optional<Format> SignatureAt(const uint8_t* bytes, size_t length);

} // namespace rar

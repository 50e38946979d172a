#include "kvZipFix.h"

#include "ZipDirectory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int64_t kLocalHeaderRoom = 30;
constexpr int64_t kDescriptorRoom = 16;
constexpr int64_t kUnsignedDescriptorRoom = 12;
// Longest name taken for an entry. A limit of 80 bytes would drop every entry with a longer path, about
// one entry in sixteen of an ordinary source tree; names are bounded as the extractor bounds them.
constexpr uint16_t kMaxNameLength = 4096;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodAes = 99;
// The 26 bytes behind a local header's signature fill the record from "version needed" on.
constexpr size_t kLocalFieldsOffset = 2;
constexpr size_t kLocalFieldsLength = 26;
// Offsets and counts never fit a classic archive beyond these.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;
constexpr size_t kMaxEntries = 0xFFFF;

uint32_t Le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// How many bytes more than the data itself an honest compressed form may take: deflate's stored
// blocks and stream end (zlib's bound), the 12-byte header of traditional encryption and the salt,
// verifier and code of AES. Plain stored data may not grow at all.
uint64_t AllowedGrowth(const ZipDirEntryFields& f) {
    uint64_t growth = 0;
    if (f.Method == kMethodDeflate || f.Method == kMethodAes) {
        const uint64_t n = f.UnpackedSize;
        growth += (n >> 12) + (n >> 14) + 13;
    }
    if (f.Flags & ZipFlagEncrypted)
        growth += 28;
    return growth;
}

} // namespace

// ---- Output streams and the input mapping

void TFixMemoryStream::Write(const void* data, size_t length) {
    FData.append(static_cast<const char*>(data), length);
}

TFixFileStream::~TFixFileStream() {
    try {
        Flush();
    } catch (const std::system_error&) {
        // A destructor cannot report; callers that care call Flush themselves.
    }
}

void TFixFileStream::Write(const void* data, size_t length) {
    constexpr size_t kBufferSize = 1 << 20;
    if (FBuffer.size() + length <= kBufferSize) {
        FBuffer.append(static_cast<const char*>(data), length);
        return;
    }
    Flush();
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(FFd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::system_error(errno ? errno : EIO, std::generic_category(), "write");
        p += n;
        length -= static_cast<size_t>(n);
        FWritten += static_cast<uint64_t>(n);
    }
}

void TFixFileStream::Flush() {
    size_t done = 0;
    while (done < FBuffer.size()) {
        ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            FBuffer.erase(0, done);
            FWritten += done;
            throw std::system_error(errno ? errno : EIO, std::generic_category(), "write");
        }
        done += static_cast<size_t>(n);
    }
    FWritten += done;
    FBuffer.clear();
}

TReadOnlyMapping::TReadOnlyMapping(const std::string& path) {
    // A FIFO or a device would block the open or the mapping: only a regular file is taken.
    int fd = ziplib::OpenRegularFile(path);
    if (fd < 0) {
        if (errno == ENODEV || errno == EISDIR)
            throw std::runtime_error(path + ": not a regular file");
        throw std::system_error(errno, std::generic_category(), path);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), path);
    }
    FSize = static_cast<uint64_t>(st.st_size);
    if (FSize > 0) {
        FData = mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, fd, 0);
        if (FData == MAP_FAILED) {
            int error = errno;
            FData = nullptr;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), path);
        }
    }
    ::close(fd);
}

TReadOnlyMapping::~TReadOnlyMapping() {
    if (FData)
        munmap(FData, FSize);
}

// ---- The repair

void TkvZipFix::Fix(const TFixInput* Input, TFixOutputStream* Output) {
    if (!Input || !Output || (!Input->Memory && Input->Size > 0))
        throw std::runtime_error("No input or no output stream has been defined");
    if (Input->Size > kMaxOffset)
        throw std::runtime_error("The damaged archive is larger than a ZIP archive can be");
    FInput = Input->Memory;
    FInputSize = static_cast<int64_t>(Input->Size);
    FOutput = Output;
    FDescriptorAnswers.clear();
    FUnsignedDescriptors.reset();
    std::vector<std::unique_ptr<TFileInfo>> entries;
    Scan(entries);
    Write(entries);
}

void TkvZipFix::FillSkipTables() {
    auto fill = [](SkipTable& table, uint8_t third, uint8_t fourth) {
        for (int32_t& s : table)
            s = 4;
        table[0x50] = 3;
        table[0x4B] = 2;
        table[third] = 1;
        table[fourth] = 0;
    };
    fill(FLocalSkip, 3, 4);
    fill(FDescriptorSkip, 7, 8);
}

int64_t TkvZipFix::Search(int64_t p, uint32_t signature, const SkipTable& skip, int64_t room,
                          int64_t limit) const {
    // A limit may come from a header whose extra field claims to run past the end of the input.
    limit = std::min(limit, FInputSize);
    while (p < limit) {
        const int32_t s = skip[FInput[p]];
        if (s != 0) {
            p += s;
            continue;
        }
        const int64_t q = p - 3;
        if (q >= 0 && Le32(FInput + q) == signature && q + room <= FInputSize)
            return q;
        p = q + 7;
    }
    return -1;
}

// The first descriptor at or after d - 3, as Search finds it. Each answer is kept: a search from p that
// found q (or nothing) says that no descriptor starts in [p - 3, q). A later search that starts inside
// such a span takes the answer at once; one that starts in front of it scans only up to its start.
// So no byte is scanned twice however many headers with flag bit 3 ask, where searching to the end
// of the input for each of them made the repair quadratic.
int64_t TkvZipFix::FindDescriptor(int64_t d) {
    auto next = FDescriptorAnswers.upper_bound(d);
    if (next != FDescriptorAnswers.begin()) {
        const int64_t known = std::prev(next)->second;
        if (known < 0 || d - 3 <= known)
            return known;
    }
    int64_t found;
    if (next == FDescriptorAnswers.end()) {
        found = Search(d, ExtLocalSig, FDescriptorSkip, kDescriptorRoom, FInputSize);
    } else {
        found = Search(d, ExtLocalSig, FDescriptorSkip, kDescriptorRoom, next->first);
        if (found < 0)
            found = next->second;
    }
    FDescriptorAnswers.emplace(d, found);
    return found;
}

int64_t TkvZipFix::FindUnsignedDescriptor(int64_t d) {
    if (!FUnsignedDescriptors) {
        FUnsignedDescriptors.emplace();
        auto note = [this](int64_t end) {
            const int64_t g = end - kUnsignedDescriptorRoom;
            const int64_t start = g - int64_t{Le32(FInput + g + 4)};
            if (start >= 0)
                FUnsignedDescriptors->emplace(start, g);
        };
        for (int64_t n = kUnsignedDescriptorRoom; n + 4 <= FInputSize; ++n) {
            const auto* p = static_cast<const uint8_t*>(
                std::memchr(FInput + n, 'P', static_cast<size_t>(FInputSize - n - 3)));
            if (!p)
                break;
            n = p - FInput;
            const uint32_t signature = Le32(p);
            if (signature == LocalFileHeaderSig || signature == CentralFileHeaderSig ||
                signature == EndCentralDirSig)
                note(n);
        }
        if (FInputSize >= kUnsignedDescriptorRoom)
            note(FInputSize);
    }
    const auto found = FUnsignedDescriptors->find(d);
    return found == FUnsignedDescriptors->end() ? -1 : found->second;
}

int64_t TkvZipFix::Examine(int64_t h, TFileInfo& info) {
    ZipDirEntryFields& f = info.Fields;
    std::memcpy(reinterpret_cast<uint8_t*>(&f) + kLocalFieldsOffset, FInput + h + 4, kLocalFieldsLength);
    f.LocalHeaderOffset = static_cast<uint32_t>(h);

    const uint16_t n = f.NameLength;
    if (n < 1 || n > kMaxNameLength || h + kLocalHeaderRoom + n > FInputSize)
        return -1;
    const uint8_t* name = FInput + h + kLocalHeaderRoom;
    for (uint16_t i = 0; i < n; ++i)
        if (name[i] < 0x20)
            return -1;
    info.Name.assign(reinterpret_cast<const char*>(name), n);

    const int64_t d = h + kLocalHeaderRoom + n + f.ExtraLength;
    int64_t e;
    if (f.Flags & ZipFlagDataDescriptor) {
        // The descriptor with its signature, else one written without it (as some streaming writers
        // do); each must lie exactly its compressed size behind the data's start.
        int64_t g = FindDescriptor(d);
        if (g >= 0 && g - d == int64_t{Le32(FInput + g + 8)}) {
            std::memcpy(&f.Crc, FInput + g + 4, 12);
            info.DescriptorLength = kDescriptorRoom;
        } else {
            g = FindUnsignedDescriptor(d);
            if (g < 0)
                return -1;
            std::memcpy(&f.Crc, FInput + g, 12);
            info.DescriptorLength = kUnsignedDescriptorRoom;
        }
        e = g + info.DescriptorLength;
    } else {
        e = d + static_cast<int64_t>(f.PackedSize);
    }
    if (e > FInputSize)
        return -1;
    if (f.PackedSize > static_cast<uint64_t>(f.UnpackedSize) + AllowedGrowth(f))
        return -1;
    return e;
}

void TkvZipFix::Scan(std::vector<std::unique_ptr<TFileInfo>>& entries) {
    if (FLocalSkip[0] == 0)
        FillSkipTables();
    int64_t p = 3;
    for (;;) {
        // A header is taken with at least the first byte of its name.
        const int64_t h = Search(p, LocalFileHeaderSig, FLocalSkip, kLocalHeaderRoom + 1, FInputSize);
        if (h < 0)
            return;
        auto info = std::make_unique<TFileInfo>();
        const int64_t e = Examine(h, *info);
        if (e >= 0) {
            entries.push_back(std::move(info));
            if (OnFileFound)
                OnFileFound(this, entries.back()->Name, true);
            p = e;
        } else {
            if (OnFileFound)
                OnFileFound(this, info->Name, false);
            p = h + 4;
        }
    }
}

void TkvZipFix::Write(std::vector<std::unique_ptr<TFileInfo>>& entries) {
    if (entries.empty())
        return;
    // The end record counts entries in 16 bits: more would be written with a wrapped count, and every
    // reader would see a fraction of them. Nothing is written then.
    if (entries.size() > kMaxEntries)
        throw std::runtime_error(
            std::to_string(entries.size()) +
            " entries were recovered, but an archive can hold at most 65535 without ZIP64");
    for (auto& entry : entries) {
        ZipDirEntryFields& f = entry->Fields;
        const uint64_t from = f.LocalHeaderOffset;
        const uint64_t at = FOutput->Position();
        if (at > kMaxOffset)
            throw std::runtime_error("The rebuilt archive is larger than a ZIP archive can be");
        f.LocalHeaderOffset = static_cast<uint32_t>(at);
        // The descriptor goes with its entry: the copied header keeps flag bit 3, and readers expect the
        // descriptor behind the data (Info-ZIP refuses the archive as overlapping without it).
        const uint64_t length = kLocalHeaderRoom + f.NameLength + f.ExtraLength + uint64_t{f.PackedSize} +
                                entry->DescriptorLength;
        FOutput->Write(FInput + from, static_cast<size_t>(length));
        f.ExtraLength = 0;
    }
    const uint64_t centralStart = FOutput->Position();
    for (const auto& entry : entries) {
        const uint32_t signature = CentralFileHeaderSig;
        FOutput->Write(&signature, 4);
        FOutput->Write(&entry->Fields, sizeof(ZipDirEntryFields));
        FOutput->Write(entry->Name.data(), entry->Name.size());
    }
    const uint64_t centralEnd = FOutput->Position();
    if (centralEnd > kMaxOffset)
        throw std::runtime_error("The rebuilt archive is larger than a ZIP archive can be");
    ZipEndOfCentral end{};
    end.HeaderSig = EndCentralDirSig;
    end.CentralEntriesOnThisDisk = static_cast<uint16_t>(entries.size());
    end.TotalEntries = static_cast<uint16_t>(entries.size());
    end.CentralSize = static_cast<uint32_t>(centralEnd - centralStart);
    end.CentralOffset = static_cast<uint32_t>(centralStart);
    FOutput->Write(&end, sizeof end);
}

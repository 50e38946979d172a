#include "kvZipFix.h"

#include "ZipDirectory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int64_t kLocalHeaderRoom = 30;
// The smallest descriptor with its signature; one with ZIP64 sizes takes 8 bytes more.
constexpr int64_t kDescriptorRoom = 16;
constexpr int64_t kUnsignedDescriptorRoom = 12;
// Longest name taken for an entry. A limit of 80 bytes would drop every entry with a longer path, about
// one entry in sixteen of an ordinary source tree; names are bounded as the extractor bounds them.
constexpr uint16_t kMaxNameLength = 4096;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodAes = 99;

// How many bytes more than the data itself an honest compressed form may take: deflate's stored
// blocks and stream end (zlib's bound), the 12-byte header of traditional encryption and the salt,
// verifier and code of AES. Plain stored data may not grow at all.
uint64_t AllowedGrowth(const ziplib::CentralHeader& f) {
    uint64_t growth = 0;
    if (f.method == kMethodDeflate || f.method == kMethodAes) {
        const uint64_t n = f.unpackedSize;
        growth += (n >> 12) + (n >> 14) + 13;
    }
    if (f.flags & ZipFlagEncrypted)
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
        if (q >= 0 && ziplib::GetLE32(FInput + q) == signature && q + room <= FInputSize)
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
            const int64_t start = g - int64_t{ziplib::GetLE32(FInput + g + 4)};
            if (start >= 0)
                FUnsignedDescriptors->emplace(start, g);
        };
        for (int64_t n = kUnsignedDescriptorRoom; n + 4 <= FInputSize; ++n) {
            const auto* p = static_cast<const uint8_t*>(
                std::memchr(FInput + n, 'P', static_cast<size_t>(FInputSize - n - 3)));
            if (!p)
                break;
            n = p - FInput;
            const uint32_t signature = ziplib::GetLE32(p);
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

// The central header keeps what the local header says (version made by and the attributes stay 0,
// the extra field is left out), with the sizes of a ZIP64 field or of the data descriptor applied.
int64_t TkvZipFix::Examine(int64_t h, TFileInfo& info) {
    uint16_t n = 0, extraLength = 0;
    const std::optional<ziplib::LocalHeader> local = ziplib::LocalHeader::Parse(FInput + h, n, extraLength);
    if (!local || n < 1 || n > kMaxNameLength || h + kLocalHeaderRoom + n > FInputSize)
        return -1;
    const uint8_t* name = FInput + h + kLocalHeaderRoom;
    for (uint16_t i = 0; i < n; ++i)
        if (name[i] < 0x20)
            return -1;
    info.Name.assign(reinterpret_cast<const char*>(name), n);
    // Reported by its name even when its extra field runs past the end of the input.
    if (h + kLocalHeaderRoom + n + extraLength > FInputSize)
        return -1;
    const std::string_view extra(reinterpret_cast<const char*>(name) + n, extraLength);
    const bool zip64 = ziplib::HasZip64Extra(extra);

    ziplib::CentralHeader& f = info.Header;
    f.versionMadeBy = 0;
    f.hostSystem = 0;
    f.versionNeeded = local->versionNeeded;
    f.flags = local->flags;
    f.method = local->method;
    f.dosDateTime = local->dosDateTime;
    f.crc = local->crc;
    f.unpackedSize = local->unpackedSize;
    f.packedSize = local->packedSize;
    ziplib::ApplyZip64Values(extra, &f.unpackedSize, &f.packedSize, nullptr, nullptr);
    f.name = info.Name;

    const int64_t d = h + kLocalHeaderRoom + n + extraLength;
    int64_t e;
    if (f.flags & ZipFlagDataDescriptor) {
        // The descriptor with its signature, else one written without it (as some streaming writers
        // do; found for the classic sizes only); each must lie exactly its compressed size behind the
        // data's start. With a ZIP64 field in the local header its sizes take 8 bytes each.
        int64_t g = FindDescriptor(d);
        bool signature = true;
        if (g < 0 || g + static_cast<int64_t>(ziplib::DataDescriptorLength(zip64, true)) > FInputSize ||
            static_cast<uint64_t>(g - d) !=
                (zip64 ? ziplib::GetLE64(FInput + g + 8) : ziplib::GetLE32(FInput + g + 8))) {
            g = zip64 ? -1 : FindUnsignedDescriptor(d);
            if (g < 0)
                return -1;
            signature = false;
        }
        e = g + static_cast<int64_t>(ziplib::DataDescriptorLength(zip64, signature));
        if (e > FInputSize)
            return -1;
        const uint8_t* fields = FInput + g + (signature ? 4 : 0);
        f.crc = ziplib::GetLE32(fields);
        f.packedSize = zip64 ? ziplib::GetLE64(fields + 4) : ziplib::GetLE32(fields + 4);
        f.unpackedSize = zip64 ? ziplib::GetLE64(fields + 12) : ziplib::GetLE32(fields + 8);
    } else {
        if (f.packedSize > static_cast<uint64_t>(FInputSize - d))
            return -1;
        e = d + static_cast<int64_t>(f.packedSize);
    }
    if (e > FInputSize)
        return -1;
    if (f.packedSize > f.unpackedSize + AllowedGrowth(f))
        return -1;
    info.From = static_cast<uint64_t>(h);
    info.Length = static_cast<uint64_t>(e - h);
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
    // The descriptor goes with its entry: the copied header keeps flag bit 3, and readers expect the
    // descriptor behind the data (Info-ZIP refuses the archive as overlapping without it). Offsets,
    // sizes and a count past the classic limits take the ZIP64 forms.
    for (auto& entry : entries) {
        entry->Header.localHeaderOffset = FOutput->Position();
        FOutput->Write(FInput + entry->From, static_cast<size_t>(entry->Length));
    }
    const uint64_t centralStart = FOutput->Position();
    std::string central;
    for (const auto& entry : entries) {
        central.clear();
        entry->Header.AppendTo(central);
        FOutput->Write(central.data(), central.size());
    }
    const uint64_t centralEnd = FOutput->Position();
    ZipEndOfCentral end;
    end.CentralEntriesOnThisDisk = entries.size();
    end.TotalEntries = entries.size();
    end.CentralSize = centralEnd - centralStart;
    end.CentralOffset = centralStart;
    const std::string records = EndOfCentralBytes(end, "");
    FOutput->Write(records.data(), records.size());
}

/*
 * Derives the names of later volumes from the first and opens them when asked, keeping each one's
 * descriptor and size by index. Name grows the name list one step at a time, so asking for volume
 * 5 first derives names 1 to 4. Open tries the file, asks the caller's question while a later
 * volume is missing, and announces each later volume it opens. CloseBefore releases the volumes
 * that reading has passed.
 */
#include "RarVolumes.h"

#include "UnrarApi.h"

#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rar {

namespace {

bool EndsWithRar(const std::string& name) {
    // The comparison ignores case, so "X.RAR" counts too.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".rar";
}

// Adds one to the decimal number that ends at `end` (exclusive), widening it when it overflows.
std::string IncrementDigitsBefore(std::string name, size_t end) {
    // For example, "part09" gives "part10" and "part99" gives "part100" through the insert at the
    // end. With no digits, "1" is inserted, so "x.rar" gives "x1.rar".
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1])))
        --start;
    if (start == end)
        return name.insert(end, "1");
    size_t i = end;
    while (i > start) {
        --i;
        if (name[i] != '9') {
            ++name[i];
            return name;
        }
        name[i] = '0';
    }
    return name.insert(start, "1");
}

} // namespace

std::string NextVolumeName(const std::string& name, bool newNaming) {
    const size_t slash = name.rfind('/');
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    // Only a dot inside the file name counts; with "d.v/x", dot becomes the end of the name.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < fileStart)
        dot = name.size();
    if (newNaming) {
        // The extension is replaced with ".rar", and the digits before it are incremented:
        // "x.part1.exe" gives "x.part2.rar".
        std::string withRar = name.substr(0, dot) + ".rar";
        return IncrementDigitsBefore(withRar, dot);
    }
    // A name ending in ".rar", a name with no extension, or an extension not of three characters
    // starts the old series at ".r00".
    if (EndsWithRar(name) || dot == name.size() || name.size() - dot != 4)
        return name.substr(0, dot) + ".r00";
    // ".r00" .. ".r99", then ".s00" and so on: the letter carries.
    std::string next = name;
    const size_t tens = name.size() - 2;
    if (!std::isdigit(static_cast<unsigned char>(next[tens])) ||
        !std::isdigit(static_cast<unsigned char>(next[tens + 1])))
        return name.substr(0, dot) + ".r00";
    int number = (next[tens] - '0') * 10 + (next[tens + 1] - '0') + 1;
    // For example, ".r99" gives 100, so the letter steps from r to s and the number restarts at 0:
    // ".s00".
    if (number == 100) {
        ++next[dot + 1];
        number = 0;
    }
    next[tens] = static_cast<char>('0' + number / 10);
    next[tens + 1] = static_cast<char>('0' + number % 10);
    return next;
}

VolumeSet::~VolumeSet() {
    // Every volume opened so far is closed.
    CloseBefore(static_cast<uint32_t>(fds_.size()));
}

const std::string& VolumeSet::Name(uint32_t index) {
    // Each new name is derived from the last, so names are filled in order up to index.
    while (names_.size() <= index)
        names_.push_back(NextVolumeName(names_.back(), newNaming_));
    return names_[index];
}

bool VolumeSet::TryOpen(uint32_t index) {
    const int fd = ::open(Name(index).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Only regular files are accepted; anything else is closed again.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (fds_.size() <= index) {
        // Volumes not yet opened get -1 as a placeholder.
        fds_.resize(index + 1, -1);
        sizes_.resize(index + 1, 0);
    }
    fds_[index] = fd;
    sizes_[index] = static_cast<uint64_t>(st.st_size);
    return true;
}

VolumeSet::Status VolumeSet::Open(uint32_t index) {
    if (IsOpen(index))
        return Status::Ok;
    // The first volume is never asked for.
    if (index == 0)
        return TryOpen(0) ? Status::Ok : Status::Missing;
    // Each positive answer leads to one more attempt with the same name.
    while (!TryOpen(index)) {
        if (!question_)
            return Status::Refused;
        std::string name = Name(index);
        if (question_(name, RAR_VOL_ASK) <= 0)
            return Status::Refused;
    }
    // A refused notice gives Refused even though the volume is open and stays open.
    if (question_ && question_(Name(index), RAR_VOL_NOTIFY) <= 0)
        return Status::Refused;
    return Status::Ok;
}

void VolumeSet::CloseBefore(uint32_t index) {
    // Volumes already closed are skipped, and an index past the set closes them all.
    for (uint32_t i = 0; i < index && i < fds_.size(); ++i) {
        if (fds_[i] >= 0) {
            ::close(fds_[i]);
            fds_[i] = -1;
        }
    }
}

} // namespace rar

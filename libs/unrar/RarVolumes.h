// The volumes of one archive: found beside the first by name, opened when first needed, and asked for
// through the caller's volume callback when missing. A single-file archive is a set of one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rar {

// The name that follows `name` in a set: "x.part01.rar" gives "x.part02.rar" (new naming, also for a
// first volume ending in another extension, such as a self-extracting "x.part1.exe"); "x.rar" gives
// "x.r00", "x.r00" "x.r01", "x.r99" "x.s00" (old naming).
std::string NextVolumeName(const std::string& name, bool newNaming);

// Answers the volume callback's questions: (volume name, mode) -> > 0 go on, <= 0 stop.
using VolumeQuestion = std::function<int(const std::string& name, int mode)>;

class VolumeSet {
public:
    explicit VolumeSet(std::string firstName) { names_.push_back(std::move(firstName)); }
    ~VolumeSet();
    VolumeSet(const VolumeSet&) = delete;
    VolumeSet& operator=(const VolumeSet&) = delete;

    void SetNewNaming(bool newNaming) { newNaming_ = newNaming; }
    void SetQuestion(VolumeQuestion question) { question_ = std::move(question); }

    enum class Status { Ok, Missing, Refused };
    // Opens volume `index` (0 is the first) unless it is open. A later volume that is missing is asked
    // for (mode 0) as long as the answer is "go on" and it is still missing; with no callback, or on
    // "stop", gives Refused. The first volume gives Missing when it cannot be opened. Each volume opened
    // after the first is announced (mode 1), and "stop" then gives Refused too.
    Status Open(uint32_t index);
    bool IsOpen(uint32_t index) const { return index < fds_.size() && fds_[index] >= 0; }
    int Fd(uint32_t index) const { return fds_[index]; }
    uint64_t Size(uint32_t index) const { return sizes_[index]; }
    const std::string& Name(uint32_t index);
    // Closes the volumes before `index`, which the reading has left behind.
    void CloseBefore(uint32_t index);

private:
    bool TryOpen(uint32_t index);

    std::vector<std::string> names_;
    std::vector<int> fds_;
    std::vector<uint64_t> sizes_;
    bool newNaming_ = true;
    VolumeQuestion question_;
};

} // namespace rar

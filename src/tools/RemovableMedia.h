// Formatting and copying removable disks. With the simulated removable drive in use both work on its
// disks end to end; on a real removable medium they run the system's tools (mkfs.vfat, udisksctl)
// only after a question naming the device, and say so plainly when the tool or the device is missing.
// A copy reads the whole source disk into a temporary folder, asks for the target disk, empties it
// and writes the copy to it, labelled as the source.
#pragma once

#include <QString>

#include <optional>

class TMainForm;

namespace tools {

struct TRemovableDisk {
    QString Root;   // the drive's folder (the mount point, or the simulated drive's folder)
    QString Device; // the block device ("/dev/sdb1"); empty for the simulated drive
    bool Simulated = false;
};

// The removable drive the commands work on: the simulated drive when one is in use, else the first
// mounted removable medium.
std::optional<TRemovableDisk> FindRemovableDrive();

void MenuFormatDiskietteClick(TMainForm& Form);
void MenuCopyDyskietteClick(TMainForm& Form);

} // namespace tools

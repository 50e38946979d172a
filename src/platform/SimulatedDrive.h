// A simulated removable drive: a folder that the drive layer treats as a floppy drive, with disks that a
// test (or a tester) can swap while the program waits for "the next disk".
//
// The drive folder holds the files of the disk in the drive and exists only while a disk is inserted
// (with no disk, opening or creating a file in it fails, as on an empty drive). Everything else lives
// in a control folder beside it, `<folder>.sim`, so that wiping the disk never touches it:
//
//   <folder>.sim/inserted        name of the disk in the drive (absent: the drive is empty)
//   <folder>.sim/disks/<name>    files of a disk while it is out of the drive
//   <folder>.sim/disks/<name>.disk  the disk's capacity, label and whether it is formatted
//
// All state is on disk, so a test can swap disks from inside an engine event (OnGetNextDisk, a dialog
// of the UI provider) or from another process, and a later call of the drive layer sees the change.
//
// The drive layer uses the simulated drive named by SetSimulatedDriveFolder, or, when that is empty, by
// the environment variable TOBOLAR_SIMULATED_DRIVE.
#pragma once

#include "Drives.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class SimulatedDrive {
public:
    static constexpr const char* kEnvironmentVariable = "TOBOLAR_SIMULATED_DRIVE";
    static constexpr int64_t kFloppyCapacity = 1457664; // a 3.5" high-density floppy
    static constexpr int64_t kSectorSize = 512;         // also the allocation unit

    // The drive at `folder` (made absolute). Creates nothing.
    explicit SimulatedDrive(const std::string& folder);

    // The drive folder, without a trailing separator, and as a drive root, with one.
    const std::string& Folder() const { return folder_; }
    std::string Root() const;
    // True when `path` (expanded) is the drive folder or inside it.
    bool Contains(const std::string& path) const;

    // --- The disk store (test API) ---

    // Adds a new disk, out of the drive. `name` must be a plain file name. A disk whose label is not
    // `labelWritable` refuses every label, as a memory stick does that the user cannot label. False
    // when the name is invalid or taken, or the store cannot be written.
    bool AddDisk(const std::string& name, int64_t capacity = kFloppyCapacity, const std::string& label = "",
                 bool formatted = true, bool labelWritable = true);
    // Puts disk `name` into the drive, taking out the disk that is in it. True also when it is in the
    // drive already; false when there is no such disk or the drive folder cannot be used.
    bool Insert(const std::string& name);
    // Takes the disk out of the drive. True also when the drive was empty.
    bool Eject();
    // The disk in the drive, if any.
    std::optional<std::string> InsertedDisk() const;
    // Every disk of the store, inserted or not, sorted by name.
    std::vector<std::string> Disks() const;
    // Where the files of disk `name` are now: the drive folder while it is inserted, else its store
    // folder; empty for an unknown disk.
    std::string DiskFolder(const std::string& name) const;

    // --- What the drive layer reports for the disk in the drive ---

    VolumeInfo ReadLabel() const;
    // Sets the label of the inserted formatted disk; false with no disk, an unformatted one or one
    // whose label cannot be written.
    bool WriteLabel(const std::string& label);
    // Capacity and capacity minus what its files take (each rounded up to whole sectors); -1 with no
    // disk or an unformatted one.
    DiskSpace Space() const;
    // Empties the inserted disk, marks it formatted and gives it `label`; false with no disk.
    bool Format(const std::string& label);

private:
    struct DiskMeta {
        int64_t Capacity = kFloppyCapacity;
        std::string Label;
        bool Formatted = true;
        bool LabelWritable = true;
    };
    struct InsertedState {
        std::string Name;
        DiskMeta Meta;
    };
    // The disk in the drive with its facts, when there is one and its folder is in place.
    std::optional<InsertedState> Current() const;
    std::string ControlFolder() const;
    std::string StoreFolder(const std::string& name) const;
    std::string MetaFile(const std::string& name) const;
    std::optional<DiskMeta> LoadMeta(const std::string& name) const;
    bool SaveMeta(const std::string& name, const DiskMeta& meta) const;
    bool SetInserted(const std::optional<std::string>& name) const;

    std::string folder_;
};

// Chooses the simulated drive for the whole process: `folder` names its drive folder; an empty text
// falls back to the environment variable. Safe to call from any thread.
void SetSimulatedDriveFolder(const std::string& folder);

// The simulated drive in use (from SetSimulatedDriveFolder, else TOBOLAR_SIMULATED_DRIVE), if any.
std::optional<SimulatedDrive> ActiveSimulatedDrive();

} // namespace platform

/*
 * Keeps a simulated removable drive entirely in files, so every call rereads the state and nothing
 * is cached beyond the drive folder's path. The drive folder holds the inserted disk's files. A
 * sibling control folder holds the "inserted" record, one store folder per disk that is out, and a
 * key=value metadata file per disk. Insert and Eject move a disk by renaming its whole folder
 * between the store and the drive folder, then rewrite the record. ReadLabel, WriteLabel, Space
 * and Format all go through Current, which needs both a valid record and an existing drive folder.
 * The process-wide drive choice is kept under a mutex and falls back to the environment variable
 * when empty.
 */
#include "SimulatedDrive.h"

#include "PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Guards gSimulatedDriveFolder, which SetSimulatedDriveFolder writes and ActiveSimulatedDrive
// reads from any thread; an empty value means the environment variable decides.
std::mutex gSettingMutex;
std::string gSimulatedDriveFolder;

// Keeps a disk name a single component below the disks folder: "", ".", "..", any separator and
// any newline are refused, so StoreFolder and MetaFile cannot point elsewhere.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find(kPathSeparator) == std::string::npos &&
           name.find('\n') == std::string::npos;
}

// Returns nullopt only when the file cannot be opened; an existing empty file gives an empty
// string.
std::optional<std::string> ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a small state file whole, so that another process never reads half of it.
bool WriteTextFile(const std::string& path, const std::string& text) {
    std::string fresh = path + ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        // The braces close the stream before the rename, so the whole text is in ".new" when it
        // replaces the target in one step.
        if (!(out << text) || !out.flush())
            return false;
    }
    return std::rename(fresh.c_str(), path.c_str()) == 0;
}

// Rounds up to whole sectors, for example 0 -> 0, 1 -> 512, 512 -> 512, 513 -> 1024.
int64_t RoundUpToSector(uintmax_t bytes) {
    auto sector = static_cast<uintmax_t>(SimulatedDrive::kSectorSize);
    return static_cast<int64_t>((bytes + sector - 1) / sector * sector);
}

// What the files of `folder` take on a disk: every file rounded up to whole sectors, every folder one
// sector, links as themselves only.
int64_t UsedBytes(const std::string& folder) {
    int64_t used = 0;
    std::error_code ec;
    // Stops at the first error, so the sum then covers only the entries seen so far.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Uses the link's own status, so a symbolic link counts as one sector and its target is
        // not followed.
        fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        if (fs::is_regular_file(status))
            used += RoundUpToSector(it->file_size(ec));
        else
            used += SimulatedDrive::kSectorSize;
    }
    return used;
}

} // namespace

// Expanding and dropping the trailing separator gives one spelling, for example "/mnt/a/" ->
// "/mnt/a". Contains and ControlFolder ("/mnt/a.sim") rely on it.
SimulatedDrive::SimulatedDrive(const std::string& folder)
    : folder_(ExcludeTrailingSeparator(ExpandFileName(folder))) {}

std::string SimulatedDrive::Root() const {
    return IncludeTrailingSeparator(folder_);
}

bool SimulatedDrive::Contains(const std::string& path) const {
    std::string expanded = ExcludeTrailingSeparator(ExpandFileName(path));
    // Appending "/" to the prefix keeps "/mnt/ab" from counting as inside "/mnt/a".
    return expanded == folder_ || expanded.compare(0, folder_.size() + 1, folder_ + "/") == 0;
}

// A sibling of the drive folder, not a child, so Format's wipe and Insert's rename never touch it.
std::string SimulatedDrive::ControlFolder() const {
    return folder_ + ".sim";
}

std::string SimulatedDrive::StoreFolder(const std::string& name) const {
    return ControlFolder() + "/disks/" + name;
}

std::string SimulatedDrive::MetaFile(const std::string& name) const {
    return StoreFolder(name) + ".disk";
}

// A disk exists exactly when its .disk file can be read. Lines without '=' and unknown keys are
// skipped, missing keys keep the DiskMeta defaults, and a capacity strtoll cannot read becomes 0.
std::optional<SimulatedDrive::DiskMeta> SimulatedDrive::LoadMeta(const std::string& name) const {
    if (!IsPlainName(name))
        return std::nullopt;
    std::optional<std::string> text = ReadTextFile(MetaFile(name));
    if (!text)
        return std::nullopt;
    DiskMeta meta;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "capacity")
            meta.Capacity = std::strtoll(value.c_str(), nullptr, 10);
        else if (key == "formatted")
            meta.Formatted = value == "1";
        else if (key == "label")
            meta.Label = value;
        else if (key == "labelwritable")
            meta.LabelWritable = value == "1";
    }
    return meta;
}

bool SimulatedDrive::SaveMeta(const std::string& name, const DiskMeta& meta) const {
    // LoadMeta reads the label up to the end of its line, so newlines become spaces: "A\nB" is
    // saved as "A B".
    std::string label = meta.Label;
    std::replace(label.begin(), label.end(), '\n', ' ');
    return WriteTextFile(MetaFile(name), "capacity=" + std::to_string(meta.Capacity) + "\nformatted=" +
                                             (meta.Formatted ? "1" : "0") + "\nlabel=" + label +
                                             "\nlabelwritable=" + (meta.LabelWritable ? "1" : "0") + "\n");
}

// Clearing removes the record; a record that is already gone still counts as success.
bool SimulatedDrive::SetInserted(const std::optional<std::string>& name) const {
    std::string file = ControlFolder() + "/inserted";
    if (name)
        return WriteTextFile(file, *name);
    return unlink(file.c_str()) == 0 || errno == ENOENT;
}

bool SimulatedDrive::AddDisk(const std::string& name, int64_t capacity, const std::string& label,
                             bool formatted, bool labelWritable) {
    // A successful LoadMeta means the name is taken. ForceDirectories creates the control and
    // disks folders as needed.
    if (!IsPlainName(name) || capacity < 0 || LoadMeta(name) || !ForceDirectories(ControlFolder() + "/disks"))
        return false;
    std::error_code ec;
    // create_directory fails on an existing folder, so a leftover store folder without metadata
    // also blocks the name.
    if (!fs::create_directory(StoreFolder(name), ec))
        return false;
    // Metadata is written last; only its presence makes the disk known to LoadMeta, Disks and
    // Insert.
    return SaveMeta(name, {capacity, label, formatted, labelWritable});
}

bool SimulatedDrive::Insert(const std::string& name) {
    if (!LoadMeta(name))
        return false;
    std::optional<std::string> current = InsertedDisk();
    // Reinserting the disk already in the drive changes nothing.
    if (current == name)
        return true;
    if (current && !Eject())
        return false;
    // An empty drive has no folder; one left behind (made by a program writing to the empty drive) is
    // removed when it is empty, and refuses the disk otherwise.
    if (rmdir(folder_.c_str()) != 0 && errno != ENOENT)
        return false;
    // The drive folder's parent is created first. The rename then moves all of the disk's files at
    // once, and the record is written only after it succeeds.
    if (!ForceDirectories(ExtractFileDir(folder_)) ||
        std::rename(StoreFolder(name).c_str(), folder_.c_str()) != 0)
        return false;
    return SetInserted(name);
}

bool SimulatedDrive::Eject() {
    std::optional<std::string> current = InsertedDisk();
    if (!current)
        return true;
    // Moves the drive folder back to the disk's store folder, so the drive folder no longer exists
    // afterwards.
    if (std::rename(folder_.c_str(), StoreFolder(*current).c_str()) != 0) {
        // The drive folder was removed from outside: the disk comes out empty.
        std::error_code ec;
        if (errno != ENOENT || !fs::create_directory(StoreFolder(*current), ec))
            return false;
    }
    return SetInserted(std::nullopt);
}

// A record naming a disk without metadata reads as an empty drive.
std::optional<std::string> SimulatedDrive::InsertedDisk() const {
    std::optional<std::string> name = ReadTextFile(ControlFolder() + "/inserted");
    if (!name || !LoadMeta(*name))
        return std::nullopt;
    return name;
}

std::vector<std::string> SimulatedDrive::Disks() const {
    std::vector<std::string> names;
    std::error_code ec;
    // Names come from the .disk metadata files, so a store folder without one is not listed.
    for (fs::directory_iterator it(ControlFolder() + "/disks", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".disk" && it->is_regular_file(ec))
            names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string SimulatedDrive::DiskFolder(const std::string& name) const {
    if (!LoadMeta(name))
        return {};
    // Compares against the record, so the same name maps to the drive folder only while inserted.
    return InsertedDisk() == name ? folder_ : StoreFolder(name);
}

// An inserted disk whose drive folder has vanished reports as no disk here, although InsertedDisk
// still names it.
std::optional<SimulatedDrive::InsertedState> SimulatedDrive::Current() const {
    std::optional<std::string> name = InsertedDisk();
    if (!name || !DirExists(folder_))
        return std::nullopt;
    std::optional<DiskMeta> meta = LoadMeta(*name);
    if (!meta)
        return std::nullopt;
    return InsertedState{*name, *meta};
}

// No disk gives NoDisk, an unformatted disk gives Unformatted with no label, and otherwise Ready
// with the stored label.
VolumeInfo SimulatedDrive::ReadLabel() const {
    std::optional<InsertedState> current = Current();
    if (!current)
        return {VolumeState::NoDisk, {}};
    if (!current->Meta.Formatted)
        return {VolumeState::Unformatted, {}};
    return {VolumeState::Ready, current->Meta.Label};
}

bool SimulatedDrive::WriteLabel(const std::string& label) {
    std::optional<InsertedState> current = Current();
    if (!current || !current->Meta.Formatted || !current->Meta.LabelWritable)
        return false;
    current->Meta.Label = label;
    // Only the label changes; the other facts are written back as loaded.
    return SaveMeta(current->Name, current->Meta);
}

DiskSpace SimulatedDrive::Space() const {
    std::optional<InsertedState> current = Current();
    if (!current || !current->Meta.Formatted)
        return {};
    int64_t capacity = current->Meta.Capacity;
    // Free space is clamped at 0 when files exceed capacity, for example capacity 1457664 and
    // 1500000 used gives 0.
    return {std::max<int64_t>(0, capacity - UsedBytes(folder_)), capacity};
}

// Works on unformatted disks too, since Current does not check Formatted. Each top-level entry is
// removed, but the drive folder itself stays.
bool SimulatedDrive::Format(const std::string& label) {
    std::optional<InsertedState> current = Current();
    if (!current)
        return false;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        if (removeError)
            return false;
    }
    // On any removal or listing error the metadata is left unchanged, so the disk keeps its old
    // label and formatted flag.
    if (ec)
        return false;
    current->Meta.Formatted = true;
    current->Meta.Label = label;
    return SaveMeta(current->Name, current->Meta);
}

void SetSimulatedDriveFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gSettingMutex);
    gSimulatedDriveFolder = folder;
}

// The setting is copied under the lock; getenv and construction run outside it.
std::optional<SimulatedDrive> ActiveSimulatedDrive() {
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(gSettingMutex);
        folder = gSimulatedDriveFolder;
    }
    if (folder.empty()) {
        const char* variable = std::getenv(SimulatedDrive::kEnvironmentVariable);
        folder = variable != nullptr ? variable : "";
    }
    if (folder.empty())
        return std::nullopt;
    // A new SimulatedDrive is built on each call and creates no files.
    return SimulatedDrive(folder);
}

} // namespace platform

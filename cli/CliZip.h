// What pack, extract and test share: an engine component set up for the command line (unattended, the
// libraries from the tool's own folder, the run's language, every message on standard error after the
// archive's name, a skipped entry with its reason in words), the record of whether anything failed,
// and password input. A password never comes from the command line: it is read from
// a file named with --password-file, or asked on the terminal without echo.
#pragma once

#include "kvZipMstr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A warning about the archive's structure (a stub in front, bytes behind, an end record whose count
// disagrees with the directory, volumes numbered in their names for want of disk labels): reported,
// but the run is a success when the entries are sound.
bool IsStructureWarning(int code);

// Options shared by the commands: "--password-file FILE" anywhere before the operands.
struct CliPasswordOption {
    std::optional<std::string> file;
};

class CliZip {
public:
    CliZip();
    ~CliZip();

    TkvZipMaster& Zip() { return zip_; }
    // Names the archive (which reads its directory); every message of the run begins with this name.
    void SetZipFileName(const std::string& archive);
    // A message with an error code was reported, or Fail was called.
    bool Failed() const { return failed_; }
    // Prints `text` on standard error and marks the run as failed.
    void Fail(const std::string& text);
    // The answer to the engine's report about a volume it is to write (OnStatusDisk): a volume that
    // is there already is never overwritten, and a disk without room for one is not asked to be
    // changed (the tool never asks for a disk it has at hand): the run stops naming the volume and
    // why. The engine would then report the user's cancel, which nobody pressed: that message is not
    // shown.
    void RefuseVolume(const std::string& volume, TZipDiskStatus status, TZipDiskAction& action);
    // Whether RefuseVolume stopped the run.
    bool VolumeRefused() const { return volumeRefused_; }
    // ExtractFiles, unless reading the directory (setting ZipFileName) has failed already; then the
    // hint about the password when an entry was skipped for want of one.
    int Extract();
    // The entries the decompressor skipped in this run.
    int Skipped() const { return skipped_; }
    // Of those, the entries the password (or its absence) did not open.
    int SkippedForPassword() const { return skippedForPassword_; }
    // 0 when the operation's result and every message say success, else 1.
    int ExitCode(int result) const { return result == 0 && !failed_ ? 0 : 1; }

    // For extract and test: the password from the option's file, if one is named (false after a
    // message when it cannot be read); and the libraries' password questions answered from the
    // terminal when there is one, else declined (the entry is then reported as skipped).
    bool UsePassword(const CliPasswordOption& option);

private:
    // Prints `text` on standard error after the archive's name.
    void Report(const std::string& text);
    void FlushHeldNote();

    TkvZipMaster zip_;
    std::string archive_;
    // The library's note about an entry ("NAME: why"), held until it is clear whether the entry's skip,
    // which says the same in words, follows.
    std::string heldNote_;
    int skipped_ = 0;
    int skippedForPassword_ = 0;
    bool passwordMissing_ = false;
    bool failed_ = false;
    bool volumeRefused_ = false;
};

// Takes "--password-file FILE" out of `args`; false (after a message) when FILE is missing.
bool TakePasswordFileOption(std::vector<std::string>& args, CliPasswordOption& option);

// Takes "--oem-code-page N" out of `args` into `codePage`, which keeps its value without the option:
// the OEM code page (852, 437, ...) that names and comments of DOS hosts are read in. False (after a
// message) when N is no code page number the system knows.
bool TakeOemCodePageOption(std::vector<std::string>& args, uint16_t& codePage);

// The first line of `file` without its line end; nullopt after a message when it cannot be read or
// is too long for a password.
std::optional<std::string> ReadPasswordFile(const std::string& file);

// True when the libraries can take `password` whole (at most 80 characters); false after a message.
// A password is never cut: cut, it would open the archive for nobody.
bool PasswordFits(const std::string& password);

// Asks for a password on the terminal without echo; nullopt when there is no terminal or the
// password is too long.
std::optional<std::string> PromptPassword(const std::string& prompt);

// The password question about the entry or archive `name` (PromptPassword).
std::optional<std::string> AskPasswordFor(const std::string& name);

// The disk prompt of a set on removable media (OnGetNextDisk): asked on the terminal, where the user
// changes the disk and presses Enter or types q to stop. Volumes at hand are never asked for; without a
// terminal nobody can change the disk, so the run stops, naming the disk it misses.
void AskForDiskOnTerminal(TObject* sender, int seqNo, int total, const std::string& drive, bool& abort);

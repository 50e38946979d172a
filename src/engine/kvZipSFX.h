// TCustomKvZipSFX: the self-extractor component owned by the engine. It keeps the settings written
// into a self-extracting program's header (dialog caption, command line, default extraction folder,
// start-up message with its message-box style, option word, overwrite mode, icon, stub path) and
// converts between archives and programs:
//
//   archive -> program: the stub, the settings header (in the detached layout a name record) and the
//                       archive with every offset rewritten to count from the start of the program;
//   program -> archive: the archive found in the program, with offsets counting from 0 again, and
//                       the program's settings read back into this component.
//
// A program is written under a temporary name beside the target and renamed into place only when it
// is complete, so a failed conversion leaves an existing target untouched; the replaced target goes
// to the trash. Programs are made executable (0777 less the umask).
//
// The stub is a file: SFXPath, else "KVSFX" + language + ".BIN" found beside the program, in the
// current folder or along $PATH. Failures raise EZipMaster with the engine's message ids.
#pragma once

#include "kvZipStructs.h"
#include "kvZipTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Bits of the option word.
constexpr uint16_t sfxAskCmdLine = 0x0001;
constexpr uint16_t sfxAskFiles = 0x0002;
constexpr uint16_t sfxHideOverWriteBox = 0x0004;
constexpr uint16_t sfxAutoRun = 0x0008;
constexpr uint16_t sfxNoSuccessMsg = 0x0010;

// Overwrite modes as stored.
constexpr uint8_t sfxOverwriteAlways = 0;
constexpr uint8_t sfxOverwriteNever = 1;
constexpr uint8_t sfxOverwriteAsk = 2;

class TCustomKvZipSFX;

// A read-only archive source for the copier: a file (read from any position), or an empty archive in
// memory, whose whole content is one 22-byte end record with everything but the signature 0.
class TZipArchiveStream {
public:
    // The empty archive in memory.
    TZipArchiveStream();
    // Bound to a file; raises GE_NoZipSpecified when it cannot be opened.
    explicit TZipArchiveStream(const std::string& fileName);
    ~TZipArchiveStream();
    TZipArchiveStream(const TZipArchiveStream&) = delete;
    TZipArchiveStream& operator=(const TZipArchiveStream&) = delete;

    bool InMemory() const { return FFd < 0; }
    const std::string& FileName() const { return FFileName; }
    uint64_t Size() const { return FSize; }
    uint64_t Position() const { return FPosition; }
    // Positions are clamped to 0 .. Size().
    void Seek(uint64_t position);
    // Reads up to `length` bytes from the position; returns the count.
    size_t Read(void* buffer, size_t length);
    // Reads exactly `length` bytes or raises EZipMaster(errorId).
    void ReadExact(void* buffer, size_t length, int errorId);

    // The archive's directory, read once through the reader every operation shares; raises
    // DS_EOCBadRead when there is no end record, the error of the damaged piece for a damaged
    // directory, and LI_CountRefused or LI_TooManyEntries for a count the copy cannot carry on. Only
    // for a file.
    const ziplib::ArchiveDirectory& Directory();
    // The end record of Directory(), or the empty archive's in memory.
    const ZipEndOfCentral& EndRecord() const { return FEndRecord; }
    // Where the ZIP data starts: the smallest local header offset of the entries, corrected for data
    // placed in front of an archive whose offsets were not rewritten.
    uint64_t FindZipStart();

private:
    size_t ReadFile(char* out, size_t length);
    // Serves a small read from the read-ahead window, refilling it at the position when needed.
    size_t ReadThroughWindow(char* out, size_t length);

    int FFd = -1;
    std::string FFileName;
    uint64_t FSize = 0;
    uint64_t FPosition = 0;
    ZipEndOfCentral FEndRecord{};
    std::unique_ptr<ziplib::ArchiveDirectory> FDirectory;
    // Headers are read a few dozen bytes at a time; they come from this copy of the file around them.
    std::string FWindow;
    uint64_t FWindowStart = 0;
};

// The stub program in memory, found as the component's settings say (SFXPath becomes the file used).
class TSFXBinStream {
public:
    // Raises SF_NoStub when no stub can be found.
    explicit TSFXBinStream(TCustomKvZipSFX& sfx);
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
};

// The settings header: built from the component's settings, or read back from a program.
class TSFXHeaderStream {
public:
    // Builds the header (with its trailer) of `sfx`'s settings. Each text is stored in Windows-1250
    // when every character has a form there, else in UTF-8 (platform::ToAnsiOrUtf8); a stored text
    // longer than 255 bytes (255 characters of any Polish text) raises SF_MsgTooLong, SF_DefPathTooLong,
    // SF_DlgTitleTooLong, SF_CmdLineTooLong or SF_FBkPathTooLong, checked in that order.
    explicit TSFXHeaderStream(const TCustomKvZipSFX& sfx);
    const std::string& Bytes() const { return FBytes; }

    // The readers decode each text as the directory reader decodes comments: valid UTF-8 stays (as
    // earlier builds stored every text), any other text is Windows-1250.
    // Reads the header that ends at `zipStart` (stepping over a name record) into `sfx`; false when
    // there is none. A header cut short raises CZ_BrowseError. The stream position is restored.
    static bool ReadHeader(TZipArchiveStream& program, uint64_t zipStart, TCustomKvZipSFX& sfx);
    // Reads an old "MPU"/"MPV" header from the 1032 bytes before `zipStart`; false when there is none.
    static bool ReadOldHeader(TZipArchiveStream& program, uint64_t zipStart, TCustomKvZipSFX& sfx);

private:
    std::string FBytes;
};

class TCustomKvZipSFX : public TObject {
public:
    explicit TCustomKvZipSFX(TObject* owner);

    TObject* Owner() const { return FOwner; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& text) { FCaption = text; }
    const std::string& CommandLine() const { return FCommandLine; }
    void SetCommandLine(const std::string& text) { FCommandLine = text; }
    const std::string& DefaultDir() const { return FDefaultDir; }
    void SetDefaultDir(const std::string& text) { FDefaultDir = text; }
    // The start-up message, without a style prefix, and its message-box style (0, 0x41 or 0x24).
    const std::string& Message() const { return FMessage; }
    void SetMessage(const std::string& text) { FMessage = text; }
    int32_t MessageStyle() const { return FMessageStyle; }
    void SetMessageStyle(int32_t style) { FMessageStyle = style; }
    const std::string& Path() const { return FPath; }
    void SetPath(const std::string& path) { FPath = path; }
    // The icon as the bytes of an icon file; empty for none.
    const std::vector<uint8_t>& Icon() const { return FIcon; }
    void SetIcon(const std::vector<uint8_t>& icon) { FIcon = icon; }
    uint16_t Options() const { return FOptions; }
    void SetOptions(uint16_t options) { FOptions = options; }
    uint8_t OverWriteMode() const { return FOverWriteMode; }
    void SetOverWriteMode(uint8_t mode) { FOverWriteMode = mode; }
    // Language code of the stub's default name.
    const std::string& Language() const { return FLanguage; }
    // The extraction path used when the default folder is empty; only filled from a header read back.
    const std::string& FallbackPath() const { return FFallbackPath; }
    void SetFallbackPath(const std::string& text) { FFallbackPath = text; }

    // ---- Conversion

    const std::string& SourceFile() const { return FSourceFile; }
    void SetSourceFile(const std::string& name) { FSourceFile = name; }
    const std::string& TargetFile() const { return FTargetFile; }
    void SetTargetFile(const std::string& name) { FTargetFile = name; }
    // An existing target goes to the trash (true, the default) or is deleted for good.
    bool EraseToRecycle() const { return FEraseToRecycle; }
    void SetEraseToRecycle(bool value) { FEraseToRecycle = value; }

    // Converts SourceFile to TargetFile, the direction decided by their extensions (".zip" to ".exe" or
    // ".exe" to ".zip"); raises EZipMaster.
    void Convert();
    // Writes the program `exeName` holding an empty archive (the first step of adding to a new .exe).
    void CreateEmptySFX(const std::string& exeName);

private:
    void WriteSFX(bool empty);
    void ReadSFX();
    void ReplaceIcon(const std::string& target);

    TObject* FOwner;
    std::string FCaption;
    std::string FCommandLine;
    std::string FDefaultDir;
    std::string FMessage;
    int32_t FMessageStyle = 0;
    std::string FLanguage = "PL";
    std::string FPath = "KVSFX" + FLanguage + ".BIN";
    std::vector<uint8_t> FIcon;
    uint16_t FOptions = 0;
    uint8_t FOverWriteMode = sfxOverwriteAsk;
    std::string FFallbackPath;
    std::string FSourceFile;
    std::string FTargetFile;
    bool FEraseToRecycle = true;
};

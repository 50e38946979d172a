// TCustomKvZipSFX: the self-extractor component owned by the engine. It keeps the settings written
// into a self-extracting program's header: dialog caption, command line, default extraction folder,
// start-up message with its message-box style, the stub's path, the icon, the option word and the
// overwrite mode. The engine's SFX... properties read and write these.
#pragma once

#include "kvZipTypes.h"

#include <cstdint>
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

private:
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
};

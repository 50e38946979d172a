// EZipMaster: the engine's exception. Every failure inside the engine travels as one of these,
// carrying the message id of its text; the public operations catch it and report it
// (TkvZipBase::ShowExceptionError) instead of letting it reach the caller.
//
// When an id has no text anywhere, the exception still gets a text that names the id, so a missing
// text never hides a failure.
#pragma once

#include "kvZipStrs.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class EZipMaster : public std::exception {
public:
    // From a ready text; MessageId 0.
    EZipMaster(std::string text, bool showInDialog);
    // From the looked-up text of `id`.
    explicit EZipMaster(int id, bool showInDialog = true);
    // Guards against an id with an argument of another type silently becoming a bool: use Fmt, Disk
    // or Drive for those.
    template <typename T> EZipMaster(int id, T) = delete;

    // From `id` and format arguments (numbers and texts); ShowInDialog true.
    template <typename... Args> static EZipMaster Fmt(int id, const Args&... args) {
        return FromArgs(id, std::vector<FmtArg>{ToFmtArg(args)...});
    }
    // From `id` formatted with a disk number; ShowInDialog true.
    static EZipMaster Disk(int id, int8_t disk);
    // From `id` formatted with a drive or path; ShowInDialog true.
    static EZipMaster Drive(int id, const std::string& drive);

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }
    void SetMessage(const std::string& text) { message_ = text; }
    int MessageId() const { return messageId_; }
    bool ShowInDialog() const { return showInDialog_; }
    void SetShowInDialog(bool show) { showInDialog_ = show; }

    // The remark appended to the text of an id that has none.
    static const char* const kResourceRemark;

private:
    EZipMaster() = default;
    static EZipMaster FromArgs(int id, const std::vector<FmtArg>& args);

    std::string message_;
    int messageId_ = 0;
    bool showInDialog_ = true;
};

// What the engine needs from a user interface, supplied by the program. The engine has no user
// interface of its own: without a provider (tests, the command-line tool) dialogs count as not shown,
// the cursor is left alone and no window messages are pumped.
#pragma once

#include "kvZipTypes.h"

#include <string>

class TZipUiProvider {
public:
    virtual ~TZipUiProvider() = default;
    // Shows the engine's modal dialog for `context` (kind << 16 | number) with the buttons of `btns`.
    // For the password kind `msg` returns the text typed when the result is mrOk. Returns the modal
    // result, or 0 when no dialog could be shown.
    virtual int ShowZipDialog(const std::string& title, std::string& msg, TMsgDlgButtons btns,
                              int context) = 0;
    // The title used for a dialog whose title is empty.
    virtual std::string ApplicationTitle() = 0;
    // The screen cursor, as an opaque number, and setting it; crHourGlass is the wait cursor.
    virtual int ScreenCursor() = 0;
    virtual void SetScreenCursor(int cursor) = 0;
    // Lets pending window messages run (repaints, the Cancel button).
    virtual void ProcessMessages() = 0;
};

constexpr int crDefault = 0;
constexpr int crHourGlass = -11;

// The process-wide provider; null until the program installs one.
TZipUiProvider* ZipUiProvider();
void SetZipUiProvider(TZipUiProvider* provider);

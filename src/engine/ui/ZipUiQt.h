// The engine's user interface in Qt: its dialog, the wait cursor and the message pump. The program
// installs one instance with SetZipUiProvider before it creates its windows. Dialogs and the cursor
// are handled on the GUI thread whichever thread the engine calls from.
#pragma once

#include "kvZipUi.h"

class TZipUiQt : public TZipUiProvider {
public:
    ~TZipUiQt() override;

    int ShowZipDialog(const std::string& title, std::string& msg, TMsgDlgButtons btns, int context) override;
    std::string ApplicationTitle() override;
    int ScreenCursor() override;
    void SetScreenCursor(int cursor) override;
    void ProcessMessages() override;

private:
    void ApplyScreenCursor(int cursor);

    // The engine's cursor is one value, not a stack: it owns at most one override cursor level, so
    // restoring it never removes an override cursor someone else set.
    bool ownsOverrideCursor_ = false;
    int cursor_ = crDefault;
};

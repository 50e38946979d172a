// The new-folder window: a name, OK and Cancel. OK creates the folder in the folder the file list
// shows and refreshes the list; the window is made for one showing by its command.
#pragma once

#include "commands/SmallDialog.h"

class QLabel;
class QLineEdit;
class TLsFilelistView28;

class TNewFolderFrm : public TSmallDialog {
    Q_OBJECT
public:
    // `list` is the file list whose folder receives the new folder.
    explicit TNewFolderFrm(TLsFilelistView28* list, QWidget* parent = nullptr);

    static constexpr int DesignWidth = 301;
    static constexpr int DesignHeight = 91;

    QLabel* LabNewFolder = nullptr;
    QLineEdit* EditFolder = nullptr;

public slots:
    // Creates the folder named in EditFolder (relative to the list's folder, one level), clears the
    // edit, refreshes the list and closes. A name that cannot be created is reported and the window
    // stays open for another.
    void BtnOkClick() override;

private:
    TLsFilelistView28* FList;
};

namespace tools {

// The command: shows a new-folder window for the main window's file list modally and frees it.
void MenuNewFolderClick(QWidget* owner, TLsFilelistView28* list);

} // namespace tools

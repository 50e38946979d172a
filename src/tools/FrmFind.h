// The find window: files and folders whose names match one or more masks ("*.zip;*.rar"), in a
// folder and, when asked, its subfolders. The search can be stopped; a found item opens in the file
// list with a double click.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TLsFilelistView28;

class TFindFrm : public QWidget {
    Q_OBJECT
public:
    explicit TFindFrm(TLsFilelistView28* list, QWidget* parent = nullptr);

    QLineEdit* EditMask = nullptr;
    QLineEdit* EditFolder = nullptr;
    QCheckBox* CheckSubfolders = nullptr;
    QPushButton* BtnFind = nullptr;
    QPushButton* BtnStop = nullptr;
    QListWidget* Results = nullptr;
    QLabel* LabStatus = nullptr;

    // Searches EditFolder for names matching EditMask; returns when done or stopped.
    void Find();
    // Shows the found item of `row` in the file list, selected.
    void ShowFound(int row);

    // The masks of a mask text, separated by ";" (blanks around each are dropped); "*" when there is
    // none. Matching ignores case.
    static QStringList Masks(const QString& text);

private:
    TLsFilelistView28* FList;
    bool FStop = false;
};

namespace tools {

// The command: the find window over the list's folder (one window, brought forward when open).
TFindFrm* ShowFind(QWidget* owner, TLsFilelistView28* list);

} // namespace tools

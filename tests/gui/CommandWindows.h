// What the tests of the archive commands share: the windows the commands use, created as the program
// creates them at start and shown, and the user's steps in them (answering the confirmation,
// choosing an item of the file list by a click or with the keyboard).
#pragma once

#include "app/FrmMain.h"
#include "commands/FrmArcNameDlg.h"
#include "commands/FrmOkDlg.h"
#include "commands/FrmProgress.h"
#include "explorer/LsFilelistView28.h"
#include "options/FrmOption.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// The main window (with its settings in a folder of its own), the options, archive-name, confirmation
// and progress windows; freed in the reverse order.
class CommandWindows {
public:
    // False when the settings folder cannot be made or the main window does not come on screen (the
    // list selects what is clicked only while it is on screen).
    bool Open() {
        if (!config_.isValid())
            return false;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
        mainForm = new TMainForm;
        opcjeFrm = new TOpcjeFrm;
        arcNameFrm = new TArcNameFrm;
        okFrm = new TOkFrm;
        progressFrm = new TProgressFrm;
        mainForm->show();
        return QTest::qWaitForWindowExposed(mainForm);
    }
    ~CommandWindows() {
        delete progressFrm;
        delete okFrm;
        delete arcNameFrm;
        delete opcjeFrm;
        delete mainForm;
    }

    TMainForm* mainForm = nullptr;
    TOpcjeFrm* opcjeFrm = nullptr;
    TArcNameFrm* arcNameFrm = nullptr;
    TOkFrm* okFrm = nullptr;
    TProgressFrm* progressFrm = nullptr;

private:
    QTemporaryDir config_;
};

inline void ClickYes(QWidget*) {
    QTest::mouseClick(OkFrm->BtnOk, Qt::LeftButton);
}

inline void ClickNo(QWidget*) {
    QTest::mouseClick(OkFrm->BtnCancel, Qt::LeftButton);
}

// A click on the item of `path` in the main window's file list, as the user selects it; false when the
// list does not show it or the click did not select it.
inline bool SelectInFileList(TMainForm& form, const QString& path) {
    TLsFilelistView28* list = form.LsFilelistView28;
    list->SetDirectory(QFileInfo(path).path());
    list->UpdateFileList();
    int row = 0;
    while (row < list->ItemCount() && list->Item(row).Path != path)
        ++row;
    if (row >= list->ItemCount())
        return false;
    QAbstractItemView* view = list->CurrentView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
    return list->SelectedItem() == path;
}

// The item of `path` chosen with the keyboard only, as a user without a mouse does: the
// window and the list take the focus, Home, then Down until the item is selected; false when the keys
// do not reach it.
inline bool ChooseInFileListByKeyboard(TMainForm& form, const QString& path) {
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        return false;
    TLsFilelistView28* list = form.LsFilelistView28;
    QAbstractItemView* view = list->CurrentView();
    view->setFocus();
    if (!QTest::qWaitFor([view] { return view->hasFocus(); }))
        return false;
    QTest::keyClick(view, Qt::Key_Home);
    for (int step = 0; step < list->ItemCount(); ++step) {
        const int row = list->Selected();
        if (row >= 0 && list->Item(row).Path == path)
            return true;
        QTest::keyClick(view, Qt::Key_Down);
    }
    return false;
}

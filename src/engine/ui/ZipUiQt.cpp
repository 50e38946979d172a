/*
 * Implements the engine's user-interface provider on Qt: dialogs through TZipDialogBox, the wait
 * cursor through the application's override cursor, and the message pump through processEvents.
 * Work on widgets is handed to the GUI thread, and the calling thread waits until it is done. With
 * only a QCoreApplication (no widgets), ShowZipDialog returns mrNone and cursor changes are
 * ignored.
 */
#include "ZipUiQt.h"

#include "DialogOwner.h"
#include "kvZipDlg.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

#include <functional>

namespace {

bool HaveWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool OnGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Widgets live on the GUI thread only: an engine running on another thread has its dialog shown
// there while it waits for the answer.
void RunOnGuiThread(const std::function<void()>& work) {
    if (OnGuiThread())
        work();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

Qt::CursorShape ShapeOf(int cursor) {
    // Any cursor other than crHourGlass, crDefault included, maps to the arrow.
    return cursor == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor;
}

} // namespace

TZipUiQt::~TZipUiQt() {
    // Removes only the one override level this object set.
    if (ownsOverrideCursor_ && QApplication::instance())
        QApplication::restoreOverrideCursor();
}

int TZipUiQt::ShowZipDialog(const std::string& title, std::string& msg, TMsgDlgButtons btns, int context) {
    if (!HaveWidgets())
        return mrNone;
    int result = mrNone;
    RunOnGuiThread([&] {
        TZipDialogBox dialog(QString::fromStdString(title), QString::fromStdString(msg), btns, context,
                             DialogOwner());
        KeepAboveOwner(&dialog);
        result = dialog.ShowModal();
        // For a password dialog, msg carries back the typed text on OK and becomes empty on any
        // other answer. Other kinds leave msg as it came in.
        if (dialog.Kind() == zdkPassword)
            msg = result == mrOk ? dialog.EditText().toStdString() : std::string();
    });
    return result;
}

std::string TZipUiQt::ApplicationTitle() {
    return QCoreApplication::applicationName().toStdString();
}

int TZipUiQt::ScreenCursor() {
    return cursor_;
}

void TZipUiQt::SetScreenCursor(int cursor) {
    if (!HaveWidgets())
        return;
    RunOnGuiThread([this, cursor] { ApplyScreenCursor(cursor); });
}

void TZipUiQt::ApplyScreenCursor(int cursor) {
    if (cursor == crDefault) {
        if (ownsOverrideCursor_)
            QApplication::restoreOverrideCursor();
        ownsOverrideCursor_ = false;
    } else if (ownsOverrideCursor_) {
        QApplication::changeOverrideCursor(QCursor(ShapeOf(cursor)));
    } else {
        QApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
        ownsOverrideCursor_ = true;
    }
    // Only set here, so when there are no widgets ScreenCursor keeps reporting the previous value.
    cursor_ = cursor;
}

// Only the GUI thread has window messages to run; another thread's call has nothing to do.
void TZipUiQt::ProcessMessages() {
    if (QCoreApplication::instance() && OnGuiThread())
        QCoreApplication::processEvents();
}

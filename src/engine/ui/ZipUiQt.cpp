#include "ZipUiQt.h"

#include "kvZipDlg.h"

#include <QApplication>
#include <QCursor>

namespace {

Qt::CursorShape ShapeOf(int cursor) {
    return cursor == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor;
}

} // namespace

TZipUiQt::~TZipUiQt() {
    if (ownsOverrideCursor_ && QApplication::instance())
        QApplication::restoreOverrideCursor();
}

int TZipUiQt::ShowZipDialog(const std::string& title, std::string& msg, TMsgDlgButtons btns, int context) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return mrNone;
    TZipDialogBox dialog(QString::fromStdString(title), QString::fromStdString(msg), btns, context,
                         QApplication::activeWindow());
    const int result = dialog.ShowModal();
    if (dialog.Kind() == zdkPassword)
        msg = result == mrOk ? dialog.EditText().toStdString() : std::string();
    return result;
}

std::string TZipUiQt::ApplicationTitle() {
    return QCoreApplication::applicationName().toStdString();
}

int TZipUiQt::ScreenCursor() {
    return cursor_;
}

void TZipUiQt::SetScreenCursor(int cursor) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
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
    cursor_ = cursor;
}

void TZipUiQt::ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

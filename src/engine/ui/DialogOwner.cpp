#include "DialogOwner.h"

#include <QApplication>
#include <QWidget>

namespace {

bool StaysOnTop(const QWidget* window) {
    return window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

bool ShownOnTop(const QWidget* window) {
    return StaysOnTop(window) && window->isVisible() && !window->isMinimized() &&
           window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
}

} // namespace

QWidget* DialogOwner(QWidget* preferred) {
    QWidget* active = QApplication::activeWindow();
    if (ShownOnTop(active))
        return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (ShownOnTop(window))
            return window;
    }
    return preferred ? preferred : active;
}

void KeepAboveOwner(QWidget* dialog) {
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (StaysOnTop(owner))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
}

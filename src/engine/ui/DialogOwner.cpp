/*
 * Chooses the window that owns the engine's message boxes and keeps a dialog above an owner that
 * stays on top. While a TWindowsOnTop lives, its application-wide event filter sees every Show
 * event, gives each shown top-level window the stay-on-top hint, and raises and activates that
 * window once control returns to the event loop.
 */
#include "DialogOwner.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

bool StaysOnTop(const QWidget* window) {
    return window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Hidden or minimised windows, popups and tooltips are not counted, even when they carry the hint.
bool ShownOnTop(const QWidget* window) {
    return StaysOnTop(window) && window->isVisible() && !window->isMinimized() &&
           window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
}

} // namespace

QWidget* DialogOwner(QWidget* preferred) {
    QWidget* active = QApplication::activeWindow();
    if (ShownOnTop(active))
        return active;
    // Reached only when the active window is not shown on top; the first such window in
    // topLevelWidgets order wins.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (ShownOnTop(window))
            return window;
    }
    return preferred ? preferred : active;
}

TWindowsOnTop::TWindowsOnTop() {
    qApp->installEventFilter(this);
}

TWindowsOnTop::~TWindowsOnTop() {
    qApp->removeEventFilter(this);
}

// A window is shown before it is mapped: the hint on its native window reaches the window manager with
// the map. Raising and activating wait until it is on the screen.
bool TWindowsOnTop::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = event->type() == QEvent::Show ? qobject_cast<QWidget*>(watched) : nullptr;
    if (!widget || !widget->isWindow() || !widget->windowHandle() || widget->windowType() == Qt::Popup ||
        widget->windowType() == Qt::ToolTip)
        return false;
    QWindow* window = widget->windowHandle();
    window->setFlags(window->flags() | Qt::WindowStaysOnTopHint);
    // The zero-delay timer has the widget as its context, so the call is dropped if the widget is
    // destroyed first.
    QTimer::singleShot(0, widget, [widget] {
        widget->raise();
        widget->activateWindow();
    });
    // The event is never consumed, so the window's own Show handling still runs.
    return false;
}

void KeepAboveOwner(QWidget* dialog) {
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (StaysOnTop(owner))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
}

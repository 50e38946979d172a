/*
 * Finds the desktop panel's rectangle as the largest strip of the primary screen that its
 * available geometry leaves out.
 */
#include "Task.h"

#include <QGuiApplication>
#include <QScreen>

#include <array>

TTask::TTask(QObject* owner) : QObject(owner) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        FRect = PanelRect(screen->geometry(), screen->availableGeometry());
}

QRect TTask::PanelRect(const QRect& screen, const QRect& available) {
    // Each strip lies above, below, left or right of the available area. A side without a panel
    // gives an inverted rectangle, such as top 0 and bottom -1, which isValid rejects.
    const std::array<QRect, 4> strips = {
        QRect(QPoint(screen.left(), screen.top()), QPoint(screen.right(), available.top() - 1)),
        QRect(QPoint(screen.left(), available.bottom() + 1), QPoint(screen.right(), screen.bottom())),
        QRect(QPoint(screen.left(), screen.top()), QPoint(available.left() - 1, screen.bottom())),
        QRect(QPoint(available.right() + 1, screen.top()), QPoint(screen.right(), screen.bottom())),
    };
    QRect largest(0, 0, 0, 0);
    for (const QRect& strip : strips) {
        if (strip.isValid() && strip.width() * strip.height() > largest.width() * largest.height())
            largest = strip;
    }
    return largest;
}

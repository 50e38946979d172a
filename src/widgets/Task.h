// The task-bar component: when it is created it records the screen rectangle of the desktop's panel
// (task bar) as left, top, right and bottom, the right and bottom edges just outside the panel. The
// desktop reports its panels only as the part of the screen they take from the windows: the strip
// between the primary screen's geometry and its available geometry. Of several such strips the
// largest counts; without any, all four values are 0.
#pragma once

#include <QObject>
#include <QRect>

class TTask : public QObject {
    Q_OBJECT
public:
    explicit TTask(QObject* owner = nullptr);

    int Left() const { return FRect.left(); }
    int Top() const { return FRect.top(); }
    int Right() const { return FRect.left() + FRect.width(); }
    int Bottom() const { return FRect.top() + FRect.height(); }

    // The largest strip of `screen` outside `available`; empty when there is none.
    static QRect PanelRect(const QRect& screen, const QRect& available);

private:
    QRect FRect{0, 0, 0, 0};
};

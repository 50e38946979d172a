// Which window a message of the program belongs to. While a window of the program stays on top of the
// others (the progress window does during an operation), a message box under it goes unseen and the
// program looks frozen until that window is moved: such a window then owns the message box, and the
// box stays on top as well, so the window manager places it above its owner.
#pragma once

#include <QObject>

class QWidget;

// The visible stay-on-top window of the program (the active one when several are), else `preferred`
// when given, else the active window; null when there is none.
QWidget* DialogOwner(QWidget* preferred = nullptr);

// Marks `dialog` (not yet shown) to stay on top when its owner window does.
void KeepAboveOwner(QWidget* dialog);

// While it lives, every window the program shows stays on top and is raised and activated. For a
// program that runs a file manager's action and has no window of its own to come back to: a window
// another program keeps on top (the viewer of a Tobolar already running) would otherwise hide its
// questions and messages, and the action would look frozen.
class TWindowsOnTop : public QObject {
public:
    TWindowsOnTop();
    ~TWindowsOnTop() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Which window a message of the program belongs to. While a window of the program stays on top of the
// others (the progress window does during an operation), a message box under it goes unseen and the
// program looks frozen until that window is moved: such a window then owns the message box, and the
// box stays on top as well, so the window manager places it above its owner.
#pragma once

class QWidget;

// The visible stay-on-top window of the program (the active one when several are), else `preferred`
// when given, else the active window; null when there is none.
QWidget* DialogOwner(QWidget* preferred = nullptr);

// Marks `dialog` (not yet shown) to stay on top when its owner window does.
void KeepAboveOwner(QWidget* dialog);

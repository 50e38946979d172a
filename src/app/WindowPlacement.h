// Where the main window opens when screens come and go: a laptop with and without its monitor, a
// projector, screens of other sizes. The window's geometry is kept per screen (by the screen's name
// and size), the stored geometry of the screen it opens on is restored, and a window that would lie
// off every screen is brought onto one.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

struct TScreenArea {
    QString Name;
    QRect Geometry;  // the whole screen, in desktop coordinates
    QRect Available; // without panels and docks
};

// The screens of the desktop, the primary one first.
QList<TScreenArea> DesktopScreens();

// The settings section of the geometry kept for `screen`: its name and size.
QString ScreenSection(const TScreenArea& screen);

// The index in `screens` of the screen a window at `frame` opens on: the one holding its centre, else
// the one it overlaps most, else the first (the primary screen). -1 when there are no screens.
int ScreenOf(const QRect& frame, const QList<TScreenArea>& screens);

// Whether enough of `frame`'s top edge, where the title bar is, lies on one of `screens` for the user
// to take hold of the window.
bool ReachableOnScreens(const QRect& frame, const QList<TScreenArea>& screens);

// `frame` as it is when reachable; otherwise it is made to fit the available area of `screens[screen]`
// and centred there.
QRect BroughtOnScreen(const QRect& frame, const QList<TScreenArea>& screens, int screen);

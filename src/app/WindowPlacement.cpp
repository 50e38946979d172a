/*
 * Lists the desktop's screens, with the primary one first, and decides where a window frame
 * belongs on them. A frame is matched to a screen by its centre or by its largest overlap. Each
 * screen name and size gets its own settings section. A frame whose title strip cannot be reached
 * on any screen is resized to fit the chosen screen and centred on it.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// The strip below a frame's top edge that has to be on a screen, and how much of it.
constexpr int kTitleStripHeight = 24;
constexpr int kReachableWidth = 100;
constexpr int kReachableHeight = 16;

// An empty intersection counts as zero area. The product is computed in 64 bits.
qint64 Area(const QRect& rect) {
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

} // namespace

QList<TScreenArea> DesktopScreens() {
    QList<TScreenArea> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const TScreenArea area{screen->name(), screen->geometry(), screen->availableGeometry()};
        // Index 0 is therefore the primary screen; the other screens keep Qt's order.
        if (screen == primary)
            screens.prepend(area);
        else
            screens.append(area);
    }
    return screens;
}

QString ScreenSection(const TScreenArea& screen) {
    // A screen without a name is filed under "Screen".
    QString name = screen.Name.isEmpty() ? QStringLiteral("Screen") : screen.Name;
    // A separator in the name would make a section inside a section.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // Example: a screen "HDMI-1" of 1920x1080 gives "Window HDMI-1 1920x1080".
    return QStringLiteral("Window %1 %2x%3")
        .arg(name)
        .arg(screen.Geometry.width())
        .arg(screen.Geometry.height());
}

int ScreenOf(const QRect& frame, const QList<TScreenArea>& screens) {
    if (screens.isEmpty())
        return -1;
    // The first screen that contains the frame's centre wins.
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i].Geometry.contains(frame.center()))
            return i;
    // Otherwise the screen with the largest overlap is chosen. When nothing overlaps, the first
    // screen is returned.
    int best = 0;
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const qint64 area = Area(screens[i].Geometry.intersected(frame));
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

bool ReachableOnScreens(const QRect& frame, const QList<TScreenArea>& screens) {
    // Only the frame's top 24 pixels are tested, against each screen's available area.
    const QRect titleStrip(frame.left(), frame.top(), frame.width(), kTitleStripHeight);
    return std::any_of(screens.begin(), screens.end(), [&](const TScreenArea& screen) {
        const QRect onScreen = titleStrip.intersected(screen.Available);
        // Example: a 300-wide frame needs 100x16 of its strip on one screen, while a 60-wide frame
        // needs all 60 columns.
        return onScreen.width() >= std::min(kReachableWidth, frame.width()) &&
               onScreen.height() >= kReachableHeight;
    });
}

QRect BroughtOnScreen(const QRect& frame, const QList<TScreenArea>& screens, int screen) {
    // A frame that is already reachable, or a screen index out of range, leaves the frame
    // unchanged.
    if (screen < 0 || screen >= screens.size() || ReachableOnScreens(frame, screens))
        return frame;
    const QRect available = screens[screen].Available;
    // Example: a 2000x1200 frame on a 1920x1040 area becomes 1920x1040 before it is centred.
    QRect placed(QPoint(0, 0), frame.size().boundedTo(available.size()));
    placed.moveCenter(available.center());
    return placed;
}

// Where the main window opens as screens come and go: the screen it was last on while that screen is
// there, else the primary one; never off every screen. The desktops are tables of screens.
#include "app/WindowPlacement.h"

#include <QtTest>

namespace {

// A laptop's own screen (primary) with a bigger monitor to its right; a panel at the top of each.
const TScreenArea kLaptop{"eDP-1", QRect(0, 0, 1366, 768), QRect(0, 30, 1366, 738)};
// The monitor begins at x 1366, where the laptop's width ends, so the two screens touch without
// overlapping; the third rectangle of each is its area below the 30-pixel panel.
const TScreenArea kMonitor{"HDMI-1", QRect(1366, 0, 1920, 1080), QRect(1366, 30, 1920, 1050)};

} // namespace

// Each `_data` slot fills the table of rows that QtTest feeds, one row at a time, to the slot of
// the same name without the suffix.
class WindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void screenOfAFrame_data();
    void screenOfAFrame();
    void frameIsBroughtOnScreen_data();
    void frameIsBroughtOnScreen();
    void sectionNamesTheScreenAndItsSize();
};

void WindowPlacementTest::screenOfAFrame_data() {
    QTest::addColumn<QList<TScreenArea>>("screens");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<int>("screen");
    const QList<TScreenArea> both{kLaptop, kMonitor};
    QTest::newRow("on the laptop") << both << QRect(100, 100, 800, 500) << 0;
    QTest::newRow("on the monitor") << both << QRect(1500, 100, 800, 500) << 1;
    // The frame spans x 1000 to 1882, so its centre x is (1000 + 1882) / 2 = 1441, past the
    // laptop's right edge at 1366 and therefore on the monitor, index 1.
    QTest::newRow("across both: the one holding its centre") << both << QRect(1000, 100, 883, 610) << 1;
    // Here the frame spans x -700 to 182 and its centre x is -259, on no screen; it overlaps only
    // the laptop (183 columns), so the laptop wins.
    QTest::newRow("centre off both: the one it overlaps most") << both << QRect(-700, 100, 883, 610) << 0;
    QTest::newRow("the monitor is gone: the primary screen")
        << QList<TScreenArea>{kLaptop} << QRect(1500, 100, 800, 500) << 0;
    // With an empty table there is no screen to name, and -1 is expected.
    QTest::newRow("no screens") << QList<TScreenArea>{} << QRect(0, 0, 10, 10) << -1;
}

void WindowPlacementTest::screenOfAFrame() {
    QFETCH(QList<TScreenArea>, screens);
    QFETCH(QRect, frame);
    QFETCH(int, screen);
    QCOMPARE(ScreenOf(frame, screens), screen);
}

void WindowPlacementTest::frameIsBroughtOnScreen_data() {
    QTest::addColumn<QList<TScreenArea>>("screens");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("placed");
    const QList<TScreenArea> both{kLaptop, kMonitor};
    const QList<TScreenArea> laptop{kLaptop};
    QTest::newRow("on a screen: kept") << both << QRect(1500, 100, 800, 500) << QRect(1500, 100, 800, 500);
    QTest::newRow("partly off the right edge: kept, its title bar can be taken")
        << laptop << QRect(1000, 100, 883, 610) << QRect(1000, 100, 883, 610);
    QTest::newRow("on the monitor that is gone: centred on the laptop")
        << laptop << QRect(1500, 100, 800, 500) << QRect(283, 149, 800, 500);
    QTest::newRow("title bar under the top panel: centred")
        << laptop << QRect(100, 5, 800, 500) << QRect(283, 149, 800, 500);
    QTest::newRow("title bar above the screen, the rest on it: centred")
        << laptop << QRect(100, -200, 800, 500) << QRect(283, 149, 800, 500);
    QTest::newRow("bigger than the screen: made to fit")
        << laptop << QRect(-5000, -5000, 2000, 1200) << QRect(0, 30, 1366, 738);
}

void WindowPlacementTest::frameIsBroughtOnScreen() {
    QFETCH(QList<TScreenArea>, screens);
    QFETCH(QRect, frame);
    QFETCH(QRect, placed);
    // The screen index passed in is the one ScreenOf picks for the same frame, as the caller would
    // pass it.
    QCOMPARE(BroughtOnScreen(frame, screens, ScreenOf(frame, screens)), placed);
}

void WindowPlacementTest::sectionNamesTheScreenAndItsSize() {
    // The section is "Window", the screen's name and the full geometry's size, not the size of the
    // area below the panel.
    QCOMPARE(ScreenSection(kMonitor), QString("Window HDMI-1 1920x1080"));
    // A separator would open a section inside the section.
    QCOMPARE(ScreenSection({"Dell/U2412M", QRect(0, 0, 1920, 1200), {}}),
             QString("Window Dell_U2412M 1920x1200"));
    // An empty screen name is replaced by "Screen".
    QCOMPARE(ScreenSection({"", QRect(0, 0, 800, 600), {}}), QString("Window Screen 800x600"));
}

QTEST_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"

/*
 * Animates a hollow frame that grows from a point or rectangle on the screen to the control's
 * place, or shrinks back when FReverse is set. For the effect's duration the control is hidden
 * behind a mask. Execute measures both ends, builds a frameless top-level window and starts a
 * timer. Each tick raises the percent and lets Step reshape and mask that window. At 100 %, Finish
 * stops the timer, raises OnFinishing while the frame still exists, then restores the control's
 * mask and raises OnFinish.
 */
#include "kvSmoothShow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Qt takes an empty region for "no mask": a one-pixel region outside the window leaves nothing of
// the window to be seen.
const QRegion kNothingVisible(-1, -1, 1, 1);

// Wayland lets no window set its own position on the screen, so there Execute does nothing.
bool WindowsCanPlaceThemselves() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QRect Desktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the desktop is an empty rectangle, so the preset points fall at or near the
    // origin.
    return screen ? screen->geometry() : QRect();
}

} // namespace

// The owner becomes the control only if it is a widget; otherwise FControl stays null until
// SetControl.
TkvSmoothShow::TkvSmoothShow(QObject* owner) : QObject(owner), FControl(qobject_cast<QWidget*>(owner)) {}

// A window must not stay invisible because the effect ended early.
TkvSmoothShow::~TkvSmoothShow() {
    if (FRunning)
        RestoreControl();
}

void TkvSmoothShow::SetControl(QWidget* value) {
    // While the effect runs the control cannot change, so the one masked is the one restored.
    if (!FRunning)
        FControl = value;
}

int TkvSmoothShow::NextPercent(int percent) {
    // The steps speed up: 0, 2, 5, 9, 15, 24, 38, 59, 90, 100, which is nine timer ticks after the
    // first step.
    return std::min(percent * 3 / 2 + 2, 100);
}

QRect TkvSmoothShow::StepRect(const QRect& start, const QRect& end, int percent) {
    // Each edge and size moves linearly, with integer division. A width going from 0 to 400 is 96
    // at 24 %.
    const auto between = [percent](int from, int to) { return from + (to - from) * percent / 100; };
    return {between(start.left(), end.left()), between(start.top(), end.top()),
            between(start.width(), end.width()), between(start.height(), end.height())};
}

QRect TkvSmoothShow::SmallRect() const {
    const QRect desktop = Desktop();
    switch (FMinLocation) {
    case TMinLoc::mlCenter:
        return {desktop.left() + desktop.width() / 2, desktop.top() + desktop.height() / 2, 0, 0};
    case TMinLoc::mlTopLeft:
        return {desktop.left(), desktop.top(), 0, 0};
    case TMinLoc::mlTopRight:
        // The right and bottom presets lie at left + width and top + height, one past the screen's
        // last pixel.
        return {desktop.left() + desktop.width(), desktop.top(), 0, 0};
    case TMinLoc::mlBottomLeft:
        return {desktop.left(), desktop.top() + desktop.height(), 0, 0};
    case TMinLoc::mlBottomRight:
        return {desktop.left() + desktop.width(), desktop.top() + desktop.height(), 0, 0};
    case TMinLoc::mlCustom:
        break;
    }
    return FMinRect;
}

// A window counts with its frame; a control inside a window by its place on the screen.
QRect TkvSmoothShow::LargeRect() const {
    if (FMaxLocation == TMaxLoc::mxlCustom || !FControl)
        return FMaxRect;
    if (FControl->isWindow())
        return FControl->frameGeometry();
    // A child control is placed by mapping its origin to global coordinates, since the frame is a
    // top-level window.
    return {FControl->mapToGlobal(QPoint(0, 0)), FControl->size()};
}

void TkvSmoothShow::Execute() {
    if (FRunning || !FControl || !FEnabled || !WindowsCanPlaceThemselves())
        return;
    FRunning = true;
    FStart = FReverse ? LargeRect() : SmallRect();
    FEnd = FReverse ? SmallRect() : LargeRect();

    // The frame is a frameless top-level window that stays on top, never takes the focus and lets
    // mouse clicks through.
    FFrame = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                    Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    FFrame->setObjectName(QStringLiteral("kvSmoothShowFrame"));
    FFrame->setAttribute(Qt::WA_ShowWithoutActivating);
    FFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = FFrame->palette();
    palette.setColor(QPalette::Window, FColor);
    FFrame->setPalette(palette);
    FFrame->setAutoFillBackground(true);

    HideControl();
    FPercent = 0;
    // The timer is parented to this object and deleted in Finish.
    FTimer = new QTimer(this);
    FTimer->setInterval(FDelay);
    connect(FTimer, &QTimer::timeout, this, [this] {
        FPercent = NextPercent(FPercent);
        Step();
    });
    FTimer->start();
    // The first step runs at once at 0 %. Growing, that is a zero-size rectangle, so the frame
    // starts hidden.
    Step();
}

// Only a frame BorderWidth pixels thick shows; a rectangle too small to be hollow shows filled.
void TkvSmoothShow::Step() {
    FFrameRect = StepRect(FStart, FEnd, FPercent);
    // A zero width or height hides the frame instead of giving it an empty geometry.
    if (FFrameRect.isEmpty()) {
        FFrame->hide();
    } else {
        FFrame->setGeometry(FFrameRect);
        const QRect whole(QPoint(0, 0), FFrameRect.size());
        const QRect inside = whole.adjusted(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
        FFrame->setMask(QRegion(whole).subtracted(QRegion(inside)));
        FFrame->show();
        // repaint draws at once rather than queuing, so each step shows before the next tick.
        FFrame->repaint();
    }
    if (FPercent >= 100)
        Finish();
}

void TkvSmoothShow::Finish() {
    FTimer->stop();
    // Finish runs from the timer's own timeout, so the timer is deleted later rather than inside
    // its own signal.
    FTimer->deleteLater();
    FTimer = nullptr;
    if (OnFinishing)
        OnFinishing(this);
    FFrame.reset();
    RestoreControl();
    FRunning = false;
    if (OnFinish)
        OnFinish(this);
}

void TkvSmoothShow::HideControl() {
    // The current mask is kept so RestoreControl can put it back.
    FSavedRegion = FControl->mask();
    FControl->setMask(kNothingVisible);
}

void TkvSmoothShow::RestoreControl() {
    if (!FControl)
        return;
    // An empty saved region means the control had no mask, so the mask is cleared rather than set
    // to empty.
    if (FSavedRegion.isEmpty())
        FControl->clearMask();
    else
        FControl->setMask(FSavedRegion);
}

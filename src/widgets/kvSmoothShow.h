// The window show effect: before a window becomes visible, a hollow frame of colour Color grows in ten
// steps from a small rectangle (a point or corner of the desktop, or a rectangle of its own) to the
// window's rectangle, or shrinks the other way with Reverse; the window stays invisible until the last
// step. Execute returns after the first step; the others follow on a timer every Delay milliseconds,
// at 0, 2, 5, 9, 15, 24, 38, 59, 90 and 100 per cent of the way.
//
// The frame is a borderless window of its own, placed by its screen coordinates. Where windows cannot
// place themselves (Wayland) the effect is skipped and the window simply shows.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

enum class TMinLoc { mlCenter, mlTopLeft, mlTopRight, mlBottomLeft, mlBottomRight, mlCustom };
enum class TMaxLoc { mxlDefault, mxlCustom };

class TkvSmoothShow : public QObject {
    Q_OBJECT
public:
    // The owner, when it is a widget, becomes the controlled window.
    explicit TkvSmoothShow(QObject* owner = nullptr);
    ~TkvSmoothShow() override;

    QColor Color() const { return FColor; }
    void SetColor(const QColor& value) { FColor = value; }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value) { FBorderWidth = value; }
    uint16_t Delay() const { return FDelay; }
    void SetDelay(uint16_t value) { FDelay = value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    TMinLoc MinLocation() const { return FMinLocation; }
    void SetMinLocation(TMinLoc value) { FMinLocation = value; }
    // The small rectangle for mlCustom.
    QRect MinRect() const { return FMinRect; }
    void SetMinRect(int left, int top, uint16_t width, uint16_t height) {
        FMinRect = {left, top, width, height};
    }
    TMaxLoc MaxLocation() const { return FMaxLocation; }
    void SetMaxLocation(TMaxLoc value) { FMaxLocation = value; }
    // The large rectangle for mxlCustom, or without a controlled window.
    QRect MaxRect() const { return FMaxRect; }
    void SetMaxRect(int left, int top, uint16_t width, uint16_t height) {
        FMaxRect = {left, top, width, height};
    }
    bool Reverse() const { return FReverse; }
    void SetReverse(bool value) { FReverse = value; }
    // The window whose appearance is animated; cleared when it is destroyed. Not changed while running.
    QWidget* Control() const { return FControl; }
    void SetControl(QWidget* value);

    // After the last step, while the frame still exists.
    std::function<void(TkvSmoothShow* Sender)> OnFinishing;
    // At the very end, the window visible again.
    std::function<void(TkvSmoothShow* Sender)> OnFinish;

    // Runs the effect; does nothing while it runs, without a controlled window, when not enabled, or
    // where windows cannot place themselves.
    void Execute();

    bool Running() const { return FRunning; }
    // The frame window while the effect runs, and the percentage and rectangle of its last step.
    QWidget* FrameWindow() const { return FFrame.get(); }
    int Percent() const { return FPercent; }
    QRect FrameRect() const { return FFrameRect; }

    // The percentage of the step after the one at `percent`: half as much again plus 2, at most 100.
    static int NextPercent(int percent);
    // The rectangle `percent` per cent of the way from `start` to `end`, each of left, top, width and
    // height rounded towards the start.
    static QRect StepRect(const QRect& start, const QRect& end, int percent);

private:
    QRect SmallRect() const;
    QRect LargeRect() const;
    // Draws the frame at Percent; the step at 100 per cent ends the effect.
    void Step();
    void Finish();
    void HideControl();
    void RestoreControl();

    QColor FColor = Qt::black;
    int FBorderWidth = 1;
    uint16_t FDelay = 50;
    bool FEnabled = true;
    TMinLoc FMinLocation = TMinLoc::mlCenter;
    QRect FMinRect{0, 0, 27, 27};
    TMaxLoc FMaxLocation = TMaxLoc::mxlDefault;
    QRect FMaxRect{100, 100, 127, 127};
    bool FReverse = false;
    QPointer<QWidget> FControl;

    bool FRunning = false;
    QRect FStart;
    QRect FEnd;
    int FPercent = 0;
    QRect FFrameRect;
    std::unique_ptr<QWidget> FFrame;
    QTimer* FTimer = nullptr;
    QRegion FSavedRegion;
};

#include "kvRadio.h"

#include "kvCanvas.h"

#include <QFocusEvent>
#include <QPainter>

// Created unchecked, the button is no tab stop yet.
TkvRadio::TkvRadio(QWidget* parent)
    : TkvCheckControl(ColorFromBgr(0xDDE6EA), ColorFromBgr(0x688DA2), parent) {
    setFocusPolicy(Qt::ClickFocus);
}

void TkvRadio::SetChecked(bool value) {
    if (!AssignChanged(FChecked, value))
        return;
    // Unchecked, the button keeps taking the focus from the mouse, not from the Tab key.
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
    if (value)
        UncheckGroup();
    NotifyMarkChanged();
    if (value && OnChange)
        OnChange(this);
    update();
}

void TkvRadio::UncheckGroup() {
    if (!parentWidget())
        return;
    for (TkvRadio* other : parentWidget()->findChildren<TkvRadio*>(Qt::FindDirectChildrenOnly)) {
        if (other != this && other->FGroupIndex == FGroupIndex)
            other->SetChecked(false);
    }
}

void TkvRadio::SetButtonShape(TButtonShape value) {
    if (AssignChanged(FButtonShape, value))
        update();
}

void TkvRadio::SetGroupIndex(uint8_t value) {
    FGroupIndex = value;
}

void TkvRadio::Click() {
    if (OnClick)
        OnClick(this);
}

void TkvRadio::ToggleByUser() {
    SetChecked(true);
}

// The focus coming back with the window or from a pop-up is no new choice.
void TkvRadio::focusInEvent(QFocusEvent* event) {
    TkvCheckControl::focusInEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        SetChecked(true);
}

// The button is 13 pixels wide, at the left (0 to 12) or the right edge; its outline runs from y0 - 1
// to y1. Pressed, the outline is drawn in CheckColor; otherwise the upper-left half is light and the
// lower-right half dark, the other way round when checked.
void TkvRadio::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TkvCanvas canvas(painter);
    const int w = width();
    const int h = height();
    const bool buttonLeft = Alignment() == TAlignment::taLeft;
    const int x0 = buttonLeft ? 0 : w - 13;
    const int x1 = buttonLeft ? 12 : w - 1;
    const int y0 = (h - 12) / 2;
    const int y1 = y0 + 11;
    const int cx = x0 + 6;
    const int cy = y0 + 5;

    if (Down()) {
        switch (FButtonShape) {
        case TButtonShape::btSquare:
            canvas.FrameRoundedCorners(x0, y0 - 1, x1, y1, CheckColor());
            break;
        case TButtonShape::btDiamond:
            canvas.Polyline({{cx, y0 - 1}, {x0, cy}, {cx, y1}, {x1, cy}, {cx, y0 - 1}}, CheckColor());
            break;
        case TButtonShape::btRound:
            canvas.Ellipse(x0, y0 - 1, x1, y1, CheckColor());
            break;
        }
    } else {
        const QColor& first = FChecked ? Color_Low() : Color_High();
        const QColor& second = FChecked ? Color_High() : Color_Low();
        switch (FButtonShape) {
        case TButtonShape::btSquare:
            canvas.Polyline({{x0, y1 - 1}, {x0, y0 - 1}, {x1 - 1, y0 - 1}}, first);
            canvas.Polyline({{x1 - 1, y0 - 1}, {x1 - 1, y1 - 1}, {x0, y1 - 1}}, second);
            break;
        case TButtonShape::btDiamond:
            canvas.Polyline({{cx, y0 - 1}, {x0, cy}, {cx, y1}}, first);
            canvas.Polyline({{cx, y1}, {x1, cy}, {cx, y0 - 1}}, second);
            break;
        case TButtonShape::btRound:
            canvas.Arc(x0, y0 - 1, x1, y1, 45, 180, first);
            canvas.Arc(x0, y0 - 1, x1, y1, 225, 180, second);
            break;
        }
    }

    if (FChecked) {
        const QColor dot = isEnabled() ? CheckColor() : Color_Low();
        switch (FButtonShape) {
        case TButtonShape::btSquare:
            canvas.FillRect(x0 + 3, y0 + 2, x1 - 3, y1 - 3, dot);
            break;
        case TButtonShape::btDiamond:
            canvas.Polygon({{x0 + 3, cy}, {cx, y0 + 2}, {x1 - 3, cy}, {cx, y0 + 8}}, dot);
            break;
        case TButtonShape::btRound:
            canvas.Ellipse(x0 + 3, y0 + 2, x1 - 3, y1 - 3, dot, dot);
            break;
        }
    }

    const int textY = (h - fontMetrics().height()) / 2 - 1;
    if (buttonLeft)
        PaintCaption(canvas, x1 + 5, textY, w);
    else
        PaintCaption(canvas, 1, textY, w - 18, w - 17);
}

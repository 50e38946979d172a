#include "kvCheck.h"

#include "kvCanvas.h"

#include <QPainter>

TkvCheck::TkvCheck(QWidget* parent)
    : TkvCheckControl(ColorFromBgr(0xE0E8E8), ColorFromBgr(0x688DA2), parent) {}

void TkvCheck::SetChecked(bool value) {
    SetState(value ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
}

void TkvCheck::SetState(TCheckBoxState value) {
    if (!AssignChanged(FState, value))
        return;
    update();
    NotifyMarkChanged();
    Click();
}

void TkvCheck::SetCheckStyle(TCheckStyle value) {
    if (AssignChanged(FCheckStyle, value))
        update();
}

Qt::CheckState TkvCheck::MarkState() const {
    switch (FState) {
    case TCheckBoxState::cbChecked:
        return Qt::Checked;
    case TCheckBoxState::cbGrayed:
        return Qt::PartiallyChecked;
    case TCheckBoxState::cbUnchecked:
        break;
    }
    return Qt::Unchecked;
}

void TkvCheck::Click() {
    if (OnClick)
        OnClick(this);
}

void TkvCheck::ToggleByUser() {
    SetChecked(!Checked());
}

// The box is 12 pixels square, at the left (1 to 12) or the right edge, centred in the height; its
// top and left edges are light and its bottom and right edges dark, the other way round while down.
void TkvCheck::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TkvCanvas canvas(painter);
    const int w = width();
    const int h = height();
    const bool boxLeft = Alignment() == TAlignment::taLeft;
    const int x0 = boxLeft ? 1 : w - 12;
    const int x1 = boxLeft ? 12 : w - 1;
    const int y0 = (h - 11) / 2 - 1;
    const int y1 = y0 + 11;
    const QColor& light = Down() ? Color_Low() : Color_High();
    const QColor& dark = Down() ? Color_High() : Color_Low();
    canvas.Polyline({{x0, y1}, {x0, y0}, {x1, y0}}, light);
    canvas.Polyline({{x1, y0}, {x1, y1}, {x0, y1}}, dark);
    const bool flat = FCheckStyle == TCheckStyle::ckFlat;
    if (flat && !Down()) {
        canvas.Polyline({{x0 - 1, y1 + 1}, {x0 - 1, y0 - 1}, {x1 + 1, y0 - 1}}, Color_Low());
        canvas.Polyline({{x1 + 1, y0 - 1}, {x1 + 1, y1 + 1}, {x0 - 1, y1 + 1}}, Color_High());
    }
    PaintMark(canvas, x0, y0, x1);

    const int textY = (h - fontMetrics().height()) / 2 - (flat ? 1 : 0);
    if (boxLeft)
        PaintCaption(canvas, x1 + 5, textY, w);
    else
        PaintCaption(canvas, 1, textY, w - 15, w - 15);
}

// The tick is a light line with two dark lines left of it; a grayed box shows it in the dark tone,
// on the button face while pressed.
void TkvCheck::PaintMark(TkvCanvas& canvas, int x0, int y0, int x1) const {
    if (FState == TCheckBoxState::cbUnchecked)
        return;
    const auto at = [&](int dx, int dy) { return QPoint(x0 + dx, y0 + dy); };
    QColor mark = isEnabled() ? CheckColor() : palette().color(QPalette::Dark);
    if (FState == TCheckBoxState::cbGrayed) {
        if (Down())
            canvas.FillRect(x0 + 2, y0 + 2, x1 - 1, y0 + 10, palette().color(QPalette::Button));
        mark = Color_Low();
    }
    canvas.Polyline({at(4, 4), at(4, 9), at(11, 2)}, palette().color(QPalette::Light));
    canvas.Polyline({at(2, 5), at(2, 9), at(10, 1)}, mark);
    canvas.Polyline({at(3, 4), at(3, 9), at(11, 1)}, mark);
}

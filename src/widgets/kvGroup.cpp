/*
 * Paints a group box and reports it to screen readers as a grouping named by its caption without
 * the "&" or its outer spaces. Each setter repaints only when its value changes. paintEvent draws
 * the frame, then clears a box behind the caption, fills the face, and draws the caption last. A
 * left-button release inside the box raises OnClick.
 */
#include "kvGroup.h"

#include "kvCanvas.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {

class TkvGroupAccessible : public QAccessibleWidget {
public:
    explicit TkvGroupAccessible(TkvGroup* group) : QAccessibleWidget(group, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return StripAccelerator(static_cast<TkvGroup*>(widget())->Caption()).trimmed();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* GroupAccessibleFactory(const QString&, QObject* object) {
    if (auto* group = qobject_cast<TkvGroup*>(object))
        return new TkvGroupAccessible(group);
    return nullptr;
}

} // namespace

TkvGroup::TkvGroup(QWidget* parent)
    : QWidget(parent), FColor_High(ColorFromBgr(0xE0E8E8)), FColor_Low(ColorFromBgr(0x688DA2)) {
    // The local static installs the accessibility factory with the first group box only.
    static const bool factoryInstalled = (QAccessible::installFactory(GroupAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
    resize(145, 105);
}

void TkvGroup::SetCaption(const QString& value) {
    if (!AssignChanged(FCaption, value))
        return;
    update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void TkvGroup::SetCapAlignment(TCapAlignment value) {
    if (AssignChanged(FCapAlignment, value))
        update();
}

void TkvGroup::SetColor_High(const QColor& value) {
    if (AssignChanged(FColor_High, value))
        update();
}

void TkvGroup::SetColor_Low(const QColor& value) {
    if (AssignChanged(FColor_Low, value))
        update();
}

// The radius is clamped: -5 reads as 0, 12 stays 12, and 13 jumps to 16.
void TkvGroup::SetCornerRadius(int value) {
    if (value < 0)
        value = 0;
    else if (value > 12)
        value = 16;
    if (AssignChanged(FCornerRadius, value))
        update();
}

void TkvGroup::SetFaceColor(const QColor& value) {
    if (AssignChanged(FFaceColor, value))
        update();
}

void TkvGroup::SetTextStyle(TTextStyle value) {
    if (AssignChanged(FTextStyle, value))
        update();
}

void TkvGroup::SetCtl3D(bool value) {
    if (AssignChanged(FCtl3D, value))
        update();
}

int TkvGroup::CaptionLeft(int boxWidth) const {
    // The inset is the radius + 4 above a radius of 3, otherwise 8. For example, a radius of 6
    // gives 10, so a 40-pixel caption on a 145-pixel group on the right starts at 145 - 40 - 10 =
    // 95. Centered, it starts at (145 - 40) / 2 = 52, with no inset.
    const int inset = FCornerRadius > 3 ? FCornerRadius + 4 : 8;
    switch (FCapAlignment) {
    case TCapAlignment::caCenter:
        return (width() - boxWidth) / 2;
    case TCapAlignment::caRight:
        return width() - boxWidth - inset;
    case TCapAlignment::caLeft:
        break;
    }
    return inset;
}

int TkvGroup::FrameTop() const {
    return fontMetrics().height() / 2;
}

// The caption's box, filled with the group's own colour, cuts the frame behind the caption.
void TkvGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TkvCanvas canvas(painter);
    painter.setFont(font());
    const int w = width();
    const int h = height();
    const int lineHeight = fontMetrics().height();
    const int top = FrameTop();
    const int corner = 2 * FCornerRadius;
    // dx shifts the whole outline down-right. The high-colour copy at 1 is drawn first, and the
    // low-colour one at 0 is drawn over it, which gives the etched double line.
    const auto frame = [&](int dx, const QColor& color) {
        if (FCornerRadius == 0)
            canvas.FrameRect(dx, top + dx, w - 1 + dx, h - 1 + dx, color);
        else
            canvas.RoundRect(dx, top + dx, w - 1 + dx, h - 1 + dx, corner / 2, color);
    };

    // The Shadow colour serves for both the frame and the caption when Ctl3D is off.
    const QColor frameColor = palette().color(QPalette::Shadow);
    if (FCtl3D) {
        frame(1, FColor_High);
        frame(0, FColor_Low);
    } else {
        frame(0, frameColor);
    }

    const QString shown = StripAccelerator(FCaption);
    // An empty caption gives a zero-width box, so the frame is drawn without a gap.
    const int boxWidth = FCaption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(shown) + 2;
    // The box spans the whole caption line from y = 0, and the frame top lies at half that height.
    // Filling the box with the background colour erases the frame where the caption goes.
    const QRect box(CaptionLeft(boxWidth), 0, boxWidth, lineHeight);
    canvas.FillRect(box, palette().color(backgroundRole()));

    // The face is inset 2 pixels so it stays inside both frame lines, and its corners use the
    // radius less 2.
    if (FCtl3D && FFaceColor.isValid()) {
        const QRect inside(QPoint(2, top + 2), QPoint(w - 3, h - 3));
        painter.setPen(Qt::NoPen);
        painter.setBrush(FFaceColor);
        if (FCornerRadius == 0)
            painter.drawRect(inside);
        else
            painter.drawRoundedRect(inside, FCornerRadius - 2, FCornerRadius - 2);
    }

    // The text is centred in a box only 2 pixels wider than the text itself.
    constexpr int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
    const auto drawCaption = [&](const QPoint& offset, const QColor& color) {
        painter.setPen(color);
        painter.drawText(box.translated(offset), flags, FCaption);
    };
    if (!FCtl3D) {
        drawCaption({}, frameColor);
        return;
    }
    // The shadowed style uses Color_Low at 2 pixels down-right; lowered and raised use Color_High
    // at one pixel either way.
    if (FTextStyle == TTextStyle::txLowered)
        drawCaption({1, 1}, FColor_High);
    else if (FTextStyle == TTextStyle::txRaised)
        drawCaption({-1, -1}, FColor_High);
    else if (FTextStyle == TTextStyle::txShadowed)
        drawCaption({2, 2}, FColor_Low);
    drawCaption({}, palette().color(foregroundRole()));
}

void TkvGroup::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Only the release is checked, so a left button let go inside the group raises OnClick.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

/*
 * Implements what the painted check box and radio button share. A Qt accessibility factory,
 * installed once, gives each control an interface that reports its caption, its mark and its
 * pressed look, and that clicks it through ClickByAccelerator. The setters repaint only when a
 * value actually changes. The caption's "&" mark becomes a grabbed shortcut. Mouse, space-key and
 * shortcut input set Down and then end in the subclass's Click and ToggleByUser. PaintCaption
 * draws the embossed caption and, while focused, a dotted frame.
 */
#include "kvCheckControl.h"

#include "kvCanvas.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

#include <algorithm>

namespace {

// One action name is used by both actionNames and doAction, so the action a screen reader lists is
// the one that doAction accepts.
const QString kClickAction = QAccessibleActionInterface::pressAction();

// A painted check box or radio button as screen readers and UI tests see it: its kind, its caption
// without the accelerator mark, whether it is checked, and one action that clicks it.
class TkvCheckAccessible : public QAccessibleWidget {
public:
    // The role comes from the control's virtual AccessibleRole, so this one class serves both the
    // check box and the radio button.
    explicit TkvCheckAccessible(TkvCheckControl* control)
        : QAccessibleWidget(control, control->AccessibleRole()) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return StripAccelerator(Control()->Caption());
        return QAccessibleWidget::text(t);
    }

    // Only Checked and PartiallyChecked set a flag. Unchecked leaves both flags off, and pressed
    // follows Down while the mouse button or space key is held.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Control()->MarkState() == Qt::Checked;
        state.checkStateMixed = Control()->MarkState() == Qt::PartiallyChecked;
        state.pressed = Control()->Down();
        return state;
    }

    QStringList actionNames() const override { return {kClickAction}; }
    // Going through ClickByAccelerator means a disabled or hidden control ignores the action, and
    // the control takes the focus before it changes state.
    void doAction(const QString& actionName) override {
        if (actionName == kClickAction)
            Control()->ClickByAccelerator();
    }
    // The binding is worked out again from the caption each time. For "&Bold" it is Alt+B, and a
    // caption without "&" gives an empty list.
    QStringList keyBindingsForAction(const QString&) const override {
        const QKeySequence accelerator = QKeySequence::mnemonic(Control()->Caption());
        return accelerator.isEmpty() ? QStringList() : QStringList{accelerator.toString()};
    }

private:
    // The factory builds this interface only for TkvCheckControl objects, so widget() is one of
    // them.
    TkvCheckControl* Control() const { return static_cast<TkvCheckControl*>(widget()); }
};

// Returning null for any other object leaves it to Qt's other factories or its default interface.
QAccessibleInterface* CheckAccessibleFactory(const QString&, QObject* object) {
    if (auto* control = qobject_cast<TkvCheckControl*>(object))
        return new TkvCheckAccessible(control);
    return nullptr;
}

} // namespace

TkvCheckControl::TkvCheckControl(const QColor& high, const QColor& low, QWidget* parent)
    : QWidget(parent), FColor_High(high), FColor_Low(low) {
    // A function-local static is initialised only once, so the factory is installed with the first
    // control rather than with every instance. The comma expression only yields a value to store.
    static const bool factoryInstalled = (QAccessible::installFactory(CheckAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    resize(81, 17);
}

// An unchanged caption returns here, with no shortcut regrab, relayout or NameChanged event.
void TkvCheckControl::SetCaption(const QString& value) {
    if (!AssignChanged(FCaption, value))
        return;
    // This must follow the assignment, because the shortcut is read from the new FCaption.
    UpdateAccelerator();
    updateGeometry();
    update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void TkvCheckControl::SetAlignment(TAlignment value) {
    if (AssignChanged(FAlignment, value))
        update();
}

void TkvCheckControl::SetCheckColor(const QColor& value) {
    if (AssignChanged(FCheckColor, value))
        update();
}

void TkvCheckControl::SetColor_High(const QColor& value) {
    if (AssignChanged(FColor_High, value))
        update();
}

void TkvCheckControl::SetColor_Low(const QColor& value) {
    if (AssignChanged(FColor_Low, value))
        update();
}

void TkvCheckControl::SetDown(bool value) {
    if (AssignChanged(FDown, value))
        update();
}

void TkvCheckControl::SetTextStyle(TTextStyle value) {
    if (AssignChanged(FTextStyle, value))
        update();
}

// The width counts the caption without its "&". For example, a text 24 pixels wide gives 17 + 24 +
// 4 = 45, and a 13-pixel font gives a height of max(17, 15) = 17.
QSize TkvCheckControl::sizeHint() const {
    constexpr int margin = 4;
    return {CaptionIndent + fontMetrics().horizontalAdvance(StripAccelerator(FCaption)) + margin,
            std::max(17, fontMetrics().height() + 2)};
}

void TkvCheckControl::NotifyMarkChanged() {
    // Both flags are marked as changed because either may have flipped; readers then query state()
    // for the new values.
    QAccessible::State changed;
    changed.checked = true;
    changed.checkStateMixed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TkvCheckControl::PaintCaption(TkvCanvas& canvas, int x, int y, int right, int frameLimit) const {
    QPainter& painter = canvas.Painter();
    painter.setFont(font());
    // The corner points of a QRect are inclusive, so `right` itself is excluded.
    const QRect textRect(QPoint(x, y), QPoint(right - 1, height() - 1));
    constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
    const auto drawText = [&](const QRect& rect, const QColor& color) {
        painter.setPen(color);
        painter.drawText(rect, flags, FCaption);
    };
    // The high-colour copy is shifted up-left for raised and down-right for lowered, then the
    // normal text is drawn over it. txNone draws only the normal text.
    if (FTextStyle == TTextStyle::txRaised)
        drawText(textRect.translated(-1, -1), FColor_High);
    else if (FTextStyle == TTextStyle::txLowered)
        drawText(textRect.translated(1, 1), FColor_High);
    drawText(textRect, isEnabled() ? palette().color(foregroundRole()) : FColor_Low);

    // Each painting starts from the parent's background, so no old focus frame needs clearing.
    if (!hasFocus())
        return;
    // The frame is the text width plus 3, capped by frameLimit. A radio button with its button on
    // the right passes w - 17, so the frame stops short of the button.
    const int frameWidth =
        std::min(fontMetrics().horizontalAdvance(StripAccelerator(FCaption)) + 3, frameLimit);
    canvas.DottedFrame(x - 1, y, x - 1 + frameWidth, y + fontMetrics().height() + 1,
                       palette().color(foregroundRole()));
}

// ---- accelerator

void TkvCheckControl::UpdateAccelerator() {
    // An id of 0 means no shortcut is held. The old one is released first, so changing the caption
    // never leaves two grabbed.
    if (FAcceleratorId != 0)
        releaseShortcut(FAcceleratorId);
    const QKeySequence accelerator = QKeySequence::mnemonic(FCaption);
    FAcceleratorId = accelerator.isEmpty() ? 0 : grabShortcut(accelerator);
}

void TkvCheckControl::ClickByAccelerator() {
    if (!isEnabled() || !isVisible())
        return;
    // The focus may be refused, so the state changes only once the control actually has it.
    setFocus(Qt::ShortcutFocusReason);
    if (hasFocus())
        ToggleByUser();
}

// An accelerator that other controls of the window share only moves the focus, as the platform's own
// buttons do: the user then chooses with the space key.
bool TkvCheckControl::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        // Only this control's own shortcut is handled here; all other events go to QWidget.
        if (shortcut->shortcutId() == FAcceleratorId) {
            if (shortcut->isAmbiguous())
                setFocus(Qt::ShortcutFocusReason);
            else
                ClickByAccelerator();
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- mouse and keyboard

bool TkvCheckControl::IsInside(const QPoint& pos) const {
    // This is one pixel wider and taller than rect(). With a width of 81, x = 81 counts as inside
    // here, but rect().contains rejects it.
    return pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
}

void TkvCheckControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The left-button press does not reach QWidget. It starts the press that mouseMoveEvent and
    // mouseReleaseEvent follow.
    setFocus(Qt::MouseFocusReason);
    FMouseHeld = true;
    SetDown(true);
}

void TkvCheckControl::mouseMoveEvent(QMouseEvent* event) {
    // While held, the pressed look follows the pointer in and out of the control.
    if (FMouseHeld)
        SetDown(IsInside(event->position().toPoint()));
}

// Click runs before ToggleByUser, so OnClick sees the state as it was before the change.
void TkvCheckControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FMouseHeld) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    FMouseHeld = false;
    const QPoint pos = event->position().toPoint();
    if (rect().contains(pos))
        Click();
    SetDown(false);
    if (IsInside(pos))
        ToggleByUser();
}

void TkvCheckControl::keyPressEvent(QKeyEvent* event) {
    // Only a bare space is handled; every other key, Tab included, goes to QWidget.
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    SetDown(true);
}

void TkvCheckControl::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A held space key sends repeated releases marked as auto-repeat, and each of them would
    // otherwise toggle the state again.
    if (event->isAutoRepeat())
        return;
    SetDown(false);
    ToggleByUser();
}

// A key or button held while the focus leaves is let go without a click.
void TkvCheckControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // While the mouse is still held, the press stays shown, because move and release events keep
    // reaching the control.
    if (!FMouseHeld)
        SetDown(false);
}

// What the program's painted check box (TkvCheck) and radio button (TkvRadio) share: a caption whose
// "&" marks an accelerator, the two-tone etched look of Color_High and Color_Low, the pressed look
// (Down) while the left mouse button or the space key is held, the mouse, keyboard and accelerator
// handling that leads to a click, and the caption with its focus frame. The subclasses paint their
// mark and decide what a click by the user does to their state.
//
// A mouse click goes the way of the platform these controls were designed on: pressing takes the
// focus and shows the control pressed while the pointer stays inside; releasing inside first makes the
// platform's click (Click) and then the control's own change of state (ToggleByUser).
#pragma once

#include <QAccessible>
#include <QColor>
#include <QString>
#include <QWidget>

#include <limits>

class TkvCanvas;

enum class TAlignment { taLeft, taRight };
enum class TTextStyle { txNone, txRaised, txLowered };

class TkvCheckControl : public QWidget {
    Q_OBJECT
public:
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    QColor CheckColor() const { return FCheckColor; }
    void SetCheckColor(const QColor& value);
    QColor Color_High() const { return FColor_High; }
    void SetColor_High(const QColor& value);
    QColor Color_Low() const { return FColor_Low; }
    void SetColor_Low(const QColor& value);
    bool Down() const { return FDown; }
    void SetDown(bool value);
    TTextStyle TextStyle() const { return FTextStyle; }
    void SetTextStyle(TTextStyle value);

    // Whether the control is checked, and checking or unchecking it from code; what that raises is the
    // subclass's.
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool value) = 0;

    // With the mark on the left, the caption starts this far from the control's left edge.
    static constexpr int CaptionIndent = 17;
    QSize sizeHint() const override;

    // How screen readers see the control: its kind and its mark.
    virtual QAccessible::Role AccessibleRole() const = 0;
    virtual Qt::CheckState MarkState() const = 0;
    // The accelerator's action, also offered to screen readers: take the focus and, once focused, do
    // what a click does.
    void ClickByAccelerator();

protected:
    TkvCheckControl(const QColor& high, const QColor& low, QWidget* parent);

    // The platform's click: raises the subclass's OnClick.
    virtual void Click() = 0;
    // What a click with the mouse, the space key or the accelerator does to the state.
    virtual void ToggleByUser() = 0;

    // The caption at (x, y) in its text style, clipped at `right`, and the focus frame around it, at
    // most `frameLimit` wide.
    void PaintCaption(TkvCanvas& canvas, int x, int y, int right,
                      int frameLimit = std::numeric_limits<int>::max()) const;
    // Tells screen readers that the mark changed.
    void NotifyMarkChanged();

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Inside the control, its right and bottom edges included.
    bool IsInside(const QPoint& pos) const;
    void UpdateAccelerator();

    QString FCaption;
    TAlignment FAlignment = TAlignment::taLeft;
    QColor FCheckColor = Qt::black;
    QColor FColor_High;
    QColor FColor_Low;
    bool FDown = false;
    TTextStyle FTextStyle = TTextStyle::txRaised;
    int FAcceleratorId = 0;
    // The left button was pressed on the control and not yet released.
    bool FMouseHeld = false;
};

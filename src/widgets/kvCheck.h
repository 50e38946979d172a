// The program's painted check box: a box with an etched frame, a check mark for the checked state and
// a dimmed mark for the third, grayed state, beside its caption. Every change of state raises OnClick
// once, whether it comes from code, the space key or the accelerator; a mouse click raises it twice,
// first as the platform's click with the old state and then for the change.
#pragma once

#include "kvCheckControl.h"

#include <functional>

enum class TCheckStyle { ckRaised, ckFlat };
enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TkvCheck : public TkvCheckControl {
    Q_OBJECT
public:
    explicit TkvCheck(QWidget* parent = nullptr);

    // True exactly when State is cbChecked; setting it sets State to cbChecked or cbUnchecked.
    bool Checked() const override { return FState == TCheckBoxState::cbChecked; }
    void SetChecked(bool value) override;
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState value);
    // ckFlat adds a second frame, with the colours the other way round, around the box.
    TCheckStyle CheckStyle() const { return FCheckStyle; }
    void SetCheckStyle(TCheckStyle value);

    std::function<void(TkvCheck* Sender)> OnClick;

    QAccessible::Role AccessibleRole() const override { return QAccessible::CheckBox; }
    Qt::CheckState MarkState() const override;

protected:
    void Click() override;
    // Unchecked and grayed become checked, checked becomes unchecked.
    void ToggleByUser() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintMark(TkvCanvas& canvas, int x0, int y0, int x1) const;

    TCheckBoxState FState = TCheckBoxState::cbUnchecked;
    TCheckStyle FCheckStyle = TCheckStyle::ckRaised;
};

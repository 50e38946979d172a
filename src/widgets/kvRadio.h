// The program's painted radio button: a round, square or diamond button with a two-tone outline and a
// dot when checked, beside its caption. Checking it unchecks the other radio buttons of the same parent
// with the same GroupIndex. Setting Checked raises no OnClick; a mouse click raises OnClick once (the
// platform's click of the release), and the button checks itself when it gains the focus.
#pragma once

#include "kvCheckControl.h"

#include <cstdint>
#include <functional>

enum class TButtonShape { btRound, btSquare, btDiamond };

class TkvRadio : public TkvCheckControl {
    Q_OBJECT
public:
    explicit TkvRadio(QWidget* parent = nullptr);

    // Only a checked button is reached with the Tab key; checking it unchecks its group.
    bool Checked() const override { return FChecked; }
    void SetChecked(bool value) override;
    TButtonShape ButtonShape() const { return FButtonShape; }
    void SetButtonShape(TButtonShape value);
    // Radio buttons of one parent with equal indexes exclude each other.
    uint8_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(uint8_t value);

    std::function<void(TkvRadio* Sender)> OnClick;
    // The change notification: raised each time the button becomes checked, by code or by the user.
    std::function<void(TkvRadio* Sender)> OnChange;

    QAccessible::Role AccessibleRole() const override { return QAccessible::RadioButton; }
    Qt::CheckState MarkState() const override { return FChecked ? Qt::Checked : Qt::Unchecked; }

protected:
    void Click() override;
    // A click checks the button; a checked one stays checked.
    void ToggleByUser() override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UncheckGroup();

    bool FChecked = false;
    TButtonShape FButtonShape = TButtonShape::btDiamond;
    uint8_t FGroupIndex = 0;
};

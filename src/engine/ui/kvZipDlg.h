// The engine's message and password dialog. The engine describes a question by a dialog context
// (kind << 16 | number) and a set of buttons; this form turns that into a modal window laid out in
// dialog units of the message font, the way the system's own message boxes are measured, so that the
// dialog grows with the font and the text instead of with fixed pixel sizes.
#pragma once

#include "kvZipTypes.h"

#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

// Dialog kinds carried in bits 16-20 of a dialog context.
enum TZipDlgKind {
    zdkWarning = 0x10,
    zdkError = 0x11,
    zdkInformation = 0x12,
    zdkConfirmation = 0x13,
    zdkPassword = 0x14
};

class TZipDialogBox : public QDialog {
    Q_OBJECT
public:
    TZipDialogBox(const QString& title, const QString& msg, TMsgDlgButtons btns, int context,
                  QWidget* parent = nullptr);

    // The kind of a dialog context; kinds below warning count as warning, above password as password.
    static TZipDlgKind KindOf(int context);
    // The modal result of the button at `btn`'s position (mrYes for mbYes and so on).
    static int ModalResultOf(TMsgDlgBtn btn);

    TZipDlgKind Kind() const { return kind_; }
    // The text typed into the password edit; empty for the other kinds.
    QString EditText() const;
    QPushButton* DefaultButton() const { return defaultButton_; }
    QPushButton* EscButton() const { return escButton_; }

    // Shows the dialog modally and returns the modal result of the button that closed it.
    int ShowModal();

public slots:
    // Esc and the window's close box answer as the Esc button would; without one, as Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TDialogUnits {
        int horz; // average character width, in pixels
        int vert; // character height, in pixels
        int X(int units) const { return units * horz / 4; }
        int Y(int units) const { return units * vert / 8; }
    };

    void CreateButtons(TMsgDlgButtons btns);
    // Closes the dialog with `result`, unless the password typed is too long.
    void Finish(int result);
    void ChooseDefaultAndEscButtons(int context);
    void LayOut();
    void CentreOnScreen();
    bool KindBeeps() const { return kind_ != zdkPassword; }

    TZipDlgKind kind_;
    TDialogUnits units_{};
    QLabel* text_ = nullptr;
    QLabel* image_ = nullptr;
    QLineEdit* edit_ = nullptr;
    bool passwordEdit_ = false; // edit_ takes a password (not a name typed to confirm a wipe)
    std::vector<std::pair<TMsgDlgBtn, QPushButton*>> buttons_;
    QPushButton* defaultButton_ = nullptr;
    QPushButton* escButton_ = nullptr;
};

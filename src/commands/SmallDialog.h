// What the two small modal windows of the archive commands (the confirmation and the archive-name
// window) have in common: a fixed single border, the Arial 11-pixel font, and two speed buttons that
// end the modal run with OK or Cancel. Speed buttons take no keyboard focus and neither window has a
// default or cancel button, so Enter and Escape press nothing; closing the window through its title
// bar ends the run with Cancel. The buttons are flat exactly when the main window's flat button style
// is chosen, checked each time the window is shown.
#pragma once

#include <QDialog>

class QFont;
class QFrame;
class QLabel;
class QToolButton;

class TSmallDialog : public QDialog {
    Q_OBJECT
public:
    QToolButton* BtnOk = nullptr;
    QToolButton* BtnCancel = nullptr;
    // The row that tells where the command writes (the folder or the archive); the full text is its
    // hint, the row shows as much as fits.
    QLabel* LabWhere = nullptr;

    // Shows `text` in the where row, the window growing by the row's height and the buttons moving
    // below it; an empty text hides the row and gives the window its designed size.
    void SetWhere(const QString& text);

    // The result of the last modal run (mrOk or mrCancel; mrNone before the first). It stays until the
    // next run: a command may read it again later.
    int ModalResult() const { return result(); }

    // The window's font at another pixel size.
    static QFont FormFont(int pixelSize);

public slots:
    // Ends the modal run with OK; a window that does its work on OK overrides it.
    virtual void BtnOkClick();
    void BtnCancelClick();
    // Closing through the title bar ends the modal run with Cancel.
    void reject() override;

protected:
    TSmallDialog(const char* name, int width, int height, Qt::WindowFlags extraFlags, QWidget* parent);

    // A speed button with a hand cursor and a hint that never takes the keyboard focus.
    QToolButton* AddSpeedButton(QWidget* parent, const char* name, const QString& caption,
                                const QString& hint, int left, int top);
    // BtnOk and BtnCancel at their places; connects their handlers.
    void AddButtons(QWidget* parent, const QString& okCaption, const QString& okHint, int okLeft,
                    const QString& cancelCaption, const QString& cancelHint, int cancelLeft, int top);

    // The where row in `frame` at `top`, hidden; call after AddButtons.
    void AddWhereRow(QFrame* frame, int top);

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    QFrame* FWhereFrame = nullptr;
    QSize FDesignSize;
    QSize FFrameDesignSize;
    QPoint FOkPlace;
    QPoint FCancelPlace;
};

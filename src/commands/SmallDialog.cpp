/*
 * Gives the archive commands' small windows a fixed frame, font and flat-or-raised OK and Cancel
 * speed buttons that end the modal run with mrOk or mrCancel. A derived window creates its buttons
 * with AddButtons and may then call AddWhereRow, which records the designed window and frame sizes
 * and the button places. SetWhere then lays out from that baseline. Every non-spontaneous show
 * re-reads the main window's flat-button setting.
 */
#include "SmallDialog.h"

#include "app/FrmMain.h"
#include "kvZipTypes.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QToolButton>

namespace {

// Every speed button gets this size; callers choose only its top-left corner.
constexpr int kButtonWidth = 71;
constexpr int kButtonHeight = 22;
// Both the label's height and the amount SetWhere grows the window and its frame.
constexpr int kWhereRowHeight = 16;

} // namespace

TSmallDialog::TSmallDialog(const char* name, int width, int height, Qt::WindowFlags extraFlags,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QLatin1String(name));
    setWindowTitle(tr(" Tobolar ..."));
    // Fixed single border with the system menu and minimize only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | extraFlags);
    // SetWhere later changes the height through the same fixed size; the width never changes.
    setFixedSize(width, height);
    setFont(FormFont(11));
}

QFont TSmallDialog::FormFont(int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    return font;
}

QToolButton* TSmallDialog::AddSpeedButton(QWidget* parent, const char* name, const QString& caption,
                                          const QString& hint, int left, int top) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolTip(hint);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, top, kButtonWidth, kButtonHeight);
    return button;
}

void TSmallDialog::AddButtons(QWidget* parent, const QString& okCaption, const QString& okHint, int okLeft,
                              const QString& cancelCaption, const QString& cancelHint, int cancelLeft,
                              int top) {
    BtnOk = AddSpeedButton(parent, "BtnOk", okCaption, okHint, okLeft, top);
    BtnCancel = AddSpeedButton(parent, "BtnCancel", cancelCaption, cancelHint, cancelLeft, top);
    connect(BtnOk, &QToolButton::clicked, this, &TSmallDialog::BtnOkClick);
    connect(BtnCancel, &QToolButton::clicked, this, &TSmallDialog::BtnCancelClick);
}

void TSmallDialog::AddWhereRow(QFrame* frame, int top) {
    FWhereFrame = frame;
    // These sizes and places are the baseline SetWhere adds to, so repeated calls do not stack:
    // with a designed height of 120, SetWhere("a") twice gives 136 both times. BtnOk and BtnCancel
    // are read here, so AddButtons must come first.
    FDesignSize = size();
    FFrameDesignSize = frame->size();
    FOkPlace = BtnOk->pos();
    FCancelPlace = BtnCancel->pos();
    LabWhere = new QLabel(frame);
    LabWhere->setObjectName(QStringLiteral("LabWhere"));
    LabWhere->setTextFormat(Qt::PlainText);
    LabWhere->setAlignment(Qt::AlignCenter);
    // The label starts 10 pixels in and stops 4 short of the frame's right edge; that width also
    // bounds the elided text.
    LabWhere->setGeometry(10, top, frame->width() - 14, kWhereRowHeight);
    LabWhere->hide();
}

void TSmallDialog::SetWhere(const QString& text) {
    // Example: an empty text gives grow 0, which restores the designed size and the buttons'
    // recorded places.
    const int grow = text.isEmpty() ? 0 : kWhereRowHeight;
    setFixedSize(FDesignSize.width(), FDesignSize.height() + grow);
    FWhereFrame->resize(FFrameDesignSize.width(), FFrameDesignSize.height() + grow);
    BtnOk->move(FOkPlace + QPoint(0, grow));
    BtnCancel->move(FCancelPlace + QPoint(0, grow));
    // A long path keeps its beginning and its end: the folder's name is at the end.
    LabWhere->setText(QFontMetrics(LabWhere->font()).elidedText(text, Qt::ElideMiddle, LabWhere->width()));
    LabWhere->setToolTip(text);
    LabWhere->setVisible(!text.isEmpty());
}

void TSmallDialog::BtnOkClick() {
    // done() sets result(), which ModalResult returns until the next run.
    done(mrOk);
}

void TSmallDialog::BtnCancelClick() {
    done(mrCancel);
}

void TSmallDialog::reject() {
    done(mrCancel);
}

// A dialog would take Escape as its cancel key; these windows have none.
void TSmallDialog::keyPressEvent(QKeyEvent* event) {
    // Escape matches the Cancel sequence; accepting it here keeps QDialog from calling reject.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSmallDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimizing; only an
    // explicit show re-reads the style.
    if (!event->spontaneous())
        FormShow();
}

void TSmallDialog::FormShow() {
    // Without a main window the buttons stay raised.
    const bool flat = MainForm && MainForm->SubMenuButtonsFlat->isChecked();
    // A window may be shown before or without AddButtons, so either button can be null.
    for (QToolButton* button : {BtnOk, BtnCancel})
        if (button)
            button->setAutoRaise(flat);
}

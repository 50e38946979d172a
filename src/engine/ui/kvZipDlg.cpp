#include "kvZipDlg.h"

#include "kvZipLibApi.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <array>

namespace {

// Buttons in the order they stand in the dialog; Help never gets a button.
constexpr std::array<TMsgDlgBtn, 10> kButtonOrder = {
    TMsgDlgBtn::mbYes,     TMsgDlgBtn::mbNo,      TMsgDlgBtn::mbOK,     TMsgDlgBtn::mbCancel,
    TMsgDlgBtn::mbAbort,   TMsgDlgBtn::mbRetry,   TMsgDlgBtn::mbIgnore, TMsgDlgBtn::mbAll,
    TMsgDlgBtn::mbNoToAll, TMsgDlgBtn::mbYesToAll};

// Button captions are messages 10220 + the button's position.
constexpr int kFirstCaptionId = 10220;

constexpr int kIconSize = 32;
// Characters of a password the libraries take whole; a longer one is refused, never cut.
constexpr int kPasswordMaxLength = KVZ_PASSWORD_MAX;
constexpr int kPasswordMinChars = 80;

// The average character width the system's dialogs measure with: the mean advance of the 52 letters.
int AverageCharWidth(const QFontMetrics& fm) {
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return std::max(1, (fm.horizontalAdvance(letters) + 26) / 52);
}

// A caption as it is drawn: a single '&' marks the mnemonic and takes no room, "&&" is one '&'.
QString DrawnCaption(const QString& caption) {
    QString drawn;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        drawn += caption[i];
    }
    return drawn;
}

QStyle::StandardPixmap IconOf(TZipDlgKind kind) {
    switch (kind) {
    case zdkWarning:
        return QStyle::SP_MessageBoxWarning;
    case zdkError:
        return QStyle::SP_MessageBoxCritical;
    case zdkInformation:
        return QStyle::SP_MessageBoxInformation;
    case zdkConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    case zdkPassword:
        break;
    }
    return QStyle::SP_CustomBase;
}

QScreen* ScreenFor(const QWidget* widget) {
    if (widget->parentWidget())
        return widget->parentWidget()->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

TZipDialogBox::TZipDialogBox(const QString& title, const QString& msg, TMsgDlgButtons btns, int context,
                             QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      kind_(KindOf(context)) {
    setWindowTitle(title);
    setFont(QApplication::font("QMessageBox"));
    const QFontMetrics fm(font());
    units_ = {AverageCharWidth(fm), fm.height()};

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("kvdText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setText(msg);

    if (kind_ != zdkPassword) {
        image_ = new QLabel(this);
        image_->setObjectName(QStringLiteral("Image"));
        image_->setPixmap(style()->standardIcon(IconOf(kind_), nullptr, this).pixmap(kIconSize, kIconSize));
    } else {
        edit_ = new QLineEdit(this);
        edit_->setObjectName(QStringLiteral("kvdEdit"));
        // A name typed to confirm a wipe is no secret: the user must see what was typed.
        if (context != DHC_FormEraseTyped) {
            passwordEdit_ = true;
            edit_->setEchoMode(QLineEdit::Password);
            // The mask character is '*' whatever the style would draw.
            edit_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        }
    }

    CreateButtons(btns);
    ChooseDefaultAndEscButtons(context);
    LayOut();

    if (edit_)
        edit_->setFocus();
    else if (defaultButton_)
        defaultButton_->setFocus();
}

TZipDlgKind TZipDialogBox::KindOf(int context) {
    const int kind = (context >> 16) & 0x1F;
    if (kind < zdkWarning)
        return zdkWarning;
    if (kind > zdkPassword)
        return zdkPassword;
    return static_cast<TZipDlgKind>(kind);
}

int TZipDialogBox::ModalResultOf(TMsgDlgBtn btn) {
    switch (btn) {
    case TMsgDlgBtn::mbYes:
        return mrYes;
    case TMsgDlgBtn::mbNo:
        return mrNo;
    case TMsgDlgBtn::mbOK:
        return mrOk;
    case TMsgDlgBtn::mbCancel:
        return mrCancel;
    case TMsgDlgBtn::mbAbort:
        return mrAbort;
    case TMsgDlgBtn::mbRetry:
        return mrRetry;
    case TMsgDlgBtn::mbIgnore:
        return mrIgnore;
    case TMsgDlgBtn::mbAll:
        return mrAll;
    case TMsgDlgBtn::mbNoToAll:
        return mrNoToAll;
    case TMsgDlgBtn::mbYesToAll:
        return mrYesToAll;
    case TMsgDlgBtn::mbHelp:
        break;
    }
    return mrNone;
}

QString TZipDialogBox::EditText() const {
    return edit_ ? edit_->text() : QString();
}

int TZipDialogBox::ShowModal() {
    return exec();
}

void TZipDialogBox::reject() {
    if (escButton_)
        escButton_->click();
    else
        done(mrCancel);
}

void TZipDialogBox::showEvent(QShowEvent* event) {
    CentreOnScreen();
    QDialog::showEvent(event);
    if (KindBeeps())
        QApplication::beep();
}

void TZipDialogBox::keyPressEvent(QKeyEvent* event) {
    // Without an Esc button the Esc key does nothing, as in the system's message boxes.
    if (event->key() == Qt::Key_Escape && !escButton_) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TZipDialogBox::CreateButtons(TMsgDlgButtons btns) {
    int created = 0;
    for (TMsgDlgBtn btn : kButtonOrder) {
        if (!btns.Contains(btn))
            continue;
        const int position = static_cast<int>(btn);
        auto* button = new QPushButton(QString::fromStdString(GetMsg(kFirstCaptionId + position)), this);
        button->setObjectName(QStringLiteral("kvdlg%1").arg(++created));
        const int result = ModalResultOf(btn);
        connect(button, &QPushButton::clicked, this, [this, result] { Finish(result); });
        buttons_.emplace_back(btn, button);
    }
}

// A password longer than the libraries take is refused in the dialog itself, which stays open with the
// reason in place of its question: a line edit's length limit would cut a pasted password silently.
void TZipDialogBox::Finish(int result) {
    if (passwordEdit_ && result == mrOk && edit_->text().toUcs4().size() > kPasswordMaxLength) {
        text_->setText(QString::fromStdString(GetMsg(PW_TooLong)));
        edit_->selectAll();
        edit_->setFocus();
        return;
    }
    done(result);
}

void TZipDialogBox::ChooseDefaultAndEscButtons(int context) {
    auto find = [this](TMsgDlgBtn btn) -> QPushButton* {
        for (const auto& [b, button] : buttons_)
            if (b == btn)
                return button;
        return nullptr;
    };
    auto firstOf = [&find](std::initializer_list<TMsgDlgBtn> candidates) -> QPushButton* {
        for (TMsgDlgBtn btn : candidates)
            if (QPushButton* button = find(btn))
                return button;
        return nullptr;
    };
    // Whether to wipe a disk is never answered by a stray Enter: No is the default there.
    defaultButton_ = context == DHC_FormErase
                         ? firstOf({TMsgDlgBtn::mbNo})
                         : firstOf({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbYes, TMsgDlgBtn::mbRetry});
    escButton_ = firstOf({TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK});
    if (defaultButton_)
        defaultButton_->setDefault(true);
}

// Measures everything in dialog units of the message font: margins 8 x 8, spacing 10 x 10 between
// the text and the controls under it, buttons 50 x 14 (all as wide as the widest caption needs),
// 4 units apart in a centred row at the bottom.
void TZipDialogBox::LayOut() {
    const int horzMargin = units_.X(8), vertMargin = units_.Y(8);
    const int horzSpacing = units_.X(10), vertSpacing = units_.Y(10);
    const int buttonSpacing = units_.X(4);
    const QFontMetrics fm(font());

    int buttonWidth = units_.X(50);
    int buttonHeight = units_.Y(14);
    for (const auto& [btn, button] : buttons_) {
        buttonWidth = std::max({buttonWidth, fm.horizontalAdvance(DrawnCaption(button->text())) + units_.X(8),
                                button->minimumSizeHint().width()});
        buttonHeight = std::max(buttonHeight, button->minimumSizeHint().height());
    }

    const QRect screen = ScreenFor(this)->geometry();
    const int maxTextWidth = std::max(1, screen.width() / 2);
    const QRect textRect = fm.boundingRect(QRect(0, 0, maxTextWidth, 0), Qt::TextWordWrap, text_->text());
    const int textWidth = std::min(maxTextWidth, textRect.width() + 1);
    const int textHeight = std::max(textRect.height(), text_->heightForWidth(textWidth));

    int iconTextWidth = textWidth;
    int iconTextHeight = textHeight;
    if (image_) {
        iconTextWidth += kIconSize + horzSpacing;
        iconTextHeight = std::max(iconTextHeight, kIconSize);
    }

    const int count = static_cast<int>(buttons_.size());
    const int buttonGroupWidth = count > 0 ? count * buttonWidth + (count - 1) * buttonSpacing : 0;
    const int editWidth = edit_ ? kPasswordMinChars * units_.horz : 0;
    const int contentWidth = std::max({iconTextWidth, buttonGroupWidth, editWidth});
    const int clientWidth = contentWidth + 2 * horzMargin;

    int y = vertMargin;
    int x = horzMargin;
    if (image_) {
        image_->setGeometry(x, y, kIconSize, kIconSize);
        x += kIconSize + horzSpacing;
    }
    text_->setGeometry(x, y, textWidth, textHeight);
    y += iconTextHeight + vertSpacing;

    if (edit_) {
        const int editHeight = edit_->sizeHint().height();
        edit_->setGeometry(horzMargin, y, contentWidth, editHeight);
        y += editHeight + vertSpacing;
    }

    int buttonX = (clientWidth - buttonGroupWidth) / 2;
    for (const auto& [btn, button] : buttons_) {
        button->setGeometry(buttonX, y, buttonWidth, buttonHeight);
        buttonX += buttonWidth + buttonSpacing;
    }
    y += buttonHeight + vertMargin;

    setFixedSize(clientWidth, y);
}

void TZipDialogBox::CentreOnScreen() {
    // Centres the whole window, its frame included, once the frame is known.
    const QRect available = ScreenFor(this)->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(available.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

// The engine's dialog: buttons, captions, results, default and Esc buttons, icons, the password edit,
// the layout in dialog units, and the Qt provider that shows it for the engine.
#include "DialogOwner.h"
#include "ZipUiQt.h"
#include "commands/FrmProgress.h"
#include "kvZipDlg.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Packs the dialog kind above bit 16 and the number into the low 16 bits, for example
// Context(0x12, 10000) = 0x120000 | 0x2710 = 0x122710; a number above 0xFFFF would spill into the
// kind bits.
constexpr int Context(int kind, int number) {
    return kind << 16 | number;
}

TMsgDlgButtons ButtonsOf(std::initializer_list<TMsgDlgBtn> buttons) {
    return TMsgDlgButtons(buttons);
}

// The dialog's buttons from left to right.
QList<QPushButton*> ButtonsLeftToRight(const QDialog& dialog) {
    // findChildren returns children in no order the dialog promises, so the buttons are sorted by
    // their x position to get the order a user sees.
    QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return buttons;
}

// Runs `dialog` modally while `drive` inspects it and closes it from inside the modal loop. If the
// driver returns early on a failed check, a guard closes the dialog so the test cannot hang.
int RunDialog(TZipDialogBox& dialog, const std::function<void(TZipDialogBox&)>& drive) {
    // A zero-delay timer fires only once ShowModal's own event loop runs, so the driver sees the
    // dialog already shown and modal.
    QTimer::singleShot(0, &dialog, [&] { drive(dialog); });
    // Both timers are children of the dialog, so neither can fire after it is destroyed; the guard
    // answers -1, a value no button gives.
    QTimer::singleShot(30000, &dialog, [&] { dialog.done(-1); });
    return dialog.ShowModal();
}

// The same for a dialog that some code under test creates: once it is open, the driver gets it.
void DriveNextModalDialog(const std::function<void(TZipDialogBox&)>& drive) {
    // The poll timer is owned by the application object, so it outlives the test slot that starts
    // it and keeps firing inside the modal loop of the code under test.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    // attempts counts empty ticks: 3000 ticks of 10 ms give the code under test about 30 seconds
    // to open its dialog.
    QObject::connect(poll, &QTimer::timeout, [poll, drive, attempts = 0]() mutable {
        auto* dialog = qobject_cast<TZipDialogBox*>(QApplication::activeModalWidget());
        if (!dialog && ++attempts < 3000)
            return;
        // The timer is stopped and scheduled for deletion before the driver runs, so a driver that
        // spins its own event loop cannot be re-entered by a later tick.
        poll->deleteLater();
        poll->stop();
        // On failure QVERIFY2 records the failure and returns from the lambda, so the driver is
        // never called with a null dialog.
        QVERIFY2(dialog, "no engine dialog was opened");
        // The same 30-second guard as in RunDialog, so a driver that returns early on a failed
        // check still ends the modal loop.
        QTimer::singleShot(30000, dialog, [dialog] { dialog->done(-1); });
        drive(*dialog);
    });
    poll->start();
}

// Types `text` into `widget` key by key; unlike QTest::keyClicks it handles letters beyond Latin-1.
void TypeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        // Key_unknown with the character as the event's text makes the line edit insert the text
        // itself, whatever key code the character would have.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

QImage StandardIconImage(const QWidget& widget, QStyle::StandardPixmap icon) {
    // A 32 by 32 image of the style's own icon, the size the dialog's icon label is expected to
    // have, so the two can be compared pixel for pixel.
    return widget.style()->standardIcon(icon, nullptr, &widget).pixmap(32, 32).toImage();
}

} // namespace

class ZipDialogTest : public QObject {
    Q_OBJECT
private slots:
    void buttonsFollowTheSet_data();
    void buttonsFollowTheSet();
    void everyButtonAnswersItsResult_data();
    void everyButtonAnswersItsResult();
    void iconFollowsTheKind_data();
    void iconFollowsTheKind();
    void escWithoutEscButtonKeepsTheDialogOpen();
    void textAndButtonsAreLaidOutInDialogUnits();
    void longTextWrapsWithinHalfTheScreen();
    void dialogIsCentredOnTheScreen();
    void passwordEditIsMaskedLimitedAndFocused();
    void passwordIsReturnedWithEnter();
    void wipeConfirmationEditShowsWhatIsTyped();
    void providerReturnsThePasswordOnlyOnOk_data();
    void providerReturnsThePasswordOnlyOnOk();
    void providerPassesTheMessageAndResult();
    void providerPutsTheDialogAboveTheProgressWindow();
    void providerShowsDialogsOfOtherThreadsOnTheGuiThread();
    void everyWindowOfAnActionStaysOnTop();
    void providerWaitCursorIsOneLevel();
};

// ---- buttons

void ZipDialogTest::buttonsFollowTheSet_data() {
    QTest::addColumn<int>("context");
    // The button set travels through the table as its raw bits and is rebuilt with FromBits in the
    // test.
    QTest::addColumn<uint>("buttons");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("defaultCaption");
    QTest::addColumn<QString>("escCaption");
    QTest::addColumn<int>("escResult");

    using B = TMsgDlgBtn;
    // Captions are listed left to right; the order the set is built in does not matter, as the
    // next row builds Cancel, No, Yes and expects Tak, Nie, Anuluj.
    QTest::newRow("information, OK alone")
        << Context(0x12, 10000) << ButtonsOf({B::mbOK}).Bits() << QStringList{"&OK"} << "&OK"
        << "&OK" << int(mrOk);
    QTest::newRow("warning, Yes No Cancel")
        << Context(0x10, 10006) << ButtonsOf({B::mbCancel, B::mbNo, B::mbYes}).Bits()
        << QStringList{"&Tak", "&Nie", "&Anuluj"} << "&Tak"
        << "&Anuluj" << int(mrCancel);
    QTest::newRow("confirmation, Yes No") << Context(0x13, 10015) << ButtonsOf({B::mbNo, B::mbYes}).Bits()
                                          << QStringList{"&Tak", "&Nie"} << "&Tak"
                                          << "&Nie" << int(mrNo);
    // The same Yes and No pair as the row above, but this context moves the default from Yes to
    // No.
    QTest::newRow("wiping a disk: No is the default")
        << DHC_FormErase << ButtonsOf({B::mbNo, B::mbYes}).Bits() << QStringList{"&Tak", "&Nie"} << "&Nie"
        << "&Nie" << int(mrNo);
    // Cancel comes before Retry: the row keeps a fixed order, Yes, No, OK, Cancel, Abort, Retry,
    // Ignore, All, NoToAll, YesToAll, as the every-button row shows.
    QTest::newRow("error, Retry Cancel")
        << Context(0x11, 10010) << ButtonsOf({B::mbRetry, B::mbCancel}).Bits()
        << QStringList{"&Anuluj", "Pon&ów"} << "Pon&ów"
        << "&Anuluj" << int(mrCancel);
    // With no Cancel or No in the set, Esc goes to OK as well.
    QTest::newRow("OK wins the default over Yes and Retry")
        << Context(0x13, 1) << ButtonsOf({B::mbRetry, B::mbYes, B::mbOK}).Bits()
        << QStringList{"&Tak", "&OK", "Pon&ów"} << "&OK"
        << "&OK" << int(mrOk);
    QTest::newRow("password, OK Cancel All")
        << Context(0x14, 10003) << ButtonsOf({B::mbOK, B::mbCancel, B::mbAll}).Bits()
        << QStringList{"&OK", "&Anuluj", "Anuluj wszystkie"} << "&OK"
        << "&Anuluj" << int(mrCancel);
    // Help is in the set but gets no button, leaving ten captions in the fixed order, with OK as
    // the default and Cancel for Esc.
    QTest::newRow("every button, Help left out")
        << Context(0x12, 1)
        << ButtonsOf({B::mbHelp, B::mbYesToAll, B::mbNoToAll, B::mbAll, B::mbIgnore, B::mbRetry, B::mbAbort,
                      B::mbCancel, B::mbOK, B::mbNo, B::mbYes})
               .Bits()
        << QStringList{"&Tak",
                       "&Nie",
                       "&OK",
                       "&Anuluj",
                       "&Przerwij",
                       "Pon&ów",
                       "&Ignoruj",
                       "Anuluj wszystkie",
                       "Nie dla wszystkich",
                       "Tak dla wszystkich"}
        << "&OK"
        << "&Anuluj" << int(mrCancel);
}

void ZipDialogTest::buttonsFollowTheSet() {
    QFETCH(int, context);
    QFETCH(uint, buttons);
    QFETCH(QStringList, captions);
    QFETCH(QString, defaultCaption);
    QFETCH(QString, escCaption);
    QFETCH(int, escResult);

    TZipDialogBox dialog("Tytuł", "Wiadomość", TMsgDlgButtons::FromBits(buttons), context);
    const int result = RunDialog(dialog, [&](TZipDialogBox& d) {
        QCOMPARE(d.windowTitle(), QString("Tytuł"));
        const QList<QPushButton*> row = ButtonsLeftToRight(d);
        QStringList shown, names;
        // Object names are numbered from 1 in screen order, so the first button from the left must
        // be kvdlg1.
        for (QPushButton* b : row) {
            shown << b->text();
            names << b->objectName();
        }
        QCOMPARE(shown, captions);
        QStringList expectedNames;
        for (int i = 1; i <= captions.size(); ++i)
            expectedNames << QString("kvdlg%1").arg(i);
        QCOMPARE(names, expectedNames);

        QVERIFY(d.DefaultButton());
        QCOMPARE(d.DefaultButton()->text(), defaultCaption);
        QVERIFY(d.DefaultButton()->isDefault());
        // Exactly one button is the default: the one DefaultButton reports.
        for (QPushButton* b : row)
            QCOMPARE(b->isDefault(), b == d.DefaultButton());
        QVERIFY(d.EscButton());
        QCOMPARE(d.EscButton()->text(), escCaption);
        // Esc closes the dialog with the Esc button's result, which the test then compares with
        // escResult.
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    QCOMPARE(result, escResult);
}

void ZipDialogTest::everyButtonAnswersItsResult_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expected");
    // The results are listed in the same fixed left-to-right order as the buttons.
    const int results[] = {mrYes,   mrNo,     mrOk,  mrCancel,  mrAbort,
                           mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll};
    for (int i = 0; i < 10; ++i)
        QTest::addRow("button %d", i + 1) << i << results[i];
}

void ZipDialogTest::everyButtonAnswersItsResult() {
    QFETCH(int, position);
    QFETCH(int, expected);
    // 0x3FF sets the ten lowest bits, which gives the ten buttons of the fixed row; the slot
    // checks that there are exactly ten.
    TZipDialogBox dialog("", "", TMsgDlgButtons::FromBits(0x3FF), Context(0x13, 1));
    const int result = RunDialog(dialog, [&](TZipDialogBox& d) {
        const QList<QPushButton*> row = ButtonsLeftToRight(d);
        QCOMPARE(row.size(), 10);
        QTest::mouseClick(row[position], Qt::LeftButton);
    });
    QCOMPARE(result, expected);
}

// ---- icons

void ZipDialogTest::iconFollowsTheKind_data() {
    QTest::addColumn<int>("context");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon"); // a QStyle::StandardPixmap, or -1 for none

    // Contexts 0x10 to 0x14 in the upper half map to warning, error, information, confirmation and
    // password, each with its own standard icon except password.
    QTest::newRow("warning") << Context(0x10, 10006) << int(zdkWarning) << int(QStyle::SP_MessageBoxWarning);
    QTest::newRow("error") << Context(0x11, 10001) << int(zdkError) << int(QStyle::SP_MessageBoxCritical);
    QTest::newRow("information") << Context(0x12, 10000) << int(zdkInformation)
                                 << int(QStyle::SP_MessageBoxInformation);
    QTest::newRow("confirmation") << Context(0x13, 1) << int(zdkConfirmation)
                                  << int(QStyle::SP_MessageBoxQuestion);
    QTest::newRow("password") << Context(0x14, 10004) << int(zdkPassword) << -1;
    // A kind of 0 is below every listed kind and the dialog treats it as a warning.
    QTest::newRow("kind bits 0 act as warning")
        << Context(0, 10007) << int(zdkWarning) << int(QStyle::SP_MessageBoxWarning);
    // 0x1F is above the password kind and is treated as password.
    QTest::newRow("kind above password acts as password") << Context(0x1F, 5) << int(zdkPassword) << -1;
    // The context is 0x120007 with bit 21 set as well; if that bit were counted the kind would be
    // above password, yet information is expected.
    QTest::newRow("bits above the kind are not the kind")
        << (Context(0x12, 7) | 0x200000) << int(zdkInformation) << int(QStyle::SP_MessageBoxInformation);
}

void ZipDialogTest::iconFollowsTheKind() {
    QFETCH(int, context);
    QFETCH(int, kind);
    QFETCH(int, icon);

    TZipDialogBox dialog("", "Tekst", ButtonsOf({TMsgDlgBtn::mbOK}), context);
    QCOMPARE(int(dialog.Kind()), kind);
    auto* image = dialog.findChild<QLabel*>("Image");
    auto* text = dialog.findChild<QLabel*>("kvdText");
    QVERIFY(text);
    // The edit exists exactly when the kind is password.
    QCOMPARE(dialog.findChild<QLineEdit*>("kvdEdit") != nullptr, kind == zdkPassword);
    if (icon < 0) {
        QVERIFY(!image);
        return;
    }
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(32, 32));
    QCOMPARE(image->pixmap().toImage(), StandardIconImage(dialog, QStyle::StandardPixmap(icon)));
    // The icon sits wholly to the left of the text.
    QVERIFY(image->geometry().right() < text->geometry().left());
    // With an icon the text area is at least as high as the icon.
    QVERIFY(dialog.findChildren<QPushButton*>().first()->y() >= image->geometry().bottom());
}

// ---- keys and layout

void ZipDialogTest::escWithoutEscButtonKeepsTheDialogOpen() {
    using B = TMsgDlgBtn;
    // No Cancel, No or OK in the set, so there is no Esc button and Esc must leave the dialog
    // open.
    TZipDialogBox dialog("", "Błąd dysku", ButtonsOf({B::mbAbort, B::mbRetry, B::mbIgnore}),
                         Context(0x11, 1));
    const int result = RunDialog(dialog, [&](TZipDialogBox& d) {
        QVERIFY(!d.EscButton());
        QCOMPARE(d.DefaultButton()->text(), QString("Pon&ów"));
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
        // The rightmost button of Abort, Retry, Ignore is Ignore, so the dialog ends with
        // mrIgnore.
        QTest::mouseClick(ButtonsLeftToRight(d).last(), Qt::LeftButton);
    });
    QCOMPARE(result, int(mrIgnore));
}

void ZipDialogTest::textAndButtonsAreLaidOutInDialogUnits() {
    using B = TMsgDlgBtn;
    TZipDialogBox dialog("", "Krótki tekst", ButtonsOf({B::mbYes, B::mbNo, B::mbNoToAll, B::mbYesToAll}),
                         Context(0x13, 1));
    const QFontMetrics fm(dialog.font());
    // The average character width, rounded to nearest: the advance of the 52 letters plus half of
    // 52, divided by 52; a horizontal dialog unit is a quarter of it and a vertical one an eighth
    // of the font height, so 50 units at an average of 7 pixels is 50 * 7 / 4 = 87 pixels.
    const int avgWidth =
        (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 26) / 52;
    const QList<QPushButton*> row = ButtonsLeftToRight(dialog);
    QCOMPARE(row.size(), 4);

    const int width = row.first()->width();
    for (QPushButton* b : row) {
        QCOMPARE(b->width(), width);
        QCOMPARE(b->height(), row.first()->height());
        QCOMPARE(b->y(), row.first()->y());
        // Whatever the unit minimum, each button is also wide enough for its caption without the
        // "&".
        QVERIFY(b->width() >= fm.horizontalAdvance(b->text().remove('&')));
    }
    QVERIFY(width >= 50 * avgWidth / 4);
    QVERIFY(row.first()->height() >= 14 * fm.height() / 8);
    for (int i = 1; i < row.size(); ++i)
        QCOMPARE(row[i]->x() - row[i - 1]->geometry().right() - 1, 4 * avgWidth / 4);
    // The row is centred.
    const int leftGap = row.first()->x();
    const int rightGap = dialog.width() - row.last()->geometry().right() - 1;
    QVERIFY(std::abs(leftGap - rightGap) <= 1);
    // The buttons are at the bottom, a margin above the edge.
    QCOMPARE(dialog.height() - row.first()->geometry().bottom() - 1, 8 * fm.height() / 8);
    auto* image = dialog.findChild<QLabel*>("Image");
    // The icon sits at 8 units from the left edge and 8 from the top.
    QCOMPARE(image->pos(), QPoint(8 * avgWidth / 4, 8 * fm.height() / 8));
}

void ZipDialogTest::longTextWrapsWithinHalfTheScreen() {
    // Forty copies of a sentence are far wider than half of any common screen, so the label must
    // wrap.
    const QString text =
        QString("Ten bardzo długi komunikat musi się zawinąć w kilku wierszach. ").repeated(40);
    TZipDialogBox dialog("", text, ButtonsOf({TMsgDlgBtn::mbOK}), Context(0x12, 1));
    auto* label = dialog.findChild<QLabel*>("kvdText");
    QVERIFY(label->wordWrap());
    QVERIFY(label->width() <= QGuiApplication::primaryScreen()->geometry().width() / 2);
    // The label is at least as high as its wrapped text needs at its width.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    QVERIFY(label->height() > 3 * label->fontMetrics().height());
}

void ZipDialogTest::dialogIsCentredOnTheScreen() {
    TZipDialogBox dialog("", "Tekst", ButtonsOf({TMsgDlgBtn::mbOK}), Context(0x12, 1));
    const int result = RunDialog(dialog, [&](TZipDialogBox& d) {
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // A 2-pixel tolerance allows for rounding when an odd size is centred.
        QVERIFY((d.frameGeometry().center() - centre).manhattanLength() <= 2);
        // Return presses the default button, OK here.
        QTest::keyClick(&d, Qt::Key_Return);
    });
    QCOMPARE(result, int(mrOk));
}

// ---- password

// The name typed to confirm a wipe is shown as it is typed; it is no secret.
void ZipDialogTest::wipeConfirmationEditShowsWhatIsTyped() {
    // This context gives an edit that shows what is typed, unlike the password kind.
    TZipDialogBox dialog("", "Wpisz nazwę", ButtonsOf({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}),
                         DHC_FormEraseTyped);
    const int result = RunDialog(dialog, [&](TZipDialogBox& d) {
        auto* edit = d.findChild<QLineEdit*>("kvdEdit");
        QVERIFY(edit);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QTest::keyClicks(edit, "KOPIA");
        QTest::keyClick(&d, Qt::Key_Return);
    });
    QCOMPARE(result, int(mrOk));
    // EditText is read after the dialog has closed, so the entry outlives the modal loop.
    QCOMPARE(dialog.EditText(), QString("KOPIA"));
}

// A password is counted in characters and never cut: 80 Polish letters are taken whole, a longer
// entry is refused in the dialog, which stays open with the reason in place of its question.
void ZipDialogTest::passwordEditIsMaskedLimitedAndFocused() {
    using B = TMsgDlgBtn;
    TZipDialogBox dialog("Hasło", "Podaj hasło", ButtonsOf({B::mbOK, B::mbCancel}), Context(0x14, 10004));
    // One character over the 80-character limit.
    const QString tooLong(81, 'x');
    // 80 characters of 160 UTF-8 bytes in all, accepted below, so the limit is counted in
    // characters rather than bytes.
    const QString polish(80, QChar(0x0105)); // "ą", two bytes each in UTF-8
    QString refusal;
    const int result = RunDialog(dialog, [&](TZipDialogBox& d) {
        auto* edit = d.findChild<QLineEdit*>("kvdEdit");
        QVERIFY(edit);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QStyleOptionFrame option;
        option.initFrom(edit);
        QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, edit), int('*'));
        QCOMPARE(d.focusWidget(), edit);

        const QFontMetrics fm(d.font());
        const int avgWidth =
            (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 26) / 52;
        // The edit has room for at least 80 average characters.
        QVERIFY(edit->width() >= 80 * avgWidth);
        QVERIFY(d.width() >= edit->width());
        auto* text = d.findChild<QLabel*>("kvdText");
        // The edit lies between the text above it and the button row below it.
        QVERIFY(edit->y() > text->geometry().bottom());
        QVERIFY(edit->geometry().bottom() < ButtonsLeftToRight(d).first()->y());

        QTest::keyClicks(edit, tooLong);
        QCOMPARE(edit->text(), tooLong); // nothing cut while typing
        // OK with the over-long entry does not close the dialog, and the text label now holds the
        // reason.
        QTest::mouseClick(ButtonsLeftToRight(d).first(), Qt::LeftButton);
        QVERIFY(d.isVisible());
        refusal = text->text();
        // setText puts the 80 Polish letters in directly, without typing them.
        edit->setText(polish);
        QTest::mouseClick(ButtonsLeftToRight(d).first(), Qt::LeftButton);
    });
    QCOMPARE(refusal, QString::fromStdString(GetMsg(PW_TooLong)));
    QCOMPARE(result, int(mrOk));
    QCOMPARE(dialog.EditText(), polish);
}

void ZipDialogTest::passwordIsReturnedWithEnter() {
    using B = TMsgDlgBtn;
    TZipDialogBox dialog("", "Podaj hasło", ButtonsOf({B::mbOK, B::mbCancel, B::mbAll}),
                         Context(0x14, 10003));
    const int result = RunDialog(dialog, [&](TZipDialogBox& d) {
        auto* edit = d.findChild<QLineEdit*>("kvdEdit");
        QVERIFY(edit);
        TypeText(edit, "Tajne Hasło");
        // Return in the edit acts as OK, so the entry is returned.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(result, int(mrOk));
    QCOMPARE(dialog.EditText(), QString("Tajne Hasło"));
}

// ---- provider

void ZipDialogTest::providerReturnsThePasswordOnlyOnOk_data() {
    QTest::addColumn<int>("clicked"); // index of the button clicked, from the left
    QTest::addColumn<int>("expectedResult");
    QTest::addColumn<QString>("expectedText");
    // Positions 0, 1 and 2 are OK, Cancel and All in the fixed button order.
    QTest::newRow("OK gives the entry") << 0 << int(mrOk) << "zażółć";
    QTest::newRow("Cancel gives no password") << 1 << int(mrCancel) << "";
    QTest::newRow("CancelAll gives no password") << 2 << int(mrAll) << "";
}

void ZipDialogTest::providerReturnsThePasswordOnlyOnOk() {
    QFETCH(int, clicked);
    QFETCH(int, expectedResult);
    QFETCH(QString, expectedText);

    TZipUiQt ui;
    // The driver is armed before ShowZipDialog because that call blocks until the dialog closes;
    // the poll timer fires inside its modal loop.
    DriveNextModalDialog([clicked](TZipDialogBox& d) {
        QCOMPARE(d.findChild<QLabel*>("kvdText")->text(), QString("Podaj hasło"));
        TypeText(d.findChild<QLineEdit*>("kvdEdit"), "zażółć");
        QTest::mouseClick(ButtonsLeftToRight(d).at(clicked), Qt::LeftButton);
    });
    // msg goes in as the message and, for a password dialog, comes back as the entry.
    std::string msg = "Podaj hasło";
    using B = TMsgDlgBtn;
    const int result =
        ui.ShowZipDialog("Hasło", msg, ButtonsOf({B::mbOK, B::mbCancel, B::mbAll}), Context(0x14, 10003));
    QCOMPARE(result, expectedResult);
    // On OK msg holds the typed entry; on Cancel or All it comes back empty.
    QCOMPARE(QString::fromStdString(msg), expectedText);
}

void ZipDialogTest::providerPassesTheMessageAndResult() {
    TZipUiQt ui;
    DriveNextModalDialog([](TZipDialogBox& d) {
        QCOMPARE(d.windowTitle(), QString("Zapytanie"));
        QCOMPARE(d.findChild<QLabel*>("kvdText")->text(), QString("Nadpisać plik?\nżółw.txt"));
        QTest::mouseClick(ButtonsLeftToRight(d).at(1), Qt::LeftButton);
    });
    std::string msg = "Nadpisać plik?\nżółw.txt";
    using B = TMsgDlgBtn;
    // Position 1 of Yes and No is No, so mrNo comes back.
    QCOMPARE(ui.ShowZipDialog("Zapytanie", msg, ButtonsOf({B::mbYes, B::mbNo}), Context(0x13, 1)), int(mrNo));
    // Only a password dialog gives the message back changed.
    QCOMPARE(msg, std::string("Nadpisać plik?\nżółw.txt"));
}

// The progress window stays on top while the main window is the active one; an engine message owned by
// the main window would open under it.
void ZipDialogTest::providerPutsTheDialogAboveTheProgressWindow() {
    QWidget mainWindow;
    mainWindow.show();
    TProgressFrm progress;
    progress.show();
    // The progress window was shown last, so the main window is activated again and QTRY waits
    // until it is the active one.
    mainWindow.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &mainWindow);
    TZipUiQt ui;
    DriveNextModalDialog([&progress](TZipDialogBox& d) {
        // The dialog is owned by the progress window and itself stays on top, so it opens above
        // that window.
        QCOMPARE(d.parentWidget(), &progress);
        QVERIFY(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        d.done(mrOk);
    });
    std::string msg = "To nie jest archiwum Zip";
    QCOMPARE(ui.ShowZipDialog("", msg, ButtonsOf({TMsgDlgBtn::mbOK}), Context(0x11, 1)), int(mrOk));

    // Without a window on top the dialog belongs to the active window and is an ordinary one.
    progress.hide();
    // With the progress window hidden, the main window is made active once more before the second
    // dialog.
    mainWindow.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &mainWindow);
    DriveNextModalDialog([&mainWindow](TZipDialogBox& d) {
        QCOMPARE(d.parentWidget(), &mainWindow);
        QVERIFY(!d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        d.done(mrOk);
    });
    QCOMPARE(ui.ShowZipDialog("", msg, ButtonsOf({TMsgDlgBtn::mbOK}), Context(0x11, 1)), int(mrOk));
}

// A program running only a file manager's action: its engine dialog and its message boxes stay on top
// and come to the front, though no window of its own is on top to own them.
void ZipDialogTest::everyWindowOfAnActionStaysOnTop() {
    // The flag is read from the native window, which exists only once the widget has been shown;
    // before that the lambda gives false.
    auto onTop = [](const QWidget& window) {
        return window.windowHandle() && window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    {
        // While this object lives, both the engine dialog and a plain message box are expected to
        // stay on top; the test ends its scope before checking that a box is ordinary again.
        TWindowsOnTop actionOnTop;
        TZipUiQt ui;
        bool checked = false;
        DriveNextModalDialog([&](TZipDialogBox& d) {
            QVERIFY(onTop(d));
            // The dialog must also become the active window, not merely lie on top.
            QTRY_COMPARE(QApplication::activeWindow(), &d);
            checked = true;
            d.done(mrOk);
        });
        std::string msg = "To nie jest archiwum Zip";
        QCOMPARE(ui.ShowZipDialog("", msg, ButtonsOf({TMsgDlgBtn::mbOK}), Context(0x11, 1)), int(mrOk));
        // checked shows that the driver really ran before the dialog closed.
        QVERIFY(checked);

        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tobolar"),
                        QStringLiteral("Nie ma takiego archiwum"));
        box.show();
        QVERIFY(onTop(box));
    }
    // Without it a window is an ordinary one.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tobolar"),
                    QStringLiteral("Nie ma takiego archiwum"));
    box.show();
    QVERIFY(!onTop(box));
}

void ZipDialogTest::providerShowsDialogsOfOtherThreadsOnTheGuiThread() {
    TZipUiQt ui;
    DriveNextModalDialog([](TZipDialogBox& d) {
        // Though ShowZipDialog is called from the engine thread, the dialog lives in the GUI
        // thread.
        QCOMPARE(d.thread(), qApp->thread());
        TypeText(d.findChild<QLineEdit*>("kvdEdit"), "hasło");
        QTest::mouseClick(ButtonsLeftToRight(d).first(), Qt::LeftButton);
    });
    // -2 differs from every button result and from the guard's -1, so a result never written is
    // seen.
    int result = -2;
    std::string msg = "Podaj hasło";
    // Atomic because the engine thread writes it while the GUI thread polls it.
    std::atomic<bool> finished = false;
    std::thread engine([&] {
        result =
            ui.ShowZipDialog("", msg, ButtonsOf({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}), Context(0x14, 1));
        // The wait cursor set from the engine thread shows up as the GUI's override cursor,
        // checked below.
        ui.SetScreenCursor(crHourGlass);
        ui.ProcessMessages();
        finished = true;
    });
    // The GUI thread keeps running events until the engine thread is through with it.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
    // join comes only after finished is set, since joining first would block the GUI thread that
    // the dialog and its driver run on.
    engine.join();
    QCOMPARE(result, int(mrOk));
    QCOMPARE(msg, std::string("hasło"));
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Setting crDefault removes the override cursor the engine thread put up.
    ui.SetScreenCursor(crDefault);
    QVERIFY(!QApplication::overrideCursor());
}

void ZipDialogTest::providerWaitCursorIsOneLevel() {
    TZipUiQt ui;
    // A new provider starts with the default cursor and no override cursor.
    QCOMPARE(ui.ScreenCursor(), crDefault);
    QVERIFY(!QApplication::overrideCursor());

    ui.SetScreenCursor(crHourGlass);
    QCOMPARE(ui.ScreenCursor(), crHourGlass);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Setting the same cursor again must not stack a second level.
    ui.SetScreenCursor(crHourGlass);
    // A single crDefault then removes the wait cursor completely.
    ui.SetScreenCursor(crDefault);
    QCOMPARE(ui.ScreenCursor(), crDefault);
    QVERIFY(!QApplication::overrideCursor());

    // Someone else's override cursor survives the engine restoring its own.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    // The wait cursor goes on top of the cross cursor, and restoring takes off only that level.
    ui.SetScreenCursor(crHourGlass);
    ui.SetScreenCursor(crDefault);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // The test removes the cross cursor it set itself.
    QApplication::restoreOverrideCursor();

    // The engine is given the application name as its title.
    QCOMPARE(QString::fromStdString(ui.ApplicationTitle()), QCoreApplication::applicationName());
}

QTEST_MAIN(ZipDialogTest)
#include "ZipDialogTest.moc"

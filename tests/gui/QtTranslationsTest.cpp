// Qt's own dialogs speak Polish once the program has loaded Qt's Polish catalogue, whatever the
// desktop's language: the file chooser's buttons, the input box's and the message box's.
#include "app/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class QtTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void standardButtonsArePolish();
    void fileChooserIsPolish();
};

namespace {

// Collects the caption of every push button inside the window, nested ones included, since
// findChildren searches recursively by default; the '&' shortcut markers are stripped so that a
// caption compares equal to its plain word.
QStringList ButtonTexts(const QWidget& window) {
    QStringList texts;
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        texts << button->text().remove(QLatin1Char('&'));
    return texts;
}

} // namespace

void QtTranslationsTest::initTestCase() {
    // The default locale is fixed to US English first, so Polish captions can come only from the
    // installed catalogue and not from a Polish default locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(InstallQtPolishTranslations(*QCoreApplication::instance()));
}

void QtTranslationsTest::standardButtonsArePolish() {
    QMessageBox box(QMessageBox::Question, "Tobolar", "?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QString("Tak"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove('&'), QString("Nie"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), QString("Anuluj"));

    QInputDialog input;
    // The dialog is shown before its buttons are collected, so they are read as they appear on
    // screen.
    input.show();
    // On failure the message lists the captions that were found.
    QVERIFY2(ButtonTexts(input).contains("Anuluj"), qPrintable(ButtonTexts(input).join(',')));
}

void QtTranslationsTest::fileChooserIsPolish() {
    QFileDialog dialog(nullptr, "Tobolar");
    // Qt's own widget chooser is forced, because a native platform dialog has no QPushButton
    // children to inspect and is not translated by Qt's catalogue.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.show();
    const QStringList texts = ButtonTexts(dialog);
    QVERIFY2(texts.contains("Otwórz") && texts.contains("Anuluj"), qPrintable(texts.join(',')));
    // The English captions must also be gone, so a dialog that mixes both languages fails.
    QVERIFY2(!texts.contains("Open") && !texts.contains("Cancel"), qPrintable(texts.join(',')));
}

QTEST_MAIN(QtTranslationsTest)
#include "QtTranslationsTest.moc"

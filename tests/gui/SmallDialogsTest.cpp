// The confirmation and archive-name windows: their design, the modal results of their buttons and
// of the title bar, keys that press nothing, and the button style taken from the main window.
#include "ModalScript.h"
#include "app/FrmMain.h"
#include "commands/FrmArcNameDlg.h"
#include "commands/FrmOkDlg.h"
#include "kvZipTypes.h"

#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// One main window and both dialogs are created once and shared by every test and row.
class SmallDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowsHaveTheirDesignedSizeAndTexts();
    void speedButtons_data();
    void speedButtons();
    void buttonsEndTheModalRun_data();
    void buttonsEndTheModalRun();
    void enterAndEscapePressNothing_data();
    void enterAndEscapePressNothing();
    void typedNameIsReadBackAsTyped();
    void buttonsFollowTheMainWindowsFlatStyle_data();
    void buttonsFollowTheMainWindowsFlatStyle();
    void whereRowGrowsTheWindowAndShowsTheWholePathAsHint_data();
    void whereRowGrowsTheWindowAndShowsTheWholePathAsHint();

private:
    // Any name other than "OkFrm" gives the archive-name window.
    TSmallDialog* Window(const QString& name) const {
        return name == "OkFrm" ? static_cast<TSmallDialog*>(okFrm_) : arcNameFrm_;
    }

    QTemporaryDir config_;
    TMainForm* mainForm_ = nullptr;
    TArcNameFrm* arcNameFrm_ = nullptr;
    TOkFrm* okFrm_ = nullptr;
};

void SmallDialogsTest::initTestCase() {
    QVERIFY(config_.isValid());
    // User-scope settings go to a temporary folder, so the user's own are neither read nor
    // changed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    mainForm_ = new TMainForm;
    arcNameFrm_ = new TArcNameFrm;
    okFrm_ = new TOkFrm;
    // Each dialog's constructor fills its global pointer, and cleanupTestCase checks that deleting
    // it clears the pointer again.
    QCOMPARE(OkFrm, okFrm_);
    QCOMPARE(ArcNameFrm, arcNameFrm_);
}

void SmallDialogsTest::cleanupTestCase() {
    delete okFrm_;
    delete arcNameFrm_;
    delete mainForm_;
    QVERIFY(!OkFrm);
    QVERIFY(!ArcNameFrm);
}

void SmallDialogsTest::whereRowGrowsTheWindowAndShowsTheWholePathAsHint_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("confirmation") << "OkFrm";
    QTest::newRow("archive name") << "ArcNameFrm";
}

// A long path shows its beginning and its end in the row, all of it in the hint; the buttons move
// below the row, and without a text the window has its designed size again.
void SmallDialogsTest::whereRowGrowsTheWindowAndShowsTheWholePathAsHint() {
    QFETCH(QString, window);
    TSmallDialog* dialog = Window(window);
    const QSize designed = dialog->size();
    const QPoint okPlace = dialog->BtnOk->pos();
    // Six repeats make the path far wider than the row, so it has to be shortened.
    const QString path =
        "Do folderu: /home/użytkownik/" + QString("bardzo długi folder/").repeated(6) + "Dane";
    dialog->SetWhere(path);
    QCOMPARE(dialog->LabWhere->toolTip(), path);
    QVERIFY(dialog->LabWhere->text().startsWith("Do folderu: /home/"));
    QVERIFY(dialog->LabWhere->text().endsWith("/Dane"));
    // The shortened text fits the row's width in the row's own font.
    QVERIFY(dialog->LabWhere->fontMetrics().horizontalAdvance(dialog->LabWhere->text()) <=
            dialog->LabWhere->width());
    QVERIFY(!dialog->LabWhere->isHidden());
    // The row adds 16 pixels of height, and the buttons move down by the same 16.
    QCOMPARE(dialog->size(), designed + QSize(0, 16));
    QCOMPARE(dialog->BtnOk->pos(), okPlace + QPoint(0, 16));
    QWidget* frame = dialog->LabWhere->parentWidget();
    QVERIFY(frame->rect().contains(dialog->LabWhere->geometry()));
    // The row's bottom edge lies at or above the OK button's top, measured in the window's
    // coordinates.
    QVERIFY(dialog->LabWhere->mapTo(dialog, QPoint(0, dialog->LabWhere->height())).y() <=
            dialog->BtnOk->mapTo(dialog, QPoint(0, 0)).y());
    // An empty text hides the row and gives back the designed size and the designed button place.
    dialog->SetWhere(QString());
    QVERIFY(dialog->LabWhere->isHidden());
    QCOMPARE(dialog->size(), designed);
    QCOMPARE(dialog->BtnOk->pos(), okPlace);
}

void SmallDialogsTest::windowsHaveTheirDesignedSizeAndTexts() {
    QCOMPARE(okFrm_->windowTitle(), QString(" Tobolar ..."));
    QCOMPARE(okFrm_->size(), QSize(296, 85));
    // Only the confirmation stays on top, and neither window can be maximised.
    QVERIFY(okFrm_->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(okFrm_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(okFrm_->ArcNameLab->text(), QString("Dodać do archiwum ?"));
    QCOMPARE(okFrm_->ArcNameLab->size(), QSize(273, 33));
    QCOMPARE(okFrm_->ArcNameLab->alignment(), Qt::AlignCenter);
    // The label uses a 13-pixel font while the window uses 11-pixel Arial.
    QCOMPARE(okFrm_->ArcNameLab->font().pixelSize(), 13);
    QCOMPARE(okFrm_->font().pixelSize(), 11);
    QCOMPARE(okFrm_->font().family(), QString("Arial"));

    QCOMPARE(arcNameFrm_->windowTitle(), QString(" Tobolar ..."));
    QCOMPARE(arcNameFrm_->size(), QSize(296, 87));
    QVERIFY(!(arcNameFrm_->windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(arcNameFrm_->ArcNameLab->text(), QString("Nazwa nowego archiwum np: Archiwum.zip"));
    QCOMPARE(arcNameFrm_->ArcNameLab->size(), QSize(273, 21));
    QCOMPARE(arcNameFrm_->EditArcName->size(), QSize(275, 19));
    QCOMPARE(arcNameFrm_->font().pixelSize(), 11);
}

void SmallDialogsTest::speedButtons_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QPoint>("place");
    // The caption carries the '&' shortcut marker and the hint does not.
    QTest::newRow("confirmation yes") << "OkFrm"
                                      << "BtnOk"
                                      << "&Tak"
                                      << "Tak" << QPoint(20, 50);
    QTest::newRow("confirmation no") << "OkFrm"
                                     << "BtnCancel"
                                     << "&Nie"
                                     << "Nie" << QPoint(204, 50);
    QTest::newRow("name ok") << "ArcNameFrm"
                             << "BtnOk"
                             << "&OK"
                             << "Ok" << QPoint(22, 60);
    QTest::newRow("name cancel") << "ArcNameFrm"
                                 << "BtnCancel"
                                 << "&Anuluj"
                                 << "Anuluj" << QPoint(208, 60);
}

void SmallDialogsTest::speedButtons() {
    QFETCH(QString, window);
    QFETCH(QString, button);
    auto* speedButton = Window(window)->findChild<QToolButton*>(button);
    QVERIFY(speedButton);
    QTEST(speedButton->text(), "caption");
    QTEST(speedButton->toolTip(), "hint");
    QCOMPARE(speedButton->size(), QSize(71, 22));
    QFETCH(QPoint, place);
    // Where the design places it inside its frame or on the window.
    QCOMPARE(speedButton->pos(), place);
    // The buttons never take focus, so Enter cannot press a focused button.
    QCOMPARE(speedButton->focusPolicy(), Qt::NoFocus);
    QCOMPARE(speedButton->cursor().shape(), Qt::PointingHandCursor);
}

void SmallDialogsTest::buttonsEndTheModalRun_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    for (const char* window : {"OkFrm", "ArcNameFrm"}) {
        // Closing from the title bar gives the same result as Cancel.
        QTest::newRow(QByteArray(window) + " ok") << window << "BtnOk" << int(mrOk);
        QTest::newRow(QByteArray(window) + " cancel") << window << "BtnCancel" << int(mrCancel);
        QTest::newRow(QByteArray(window) + " title bar") << window << "close" << int(mrCancel);
    }
}

void SmallDialogsTest::buttonsEndTheModalRun() {
    QFETCH(QString, window);
    QFETCH(QString, how);
    QFETCH(int, result);
    TSmallDialog* dialog = Window(window);
    // The row's action is captured by value, so the handler does not depend on locals that may
    // already be gone when it runs.
    ModalScript script{[how](QWidget* modal) {
        if (how == "close")
            modal->close();
        else
            QTest::mouseClick(modal->findChild<QToolButton*>(how), Qt::LeftButton);
    }};
    QCOMPARE(dialog->exec(), result);
    QVERIFY(!dialog->isVisible());
    // The result stays for whoever reads it later.
    QCOMPARE(dialog->ModalResult(), result);
    QVERIFY(script.Unexpected().isEmpty());
}

void SmallDialogsTest::enterAndEscapePressNothing_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("key");
    QTest::newRow("confirmation, Enter") << "OkFrm" << int(Qt::Key_Return);
    QTest::newRow("confirmation, Escape") << "OkFrm" << int(Qt::Key_Escape);
    QTest::newRow("name, Enter") << "ArcNameFrm" << int(Qt::Key_Return);
    QTest::newRow("name, Escape") << "ArcNameFrm" << int(Qt::Key_Escape);
}

void SmallDialogsTest::enterAndEscapePressNothing() {
    QFETCH(QString, window);
    QFETCH(int, key);
    TSmallDialog* dialog = Window(window);
    bool stillOpen = false;
    ModalScript script{[&](QWidget* modal) {
        // The key goes first to the focused child, if there is one, and then to the window itself,
        // so neither path may press a button or close the window.
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(target, Qt::Key(key));
        QTest::keyClick(modal, Qt::Key(key));
        stillOpen = modal->isVisible();
        // OK then ends the run, so exec returns and the test can go on.
        QTest::mouseClick(modal->findChild<QToolButton*>("BtnOk"), Qt::LeftButton);
    }};
    QCOMPARE(dialog->exec(), int(mrOk));
    QVERIFY(stillOpen);
    // Even after the click the OK button holds no focus.
    QVERIFY(!dialog->BtnOk->hasFocus());
}

void SmallDialogsTest::typedNameIsReadBackAsTyped() {
    // An empty name and one without an extension both come back exactly as typed, with no
    // extension added and no earlier text restored.
    for (const QString& typed : {QString(), QString("archiwum bez rozszerzenia")}) {
        // The field is filled first, so clearing it and typing are both exercised.
        arcNameFrm_->EditArcName->setText("Dane.zip");
        ModalScript script{[&](QWidget*) {
            arcNameFrm_->EditArcName->clear();
            QTest::keyClicks(arcNameFrm_->EditArcName, typed);
            QTest::mouseClick(arcNameFrm_->BtnOk, Qt::LeftButton);
        }};
        QCOMPARE(arcNameFrm_->exec(), int(mrOk));
        QCOMPARE(arcNameFrm_->EditArcName->text(), typed);
    }
}

void SmallDialogsTest::buttonsFollowTheMainWindowsFlatStyle_data() {
    QTest::addColumn<bool>("flat");
    QTest::newRow("flat") << true;
    QTest::newRow("normal") << false;
}

void SmallDialogsTest::buttonsFollowTheMainWindowsFlatStyle() {
    QFETCH(bool, flat);
    (flat ? mainForm_->SubMenuButtonsFlat : mainForm_->SubMenuButtonsNormal)->setChecked(true);
    for (TSmallDialog* dialog :
         {static_cast<TSmallDialog*>(okFrm_), static_cast<TSmallDialog*>(arcNameFrm_)}) {
        // The style is taken when the window is shown, not before.
        dialog->BtnOk->setAutoRaise(!flat);
        dialog->BtnCancel->setAutoRaise(!flat);
        bool okFlat = !flat;
        bool cancelFlat = !flat;
        ModalScript script{[&](QWidget*) {
            okFlat = dialog->BtnOk->autoRaise();
            cancelFlat = dialog->BtnCancel->autoRaise();
            // Cancel ends the run from inside, and the result of exec is not needed here.
            dialog->BtnCancelClick();
        }};
        dialog->exec();
        QCOMPARE(okFlat, flat);
        QCOMPARE(cancelFlat, flat);
    }
}

QTEST_MAIN(SmallDialogsTest)
#include "SmallDialogsTest.moc"

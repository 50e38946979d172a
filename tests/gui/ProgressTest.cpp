// The progress window and the main window's handlers of the engine's progress events: the design,
// the bars' range, what the labels and bars show after each kind of report, the tick counter, and
// the Cancel button with and without a running library call.
#include "ModalScript.h"
#include "ZipUiQt.h"
#include "app/FrmMain.h"
#include "commands/CompressZip.h"
#include "commands/FrmArcNameDlg.h"
#include "commands/FrmOkDlg.h"
#include "commands/FrmProgress.h"
#include "explorer/LsFilelistView28.h"
#include "kvZipBase.h"
#include "kvZipMstr.h"
#include "kvZipWrkr.h"
#include "options/FrmOption.h"
#include "widgets/kvCheck.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// One report fed to the engine's reporter before the report under test, so that the handlers hold
// earlier state such as a total size or a started item.
struct Report {
    int kind;
    int64_t size;
    std::string text;
};

// 3 GiB is 3 × 2^30 = 3221225472 bytes; divided by 1024 this gives the 3145728 KB expected in the
// total label, and it is beyond what a 32-bit int holds.
constexpr int64_t kThreeGiB = int64_t(3) << 30;
// Text written into the labels before a report; if a label still shows it afterwards, the handler
// left that label alone.
const QString kMarker = QStringLiteral("marker");
// Bar position written before a report, for the same purpose; it lies inside the 0..100 range, so
// it reads back unclamped.
constexpr int kMarkerPosition = 42;

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry a vector of reports as one data column.
Q_DECLARE_METATYPE(std::vector<Report>)

class ProgressTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void windowHasItsDesignedLayout();
    void bottomRowLabelsFitTheirText();
    void gaugeIsFullAtOrAboveItsMaximum_data();
    void gaugeIsFullAtOrAboveItsMaximum();
    void windowAfterEachKindOfReport_data();
    void windowAfterEachKindOfReport();
    void everyEighthTickShowsTheCounter();
    void newNameCountsOnAndKeepsTheName();
    void crcMismatchStillExtracts();
    void cancelWithoutARunningCallHidesTheWindow();
    void cancelButtonFollowsTheMainWindowsFlatStyle();
    void cancelDuringAPackStopsTheLibrary();

private:
    void Preset();

    QTemporaryDir config_;
    TMainForm* mainForm_ = nullptr;
    TOpcjeFrm* opcjeFrm_ = nullptr;
    TArcNameFrm* arcNameFrm_ = nullptr;
    TOkFrm* okFrm_ = nullptr;
    TProgressFrm* progressFrm_ = nullptr;
    TkvZipBase reporter_;
};

// Creates the main window and the dialogs it uses, then wires a standalone reporter to the same
// handlers, so reports can be sent without running the library.
void ProgressTest::initTestCase() {
    QVERIFY(config_.isValid());
    // Points user-scope settings at the temporary directory, so the forms read and write settings
    // there rather than in the real user profile.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    mainForm_ = new TMainForm;
    opcjeFrm_ = new TOpcjeFrm;
    arcNameFrm_ = new TArcNameFrm;
    okFrm_ = new TOkFrm;
    progressFrm_ = new TProgressFrm;
    // The library directory is needed only by the pack test, which runs the real compressor.
    mainForm_->ZipMaster->SetDLLDirectory(TOBOLAR_BIN_DIR);
    // The engine's reports reach the handlers exactly as the main window connects them.
    reporter_.OnProgress = mainForm_->ZipMaster->OnProgress;
    reporter_.OnProgressDetails = mainForm_->ZipMaster->OnProgressDetails;
    reporter_.OnItemProgress = mainForm_->ZipMaster->OnItemProgress;
    reporter_.OnTotalProgress = mainForm_->ZipMaster->OnTotalProgress;
    reporter_.OnTick = mainForm_->ZipMaster->OnTick;
    QVERIFY(reporter_.OnProgress && reporter_.OnTick);
}

void ProgressTest::cleanupTestCase() {
    // Deletes the forms in the reverse order of their creation.
    delete progressFrm_;
    delete okFrm_;
    delete arcNameFrm_;
    delete opcjeFrm_;
    delete mainForm_;
}

void ProgressTest::init() {
    // Each test starts with the progress window hidden, so the visibility checks see only what
    // that test caused.
    progressFrm_->hide();
}

void ProgressTest::windowHasItsDesignedLayout() {
    QCOMPARE(progressFrm_->windowTitle(), QString(" Tobolar - dodaję ..."));
    QCOMPARE(progressFrm_->size(), QSize(383, 120));
    QVERIFY(progressFrm_->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!progressFrm_->isModal());
    QCOMPARE(progressFrm_->LabTimeCount->text(), QString("00:00"));
    QCOMPARE(progressFrm_->LabTotalFiles->text(), QString("."));
    QCOMPARE(progressFrm_->LabST->text(), QString("Szacowany czas:"));
    QCOMPARE(progressFrm_->BtnCancel->text(), QString("&Anuluj"));
    QCOMPARE(progressFrm_->BtnCancel->toolTip(), QString("Anuluj"));
    QCOMPARE(progressFrm_->BtnCancel->geometry(), QRect(267, 94, 109, 22));
    QCOMPARE(progressFrm_->BtnCancel->focusPolicy(), Qt::NoFocus);
    // The two labels above the bars use a fixed-pitch font at different pixel sizes: 12 for the
    // file line and 13 for the total line.
    const std::pair<QLabel*, int> overBars[] = {{progressFrm_->LabFileDone, 12},
                                                {progressFrm_->LabTotalDone, 13}};
    for (const auto& [label, pixels] : overBars) {
        QVERIFY(QFontInfo(label->font()).fixedPitch());
        QCOMPARE(label->font().pixelSize(), pixels);
    }
    QCOMPARE(progressFrm_->GaugeFileDone->geometry(), QRect(6, 22, 371, 23));
    QCOMPARE(progressFrm_->GaugeTotalDone->geometry(), QRect(6, 62, 371, 23));
    for (TGauge* gauge : {progressFrm_->GaugeFileDone, progressFrm_->GaugeTotalDone}) {
        QCOMPARE(gauge->minimum(), 0);
        // MaxValue, not maximum(), is checked, because the handlers compute percentages against
        // it.
        QCOMPARE(gauge->MaxValue(), 100);
        QVERIFY(!gauge->isTextVisible());
    }
}

// In the desktop's default font, not only in the font the design was measured in.
void ProgressTest::bottomRowLabelsFitTheirText() {
    // The texts are the widest each label is expected to hold: the caption, the largest mm:ss time
    // and the largest file count.
    const std::pair<QLabel*, QString> rows[] = {{progressFrm_->LabST, "Szacowany czas:"},
                                                {progressFrm_->LabTimeCount, "59:59"},
                                                {progressFrm_->LabTotalFiles, "65535 plik(i, ów)"}};
    QWidget* previous = nullptr;
    for (const auto& [label, text] : rows) {
        label->setText(text);
        const QFontMetrics metrics = label->fontMetrics();
        QVERIFY2(metrics.horizontalAdvance(text) <= label->contentsRect().width(), qPrintable(text));
        QVERIFY2(metrics.height() <= label->contentsRect().height(), qPrintable(text));
        // Each label must end to the left of the next one's x, so that neighbouring labels never
        // overlap.
        if (previous)
            QVERIFY2(previous->geometry().right() < label->x(), qPrintable(text));
        previous = label;
    }
    // The last label must also stay clear of the Cancel button.
    QVERIFY(progressFrm_->LabTotalFiles->geometry().right() < progressFrm_->BtnCancel->x());
}

void ProgressTest::gaugeIsFullAtOrAboveItsMaximum_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("shown");
    // Position keeps the raw value while the bar's displayed value is clamped to 0..100; for
    // example, -5 shows as 0 and 101 shows as 100.
    QTest::newRow("below zero") << -5 << 0;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("half") << 50 << 50;
    QTest::newRow("maximum") << 100 << 100;
    QTest::newRow("end of batch") << 101 << 100;
    QTest::newRow("far above") << 5000 << 100;
}

void ProgressTest::gaugeIsFullAtOrAboveItsMaximum() {
    QFETCH(int, position);
    TGauge gauge;
    gauge.SetPosition(position);
    // Position must return exactly what was set, since other tests read the raw value, such as 101
    // at batch end.
    QCOMPARE(gauge.Position(), position);
    QTEST(gauge.value(), "shown");
}

// Before the report under test the labels and bars are set to markers, so that "unchanged" shows.
void ProgressTest::Preset() {
    // All three labels and both bars get markers, and the window is hidden, so that each expected
    // column can say "unchanged" or "stays hidden".
    for (QLabel* label : {progressFrm_->LabFileDone, progressFrm_->LabTotalDone, progressFrm_->LabTotalFiles})
        label->setText(kMarker);
    progressFrm_->GaugeFileDone->SetPosition(kMarkerPosition);
    progressFrm_->GaugeTotalDone->SetPosition(kMarkerPosition);
    progressFrm_->hide();
}

void ProgressTest::windowAfterEachKindOfReport_data() {
    // "before" holds the reports sent ahead of Preset; their effect on the labels is wiped, but
    // the totals they set stay in the handlers.
    QTest::addColumn<std::vector<Report>>("before");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("fileLabel");
    QTest::addColumn<QString>("totalLabel");
    QTest::addColumn<QString>("filesLabel");
    QTest::addColumn<int>("fileBar");
    QTest::addColumn<int>("totalBar");
    QTest::addColumn<bool>("shown");

    const QString m = kMarker;
    const int k = kMarkerPosition;
    const std::vector<Report> none;
    QTest::newRow("item start") << none << int(zrItemStart) << qint64(1000) << "a.txt" << m << m << 0 << k
                                << true;
    // With a total of 1000 bytes and an item of 1000, 250 bytes moves both bars to 250 * 100 /
    // 1000 = 25, and no label changes.
    QTest::newRow("item bytes") << std::vector<Report>{{zrTotalSize, 1000, ""}, {zrItemStart, 1000, "a.txt"}}
                                << int(zrItemBytes) << qint64(250) << m << m << m << 25 << 25 << true;
    // Batch end clears all three labels and pushes both bars to 101, one past the maximum, which
    // the clamp shows as a full bar.
    QTest::newRow("batch end") << none << int(zrBatchEnd) << qint64(0) << ""
                               << ""
                               << "" << 101 << 101 << true;
    QTest::newRow("total count") << none << int(zrTotalCount) << qint64(7) << m << m << "7 plik(i, ów)" << k
                                 << k << true;
    // The last handler to write the label gets the whole size.
    QTest::newRow("total size 3 GiB") << none << int(zrTotalSize) << qint64(kThreeGiB) << m
                                      << "Rozmiar przed kompresją: 3145728 KB" << m << k << 1 << true;
    QTest::newRow("total size 1023 bytes") << none << int(zrTotalSize) << qint64(1023) << m
                                           << "Rozmiar przed kompresją: 0 KB" << m << k << 1 << true;
    QTest::newRow("extra start") << none << int(zrExtraStart) << qint64(1000) << "Kopiuję" << m << m << 0 << 1
                                 << true;
    // After an extra step of 1000 bytes starts, 500 bytes sets only the file bar, to 50, and
    // leaves the total bar at the marker.
    QTest::newRow("extra bytes") << std::vector<Report>{{zrExtraStart, 1000, "Kopiuję"}} << int(zrExtraBytes)
                                 << qint64(500) << m << m << m << 50 << k << true;
    // A single tick changes nothing and does not show the window.
    QTest::newRow("tick") << none << int(zrTick) << qint64(0) << m << m << m << k << k << false;
}

void ProgressTest::windowAfterEachKindOfReport() {
    QFETCH(std::vector<Report>, before);
    QFETCH(int, kind);
    QFETCH(qint64, size);
    // These reports run before Preset, so only their internal effect reaches the report under
    // test.
    for (const Report& report : before)
        reporter_.Report(report.kind, 0, report.size, report.text);
    Preset();
    // The tick counter is shared with every other tick; fixing it here keeps the tick row
    // independent of the order in which tests run.
    commands::TickCounter() = 1;
    QString text;
    if (kind == zrItemStart)
        text = "a.txt";
    else if (kind == zrExtraStart)
        text = "Kopiuję";
    reporter_.Report(kind, 0, size, text.toStdString());

    QFETCH(QString, fileLabel);
    QString expectedFileLabel = fileLabel;
    // For this kind, the expected file label is read back from the reporter's details instead of
    // the data row.
    if (kind == zrExtraStart) // the engine names the step in its own words
        expectedFileLabel = QString::fromStdString(reporter_.Details().ItemName());
    QCOMPARE(progressFrm_->LabFileDone->text(), expectedFileLabel);
    QTEST(progressFrm_->LabTotalDone->text(), "totalLabel");
    QTEST(progressFrm_->LabTotalFiles->text(), "filesLabel");
    QTEST(progressFrm_->GaugeFileDone->Position(), "fileBar");
    QTEST(progressFrm_->GaugeTotalDone->Position(), "totalBar");
    QTEST(progressFrm_->isVisible(), "shown");
    QCOMPARE(progressFrm_->GaugeFileDone->MaxValue(), 100);
    QCOMPARE(progressFrm_->GaugeTotalDone->MaxValue(), 100);
}

void ProgressTest::everyEighthTickShowsTheCounter() {
    // Starting at 0, the label changes only on every eighth tick; the expected list shows the
    // counter wrapping, since tick 128 shows 0 and tick 136 shows 8.
    commands::TickCounter() = 0;
    QStringList shown;
    for (int tick = 1; tick <= 136; ++tick) {
        // The marker is rewritten before each tick, so only the ticks that write the label are
        // recorded.
        progressFrm_->LabFileDone->setText(kMarker);
        reporter_.Report(zrTick, 0, 0, std::string());
        if (progressFrm_->LabFileDone->text() != kMarker)
            shown << QString("%1:%2").arg(tick).arg(progressFrm_->LabFileDone->text());
    }
    QStringList expected;
    for (int tick = 8; tick <= 120; tick += 8)
        expected << QString("%1:%1").arg(tick);
    expected << "128:0"
             << "136:8";
    QCOMPARE(shown, expected);
}

void ProgressTest::newNameCountsOnAndKeepsTheName() {
    // From 62, the first call shows 63 and the second shows 0; the name and the changed flag stay
    // as they were given.
    commands::TickCounter() = 62;
    std::string name = "a.txt";
    bool changed = false;
    commands::ZipMasterSetNewName(nullptr, name, changed);
    QCOMPARE(progressFrm_->LabFileDone->text(), QString("63"));
    commands::ZipMasterSetNewName(nullptr, name, changed);
    QCOMPARE(progressFrm_->LabFileDone->text(), QString("0"));
    QCOMPARE(name, std::string("a.txt"));
    QVERIFY(!changed);
}

void ProgressTest::crcMismatchStillExtracts() {
    bool extract = false;
    // The handler is expected to set the extract flag to true even though the two CRC values
    // differ.
    mainForm_->ZipMaster->OnCRC32Error(nullptr, "a.txt", 1, 2, extract);
    QVERIFY(extract);
}

void ProgressTest::cancelWithoutARunningCallHidesTheWindow() {
    progressFrm_->show();
    QString message;
    // The Cancel click opens a modal message; the script records its description and closes it, so
    // the click returns instead of waiting on the user.
    ModalScript script{[&](QWidget* modal) {
        message = ModalScript::Describe(modal);
        ModalScript::Close(modal);
    }};
    QTest::mouseClick(progressFrm_->BtnCancel, Qt::LeftButton);
    QVERIFY(!progressFrm_->isVisible());
    QVERIFY2(message.endsWith("|Przerwano na życzenie użytkownika."), qPrintable(message));
    // Without a running library call, clicking Cancel must leave no cancel request pending on the
    // worker.
    QVERIFY(!mainForm_->ZipMaster->Worker().Cancel());
}

void ProgressTest::cancelButtonFollowsTheMainWindowsFlatStyle() {
    for (bool flat : {true, false}) {
        (flat ? mainForm_->SubMenuButtonsFlat : mainForm_->SubMenuButtonsNormal)->setChecked(true);
        progressFrm_->hide();
        // autoRaise is set to the opposite value before the window is shown, so the check passes
        // only if showing the window applies the main window's style.
        progressFrm_->BtnCancel->setAutoRaise(!flat);
        progressFrm_->show();
        QCOMPARE(progressFrm_->BtnCancel->autoRaise(), flat);
    }
    progressFrm_->hide();
}

// With the engine's message pump running, Cancel is pressed while the compressor works: the stop
// request reaches the library, which ends the pack without an archive.
void ProgressTest::cancelDuringAPackStopsTheLibrary() {
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath("Dane");
    QVERIFY(QDir().mkpath(folder));
    // The test writes 60 files of 256 KiB each, about 15 MiB of random data. Random data does not
    // compress, so the pack runs long enough for the timer to find the library busy.
    for (int i = 0; i < 60; ++i) {
        QFile file(QString("%1/plik%2.bin").arg(folder).arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray data(256 * 1024, Qt::Uninitialized);
        // fillRange counts in 32-bit words, so the byte size is divided by 4.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        file.write(data);
    }
    opcjeFrm_->CheckZip->SetChecked(true);
    opcjeFrm_->EditDestCompr->setText(work.path() + "/");
    TLsFilelistView28* list = mainForm_->LsFilelistView28;
    list->SetDirectory(work.path());
    QAbstractItemView* view = list->CurrentView();
    int row = 0;
    // The row whose path is the new folder is looked up, then clicked, so that the folder becomes
    // the main window's selection to be packed.
    while (row < list->ItemCount() && list->Item(row).Path != folder)
        ++row;
    QVERIFY(row < list->ItemCount());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
    QCOMPARE(list->SelectedItem(), folder);

    TZipUiQt ui;
    SetZipUiProvider(&ui);
    bool busyAtClick = false;
    QString message;
    QTimer pressCancel;
    // The timer polls every 2 ms and presses Cancel only when the library is busy and the window
    // is visible, so the click lands in the middle of the pack. Its handlers run while the
    // engine's message pump runs.
    pressCancel.setInterval(2);
    connect(&pressCancel, &QTimer::timeout, [&] {
        if (!mainForm_->ZipMaster->ZipLibraryBusy() || !progressFrm_->isVisible())
            return;
        pressCancel.stop();
        busyAtClick = true;
        QTest::mouseClick(progressFrm_->BtnCancel, Qt::LeftButton);
    });
    pressCancel.start();
    // The modals are answered in the order they appear: OK in the archive name dialog, OK in the
    // confirmation, and then the final message, which is recorded and closed.
    ModalScript script{[](QWidget*) { QTest::mouseClick(ArcNameFrm->BtnOk, Qt::LeftButton); },
                       [](QWidget*) { QTest::mouseClick(OkFrm->BtnOk, Qt::LeftButton); },
                       [&](QWidget* modal) {
                           message = ModalScript::Describe(modal);
                           ModalScript::Close(modal);
                       }};
    // The call returns only after the pack has ended, so the flags and the message set by the
    // lambdas are ready to check on the next lines.
    mainForm_->MenuAddArcClick();
    // The UI provider is removed before the checks, so that a failing check leaves no pointer to
    // the local ui behind.
    SetZipUiProvider(nullptr);

    QVERIFY(busyAtClick);
    QVERIFY2(message.endsWith("|Przerwano na życzenie użytkownika."), qPrintable(message));
    // A nonzero error code and the missing Dane.zip show that the library stopped without writing
    // an archive.
    QVERIFY(mainForm_->ZipMaster->ErrCode() != 0);
    QVERIFY(!QFile::exists(work.filePath("Dane.zip")));
    QVERIFY(!progressFrm_->isVisible());
}

QTEST_MAIN(ProgressTest)
#include "ProgressTest.moc"

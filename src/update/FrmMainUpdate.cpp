/*
 * A fixed-size update window with version labels, a file label, a progress bar and two buttons
 * that drives a TkvWebUpdate through callbacks. SetUpWebUpdate reads the update page, key and
 * show-info flag from the settings, falling back to built-in defaults, and binds each updater
 * event to a member. The updater then calls those members during CheckForUpdate, from fetching the
 * page information, through the questions about updating and showing the description, to the
 * download. The global FrmMainWindowUpdate points at the live window and is cleared only by that
 * window's destructor. Closing cancels any run and closes the optional wait window FrmMessage.
 */
#include "FrmMainUpdate.h"

#include "FrmMessageUpdate.h"
#include "app/FrmMain.h"
#include "app/SettingsStore.h"
#include "kvWebUpdate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>

namespace {

// Settings group that holds the keys URL, PublicKey and ShowInfo.
constexpr const char* kSettingsGroup = "WebUpdate";

// A message box of the program, its answers in Polish. Its text is plain: parts of it come from the
// update page.
QMessageBox::StandardButton ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    // Plain text format, so markup that comes from the update page is shown as typed and not
    // interpreted.
    QMessageBox box(icon, QApplication::applicationName(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // button returns null for buttons that were not asked for, so each relabelling is conditional.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setText(TFrmMainWindowUpdate::tr("&Tak"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setText(TFrmMainWindowUpdate::tr("&Nie"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool AskYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    // Any answer other than Yes is taken as no.
    return ShowMessage(parent, icon, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

TFrmMainWindowUpdate* FrmMainWindowUpdate = nullptr;

// Update page used when the settings hold no URL.
const char* const TFrmMainWindowUpdate::DefaultUrl =
    "https://www.quenvar.example/~freeware/update/kelmit_update.html";
// Key used when the settings hold no PublicKey.
const char* const TFrmMainWindowUpdate::DefaultPublicKey =
    "MCowBQYDK2VwAyEAGH4C6yw+mR0fEk7gVksyoMMq0JUuQebLbNSc/m7tuGc=";

TFrmMainWindowUpdate::TFrmMainWindowUpdate(QWidget* parent) : QWidget(parent) {
    // Set before the controls are built; when several windows are created, the last one is what
    // the global points at.
    FrmMainWindowUpdate = this;
    setObjectName(QStringLiteral("FrmMainWindowUpdate"));
    setWindowTitle(tr(" Aktualizacja ..."));
    // Fixed single border with the system menu and minimize only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(DesignWidth, DesignHeight);
    CreateControls();
    SetUpWebUpdate();
    connect(BtnUpdate, &QPushButton::clicked, this, &TFrmMainWindowUpdate::BtnUpdateClick);
    connect(BtnExit, &QPushButton::clicked, this, &TFrmMainWindowUpdate::BtnExitClick);
}

TFrmMainWindowUpdate::~TFrmMainWindowUpdate() {
    if (FrmMainWindowUpdate == this)
        FrmMainWindowUpdate = nullptr;
}

// ---- controls

void TFrmMainWindowUpdate::CreateControls() {
    GroupBox = new QGroupBox(tr("  Informacja o wersji :  "), this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    GroupBox->setGeometry(8, 4, 336, 124);

    // Row i sits at firstRow + i * rowHeight: the fifth row is at 24 + 4 * 19 = 100, and with a
    // label height of 17 it ends at 117, inside the group's height of 124.
    constexpr int captionLeft = 14;
    constexpr int captionWidth = 134;
    constexpr int valueLeft = 150;
    constexpr int valueWidth = 176;
    constexpr int firstRow = 24;
    constexpr int rowHeight = 19;
    Label1 = AddLabel(GroupBox, "Label1", tr("Nazwa produktu:"), captionLeft, firstRow, captionWidth);
    Label4 = AddLabel(GroupBox, "Label4", tr("Autor:"), captionLeft, firstRow + rowHeight, captionWidth);
    Label5 = AddLabel(GroupBox, "Label5", tr("E-mail:"), captionLeft, firstRow + 2 * rowHeight, captionWidth);
    Label2 = AddLabel(GroupBox, "Label2", tr("Twoja wersja :"), captionLeft, firstRow + 3 * rowHeight,
                      captionWidth);
    Label3 = AddLabel(GroupBox, "Label3", tr("Wersja w sieci web :"), captionLeft, firstRow + 4 * rowHeight,
                      captionWidth);
    // Value labels start as a single space until WebUpdateAfterGetInfo fills them.
    LabProductName =
        AddLabel(GroupBox, "LabProductName", QStringLiteral(" "), valueLeft, firstRow, valueWidth);
    LabAuthor =
        AddLabel(GroupBox, "LabAuthor", QStringLiteral(" "), valueLeft, firstRow + rowHeight, valueWidth);
    LabEmail =
        AddLabel(GroupBox, "LabEmail", QStringLiteral(" "), valueLeft, firstRow + 2 * rowHeight, valueWidth);
    LabYourVersion = AddLabel(GroupBox, "LabYourVersion", QStringLiteral(" "), valueLeft,
                              firstRow + 3 * rowHeight, valueWidth);
    LabWebVersion = AddLabel(GroupBox, "LabWebVersion", QStringLiteral(" "), valueLeft,
                             firstRow + 4 * rowHeight, valueWidth);

    // Stays empty until a download starts.
    LabFile = AddLabel(this, "LabFile", QString(), 10, 134, 332);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(10, 154, 332, 18);
    // The bar counts percent, 0 to 100.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    BtnUpdate = new QPushButton(tr("P&obierz"), this);
    BtnUpdate->setObjectName(QStringLiteral("BtnUpdate"));
    BtnUpdate->setToolTip(tr("Pobierz"));
    BtnUpdate->setGeometry(88, 186, 82, 27);
    BtnExit = new QPushButton(tr("Za&kończ"), this);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    BtnExit->setToolTip(tr("Zakończ"));
    BtnExit->setGeometry(182, 186, 82, 27);
    for (QPushButton* button : {BtnUpdate, BtnExit})
        button->setCursor(Qt::PointingHandCursor);
}

// Labels show plain text: the values come from the update page.
QLabel* TFrmMainWindowUpdate::AddLabel(QWidget* parent, const char* name, const QString& caption, int left,
                                       int top, int width) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(left, top, width, 17);
    return label;
}

void TFrmMainWindowUpdate::SetUpWebUpdate() {
    // A user-scope store in the platform's native format, under fixed organisation and application
    // names.
    FStore = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                         QStringLiteral("Quenvar"), QStringLiteral("Tobolar"));
    WebUpdate = new TkvWebUpdate(this);
    // Stored values override the built-in defaults; the local version is the compiled
    // kProgramVersion.
    WebUpdate->SetProductInfo({ReadString(*FStore, kSettingsGroup, "URL", QLatin1String(DefaultUrl)),
                               QLatin1String(kProgramVersion)});
    WebUpdate->SetTrustedKey(
        ReadString(*FStore, kSettingsGroup, "PublicKey", QLatin1String(DefaultPublicKey)));
    WebUpdate->SetShowInfoChecked(ReadBool(*FStore, kSettingsGroup, "ShowInfo", true));
    // uoRunUpdate is the only option set.
    WebUpdate->SetOptions({TUpdateOption::uoRunUpdate});
    WebUpdate->SetInfoCaption({tr("&OK"), tr("&Anuluj"), tr("&Zawsze pokazuj opis programu")});

    using namespace std::placeholders;
    // Each bind fixes this window as the receiver, with placeholders for the event's own
    // arguments.
    WebUpdate->OnBeforeGetInfo = std::bind(&TFrmMainWindowUpdate::WebUpdateBeforeGetInfo, this, _1);
    WebUpdate->OnAfterGetInfo = std::bind(&TFrmMainWindowUpdate::WebUpdateAfterGetInfo, this, _1);
    WebUpdate->OnNoUpdateFound = std::bind(&TFrmMainWindowUpdate::WebUpdateNoUpdateFound, this, _1);
    WebUpdate->OnUpdateAvailable =
        std::bind(&TFrmMainWindowUpdate::WebUpdateUpdateAvailable, this, _1, _2, _3, _4);
    WebUpdate->OnBeforeShowInfo = std::bind(&TFrmMainWindowUpdate::WebUpdateBeforeShowInfo, this, _1, _2, _3);
    WebUpdate->OnAfterShowInfo = std::bind(&TFrmMainWindowUpdate::WebUpdateAfterShowInfo, this, _1, _2);
    WebUpdate->OnGetClientFileName =
        std::bind(&TFrmMainWindowUpdate::WebUpdateGetClientFileName, this, _1, _2);
    WebUpdate->OnClientFileExists =
        std::bind(&TFrmMainWindowUpdate::WebUpdateClientFileExists, this, _1, _2, _3);
    WebUpdate->OnBeforeDownload = std::bind(&TFrmMainWindowUpdate::WebUpdateBeforeDownload, this, _1, _2);
    WebUpdate->OnDownload = std::bind(&TFrmMainWindowUpdate::WebUpdateDownload, this, _1, _2, _3);
    WebUpdate->OnAfterDownload = std::bind(&TFrmMainWindowUpdate::WebUpdateAfterDownload, this, _1, _2);
    WebUpdate->OnDownloadError = std::bind(&TFrmMainWindowUpdate::WebUpdateDownloadError, this, _1);
}

// ---- window handlers

void TFrmMainWindowUpdate::BtnUpdateClick() {
    // Only starts the run; everything else happens in the bound callbacks.
    WebUpdate->CheckForUpdate();
}

void TFrmMainWindowUpdate::BtnExitClick() {
    close();
}

void TFrmMainWindowUpdate::closeEvent(QCloseEvent* event) {
    // The run is cancelled before the window closes, so no callback reaches a closed window.
    CancelRun();
    QWidget::closeEvent(event);
}

// A run ended from outside raises no more events, so the wait window is closed here.
void TFrmMainWindowUpdate::CancelRun() {
    WebUpdate->Cancel();
    if (FrmMessage)
        FrmMessage->close();
}

// ---- events of WebUpdate

void TFrmMainWindowUpdate::WebUpdateBeforeGetInfo(QObject*) {
    // FrmMessage may be null, and then no wait window is shown.
    if (!FrmMessage)
        return;
    FrmMessage->PanelMsg->setText(tr("   Sprawdzanie czy jest nowa wersja   "));
    FrmMessage->show();
    // repaint paints the message at once instead of waiting for the event loop.
    FrmMessage->repaint();
}

void TFrmMainWindowUpdate::WebUpdateAfterGetInfo(QObject*) {
    const TWebInfo& info = WebUpdate->WebInfo();
    LabProductName->setText(info.ProductName);
    LabAuthor->setText(info.Author);
    LabEmail->setText(info.Email);
    LabWebVersion->setText(info.Version);
    // The local version comes from the product information, not from the page.
    LabYourVersion->setText(WebUpdate->ProductInfo().Version);
    if (FrmMessage)
        FrmMessage->close();
}

void TFrmMainWindowUpdate::WebUpdateNoUpdateFound(QObject*) {
    ShowMessage(this, QMessageBox::Information, tr("Brak pliku aktualizacji!"));
}

void TFrmMainWindowUpdate::WebUpdateUpdateAvailable(QObject*, const QString& ActualVersion,
                                                    const QString& NewVersion, bool& CanUpdate) {
    // The answer is written to CanUpdate, which decides whether the update goes ahead.
    CanUpdate = AskYesNo(this, QMessageBox::Warning,
                         tr("Twoja wersja to %1, nowa wersja %2 jest dostępna \ndo pobrania. Czy mam "
                            "aktualizować teraz ?")
                             .arg(ActualVersion, NewVersion));
}

void TFrmMainWindowUpdate::WebUpdateBeforeShowInfo(QObject*, bool& ShowInfo, bool&) {
    // Only ShowInfo is set; the second flag is left as the updater passed it.
    ShowInfo = AskYesNo(this, QMessageBox::Question, tr("Czy chcesz przeczytać informację o programie ?"));
}

// The check box's state is kept for the next run of the program.
void TFrmMainWindowUpdate::WebUpdateAfterShowInfo(QObject*, bool CheckBoxState) {
    WriteBool(*FStore, kSettingsGroup, "ShowInfo", CheckBoxState);
    // sync writes the setting at once instead of waiting for the store to be destroyed.
    FStore->sync();
}

void TFrmMainWindowUpdate::WebUpdateGetClientFileName(QObject*, QString& FileName) {
    // The file name is only shown; it is not changed.
    ShowMessage(this, QMessageBox::Information,
                tr("Aktualizacja pobrana z serwera będzie w   %1").arg(FileName));
}

void TFrmMainWindowUpdate::WebUpdateClientFileExists(QObject*, const QString& FileName, bool& Overwrite) {
    // Overwrite carries the answer back to the updater.
    Overwrite = AskYesNo(this, QMessageBox::Question,
                         tr("Plik %1 już istnieje. Czy mam go zamienić ?").arg(FileName));
}

void TFrmMainWindowUpdate::WebUpdateBeforeDownload(QObject*, const QString& FileName) {
    LabFile->setText(tr("Pobierany plik:  %1").arg(QFileInfo(FileName).fileName()));
    // The range is reset because a previous download of unknown size may have left the bar busy at
    // 0 to 0.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
}

// The bar keeps its range of 0 to 100 and shows the share downloaded, which also holds for files of
// more than 2 GiB; without a known size it shows that something is moving.
void TFrmMainWindowUpdate::WebUpdateDownload(QObject*, qint64 Total, qint64 Downloaded) {
    if (Total <= 0) {
        // A range of 0 to 0 turns the bar into a busy indicator.
        ProgressBar->setRange(0, 0);
        return;
    }
    ProgressBar->setRange(0, 100);
    // The share is computed in qint64 before narrowing: 1500000000 of 3000000000 bytes gives
    // 150000000000 / 3000000000 = 50; qBound keeps the value at 100 if more than the total
    // arrives.
    ProgressBar->setValue(static_cast<int>(qBound(qint64{0}, Downloaded * 100 / Total, qint64{100})));
}

void TFrmMainWindowUpdate::WebUpdateAfterDownload(QObject*, const QString&) {
    ShowMessage(this, QMessageBox::Information, tr("Pobieranie aktualizacji zakończone."));
}

void TFrmMainWindowUpdate::WebUpdateDownloadError(QObject*) {
    // The same message covers every download error; no detail is shown.
    ShowMessage(this, QMessageBox::Critical, tr("Nie mogę pobrać danych z sieci web!"));
}

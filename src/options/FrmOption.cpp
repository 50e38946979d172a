#include "FrmOption.h"

#include "app/FrmMain.h"
#include "app/SettingsStore.h"
#include "kvZipLibApi.h"
#include "platform/PathUtils.h"
#include "widgets/kvCanvas.h"
#include "widgets/kvCheck.h"
#include "widgets/kvGroup.h"
#include "widgets/kvRadio.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSettings>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

TOpcjeFrm* OpcjeFrm = nullptr;

namespace {

QString BrowseWithFileDialog(QWidget* owner, const QString& title) {
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
}

// True when `window` is a dialog of `owner` (its transient parent, directly or through another
// dialog): the focus going there and back does not leave the window.
bool IsOwnedBy(const QWindow* window, const QWindow* owner) {
    for (const QWindow* parent = window->transientParent(); parent; parent = parent->transientParent()) {
        if (parent == owner)
            return true;
    }
    return false;
}

constexpr int kCheckWidth = 178;
// The design puts the right column's boxes 16 pixels apart.
constexpr int kCheckHeight = 16;
constexpr int kRightColumn = 190;
// The design's top of the right column's first box, and the least room between the group's top edge
// and a box (the box's mark would touch the edge).
constexpr int kFirstRightRow = 10;
constexpr int kRoomBelowFrame = 3;
constexpr int kLeftColumn = 20;
// Narrower than the right column's boxes, so the left ones end before the right column starts.
constexpr int kLeftColumnWidth = 150;
constexpr int kFieldLeft = 8;
constexpr int kFieldWidth = 330;
constexpr int kFieldHeight = 21;
constexpr int kLabelHeight = 15;

// The marks of the check boxes and radio buttons: maroon squares, the check boxes in the flat style.
const QColor kMarkColor = ColorFromBgr(0x000080);

// Where the platform's font is larger than the design's, captions would be cut off at the designed
// widths; the boxes share one font, made smaller until every caption fits beside its mark.
void FitCaptions(const QList<TkvCheckControl*>& boxes) {
    if (boxes.isEmpty())
        return;
    constexpr qreal smallestPointSize = 6.0;
    constexpr int padding = 4;
    QFont font = boxes.first()->font();
    auto fits = [&] {
        const QFontMetrics metrics(font);
        return std::all_of(boxes.begin(), boxes.end(), [&](const TkvCheckControl* box) {
            return TkvCheckControl::CaptionIndent +
                       metrics.horizontalAdvance(StripAccelerator(box->Caption())) + padding <=
                   box->width();
        });
    };
    while (!fits() && font.pointSizeF() - 0.5 >= smallestPointSize)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    for (TkvCheckControl* box : boxes)
        box->setFont(font);
}

} // namespace

TOpcjeFrm::TOpcjeFrm(QWidget* parent) : QWidget(parent), BrowseForFolder(BrowseWithFileDialog) {
    OpcjeFrm = this;
    setObjectName(QStringLiteral("OpcjeFrm"));
    setWindowTitle(tr(" Tobolar - opcje ..."));
    // Fixed single border with the system menu and minimize only, above the program's other windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(DesignWidth, DesignHeight);
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

TOpcjeFrm::~TOpcjeFrm() {
    if (OpcjeFrm == this)
        OpcjeFrm = nullptr;
}

// ---- controls

void TOpcjeFrm::CreateControls() {
    PanelTop = new QFrame(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelTop->setGeometry(0, 0, DesignWidth, 15);
    CreateCompressGroup();
    CreatePathsPanel();
}

void TOpcjeFrm::CreateCompressGroup() {
    GroupCompress = new TkvGroup(this);
    GroupCompress->setObjectName(QStringLiteral("GroupCompress"));
    GroupCompress->SetCaption(tr(" Opcje kompresji : "));
    GroupCompress->setGeometry(4, 18, 373, 237);

    CheckRadioMinimal = AddRadio("CheckRadioMinimal", tr("&Minimalna"), 26, 0, false);
    CheckRadioNormal = AddRadio("CheckRadioNormal", tr("&Normalna"), 83, 1, true);
    CheckRadioMaximal = AddRadio("CheckRadioMaximal", tr("Ma&ksymalna"), 138, 2, false);

    // The right column starts below the group's top edge, which runs through the middle of the
    // caption's line and so lies lower in a larger font; the rows below keep their spacing.
    QWidget* group = GroupCompress;
    const int firstRow = std::max(kFirstRightRow, GroupCompress->FrameTop() + kRoomBelowFrame);
    const auto row = [firstRow](int index) { return firstRow + index * kCheckHeight; };
    CheckAddDirNames = AddCheck(group, "CheckAddDirNames", tr("&Dodaj folder"), kRightColumn, row(0), true);
    CheckAddRecurseDirs =
        AddCheck(group, "CheckAddRecurseDirs", tr("Dodaj ś&cieżki"), kRightColumn, row(1), true);
    CheckAddUpdate =
        AddCheck(group, "CheckAddUpdate", tr("&Aktualizuj archiwa"), kRightColumn, row(2), false);
    CheckAddFreshen =
        AddCheck(group, "CheckAddFreshen", tr("&Odświeżaj archiwa"), kRightColumn, row(3), false);
    CheckAddResetArchive =
        AddCheck(group, "CheckAddResetArchive", tr("&Zachowaj archiwa"), kRightColumn, row(4), true);
    CheckAddHiddenFiles =
        AddCheck(group, "CheckAddHiddenFiles", tr("Dodaj pliki u&kryte"), kRightColumn, row(5), false);
    CheckAddDiskSpan =
        AddCheck(group, "CheckAddDiskSpan", tr("&Wieloczęściowe archiwa"), kRightColumn, row(6), false);
    CheckAddEncrypt = AddCheck(group, "CheckAddEncrypt", tr("Dodaj &hasło"), kRightColumn, row(7), false);
    CheckAddDiskSpanErase = AddCheck(group, "CheckAddDiskSpanErase", tr("Usuń &strasze wieloczęściowe"),
                                     kRightColumn, row(8), false);
    CheckAddMove =
        AddCheck(group, "CheckAddMove", tr("&Usuń pliki po archiwizacji"), kRightColumn, row(9), false);
    CheckAddStoreLinks = AddCheck(group, "CheckAddStoreLinks", tr("Zapisz dowiązania symboliczne"),
                                  kRightColumn, row(10), false);
    CheckAddAes = AddCheck(group, "CheckAddAes", tr("AES-256"), kLeftColumn, 154, false);
    CheckAddAes->resize(kLeftColumnWidth, kCheckHeight);

    const int bevelTop = row(11) + 3;
    BevelArchiveKind = new QFrame(GroupCompress);
    BevelArchiveKind->setObjectName(QStringLiteral("BevelArchiveKind"));
    BevelArchiveKind->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    BevelArchiveKind->setGeometry(8, bevelTop, 357, 2);

    const int kindTop = bevelTop + 19;
    CheckZip = AddCheck(group, "CheckZip", tr("Zip"), kLeftColumn, kindTop, true);
    CheckZip->resize(kLeftColumnWidth, kCheckHeight);
    CheckRar = AddCheck(group, "CheckRar", tr("UnRar - decompresor RAR"), kRightColumn, kindTop, false);
    FitCaptions(GroupCompress->findChildren<TkvCheckControl*>());
    CreateOemCodePageChoice();
}

// The OEM code pages of the DOS systems whose archives a user is likely to meet, Polish first.
void TOpcjeFrm::CreateOemCodePageChoice() {
    constexpr int top = 170;
    constexpr int labelWidth = 72;
    LabelOemCodePage = new QLabel(tr("Strona OEM :"), GroupCompress);
    LabelOemCodePage->setObjectName(QStringLiteral("LabelOemCodePage"));
    LabelOemCodePage->setGeometry(kLeftColumn, top, labelWidth, kCheckHeight);
    ComboOemCodePage = new QComboBox(GroupCompress);
    ComboOemCodePage->setObjectName(QStringLiteral("ComboOemCodePage"));
    ComboOemCodePage->setGeometry(kLeftColumn + labelWidth, top, kLeftColumnWidth - labelWidth, 18);
    const std::pair<int, QString> pages[] = {
        {852, tr("środkowoeuropejska (polska)")},
        {437, tr("amerykańska")},
        {850, tr("zachodnioeuropejska")},
        {775, tr("bałtycka")},
        {866, tr("cyrylica")},
    };
    for (const auto& [number, description] : pages) {
        ComboOemCodePage->addItem(QString::number(number), number);
        ComboOemCodePage->setItemData(ComboOemCodePage->count() - 1, description, Qt::ToolTipRole);
    }
    ComboOemCodePage->setToolTip(tr("Strona kodowa nazw plików zapisanych przez programy DOS"));
    LabelOemCodePage->setBuddy(ComboOemCodePage);
    // The boxes' font, made to fit by FitCaptions.
    LabelOemCodePage->setFont(CheckAddAes->font());
    ComboOemCodePage->setFont(CheckAddAes->font());
}

void TOpcjeFrm::CreatePathsPanel() {
    PanelPaths = new QFrame(this);
    PanelPaths->setObjectName(QStringLiteral("PanelPaths"));
    PanelPaths->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelPaths->setGeometry(4, 262, 373, 195);

    BtnDestCompr = AddFolderRow("EditDestCompr", EditDestCompr, "LabelDestCompr", LabelDestCompr,
                                tr("Domyślny folder dla archiwum :"), "BtnDestCompr", 4);
    BtnDestDecompr = AddFolderRow("EditDestDecompr", EditDestDecompr, "LabelDestDecompr", LabelDestDecompr,
                                  tr("Domyślny folder dla wypakowanych plików :"), "BtnDestDecompr", 44);
    BtnTempPath = AddFolderRow("EditTempPath", EditTempPath, "LabelTempPath", LabelTempPath,
                               tr("Domyślny folder dla plików tymczasowych :"), "BtnTempPath", 84);

    constexpr int maskTop = 124;
    constexpr int maskWidth = 89;
    LabelMask = new QLabel(tr("Maska :"), PanelPaths);
    LabelMask->setObjectName(QStringLiteral("LabelMask"));
    LabelMask->setAlignment(Qt::AlignCenter);
    LabelMask->setGeometry(kFieldLeft, maskTop, maskWidth, kLabelHeight);
    EditMask = new QLineEdit(QStringLiteral("*.*"), PanelPaths);
    EditMask->setObjectName(QStringLiteral("EditMask"));
    EditMask->setGeometry(kFieldLeft, maskTop + kLabelHeight, maskWidth, kFieldHeight);
    CheckSound = AddCheck(PanelPaths, "CheckSound", tr("Dźwięk po zakończeniu operacji"), 110,
                          maskTop + kLabelHeight + 2, false);
    CheckSound->resize(250, kCheckHeight);
    CheckAskOverwrite = AddCheck(PanelPaths, "CheckAskOverwrite", tr("&Pytaj przed zastąpieniem plików"), 110,
                                 maskTop, false);
    CheckAskOverwrite->resize(250, kCheckHeight);

    BtnSave = AddSpeedButton("BtnSave", tr("&Zastosuj"), tr("Zapisuje ustawienia"), 96, 166);
    BtnCancel = AddSpeedButton("BtnCancel", tr("&Anuluj"), tr("Zamknij"), 192, 166);
}

TkvCheck* TOpcjeFrm::AddCheck(QWidget* parent, const char* name, const QString& caption, int left, int top,
                              bool checked) {
    auto* check = new TkvCheck(parent);
    check->setObjectName(QLatin1String(name));
    check->SetCaption(caption);
    check->SetCheckColor(kMarkColor);
    check->SetCheckStyle(TCheckStyle::ckFlat);
    check->setGeometry(left, top, kCheckWidth, kCheckHeight);
    check->SetChecked(checked);
    return check;
}

// The radio buttons do not exclude each other by themselves: each has a group index of its own.
TkvRadio* TOpcjeFrm::AddRadio(const char* name, const QString& caption, int top, uint8_t groupIndex,
                              bool checked) {
    auto* radio = new TkvRadio(GroupCompress);
    radio->setObjectName(QLatin1String(name));
    radio->SetCaption(caption);
    radio->SetCheckColor(kMarkColor);
    radio->SetButtonShape(TButtonShape::btSquare);
    radio->SetGroupIndex(groupIndex);
    radio->setGeometry(kLeftColumn, top, kLeftColumnWidth, kCheckHeight);
    radio->SetChecked(checked);
    return radio;
}

// A label centred above its field and a chooser button right of the field.
QToolButton* TOpcjeFrm::AddFolderRow(const char* fieldName, QLineEdit*& field, const char* labelName,
                                     QLabel*& label, const QString& caption, const char* buttonName,
                                     int top) {
    label = new QLabel(caption, PanelPaths);
    label->setObjectName(QLatin1String(labelName));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(kFieldLeft, top, kFieldWidth, kLabelHeight);
    field = new QLineEdit(PanelPaths);
    field->setObjectName(QLatin1String(fieldName));
    field->setGeometry(kFieldLeft, top + kLabelHeight, kFieldWidth, kFieldHeight);

    auto* button = new QToolButton(PanelPaths);
    button->setObjectName(QLatin1String(buttonName));
    button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setToolTip(tr("Wybierz folder"));
    button->setCursor(Qt::PointingHandCursor);
    button->setGeometry(kFieldLeft + kFieldWidth + 4, top + kLabelHeight, 23, 22);
    return button;
}

QToolButton* TOpcjeFrm::AddSpeedButton(const char* name, const QString& caption, const QString& hint,
                                       int left, int top) {
    auto* button = new QToolButton(PanelPaths);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    button->setGeometry(left, top, 85, 25);
    return button;
}

// A check box raises OnClick whenever its state changes, also when the program changes it, as loading
// the settings does, so its rule runs then too. A radio button's rule runs when it is clicked, and also
// when the user checks it without a click (its accelerator or the focus), but not while the settings
// are loaded.
void TOpcjeFrm::ConnectHandlers() {
    connect(BtnSave, &QToolButton::clicked, this, &TOpcjeFrm::BtnSaveClick);
    connect(BtnCancel, &QToolButton::clicked, this, &TOpcjeFrm::BtnCancelClick);
    connect(BtnDestCompr, &QToolButton::clicked, this, &TOpcjeFrm::BtnDestComprClick);
    connect(BtnDestDecompr, &QToolButton::clicked, this, &TOpcjeFrm::BtnDestDecomprClick);
    connect(BtnTempPath, &QToolButton::clicked, this, &TOpcjeFrm::BtnTempPathClick);

    CheckRadioMinimal->OnClick = [this](TkvRadio*) { CheckRadioMinimalClick(); };
    CheckRadioNormal->OnClick = [this](TkvRadio*) { CheckRadioNormalClick(); };
    CheckRadioMaximal->OnClick = [this](TkvRadio*) { CheckRadioMaximalClick(); };
    for (TkvRadio* radio : {CheckRadioMinimal, CheckRadioNormal, CheckRadioMaximal})
        radio->OnChange = [this](TkvRadio* Sender) { RadioChange(Sender); };
    CheckAddUpdate->OnClick = [this](TkvCheck*) { CheckAddUpdateClick(); };
    CheckAddFreshen->OnClick = [this](TkvCheck*) { CheckAddFreshenClick(); };
    CheckAddDiskSpan->OnClick = [this](TkvCheck*) { CheckAddDiskSpanClick(); };
    CheckAddDiskSpanErase->OnClick = [this](TkvCheck*) { CheckAddDiskSpanEraseClick(); };
    CheckZip->OnClick = [this](TkvCheck*) { CheckZipClick(); };
    CheckRar->OnClick = [this](TkvCheck*) { CheckRarClick(); };
    CheckAddAes->OnClick = [this](TkvCheck*) { CheckAddAesClick(); };

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &TOpcjeFrm::FocusWindowChanged);
    // The main window's button-style commands restyle this window's buttons and store its controls
    // before the main window saves its own settings.
    if (MainForm) {
        connect(MainForm, &TMainForm::ButtonStyleChanged, this, [this](bool flat) {
            SetButtonsFlat(flat);
            SaveOptions();
        });
    }
}

// ---- what the archive commands read

std::optional<int> TOpcjeFrm::CompressionLevel() const {
    if (CheckRadioMinimal->Checked())
        return 3;
    if (CheckRadioNormal->Checked())
        return 6;
    if (CheckRadioMaximal->Checked())
        return 9;
    return std::nullopt;
}

AddOpts TOpcjeFrm::AddOptions() const {
    const std::pair<const TkvCheck*, AddOptsEnum> switches[] = {
        {CheckAddDirNames, AddOptsEnum::AddDirNames},
        {CheckAddRecurseDirs, AddOptsEnum::AddRecurseDirs},
        {CheckAddUpdate, AddOptsEnum::AddUpdate},
        {CheckAddFreshen, AddOptsEnum::AddFreshen},
        {CheckAddResetArchive, AddOptsEnum::AddResetArchive},
        {CheckAddHiddenFiles, AddOptsEnum::AddHiddenFiles},
        {CheckAddDiskSpan, AddOptsEnum::AddDiskSpan},
        {CheckAddEncrypt, AddOptsEnum::AddEncrypt},
        {CheckAddDiskSpanErase, AddOptsEnum::AddDiskSpanErase},
        {CheckAddMove, AddOptsEnum::AddMove},
    };
    AddOpts options;
    for (const auto& [check, option] : switches) {
        if (check->Checked())
            options.Include(option);
    }
    return options;
}

uint16_t TOpcjeFrm::OemCodePage() const {
    return static_cast<uint16_t>(ComboOemCodePage->currentData().toInt());
}

bool TOpcjeFrm::SelectOemCodePage(int number) {
    const int index = ComboOemCodePage->findData(number);
    if (index < 0)
        return false;
    ComboOemCodePage->setCurrentIndex(index);
    return true;
}

uint16_t ChosenOemCodePage() {
    return OpcjeFrm ? OpcjeFrm->OemCodePage() : KVZ_DEFAULT_OEM_CODE_PAGE;
}

// ---- settings

std::vector<TOpcjeFrm::TStoredCheck> TOpcjeFrm::CompressChecks() const {
    return {
        {"Compress", "Zip", CheckZip},
        {"Compress", "Rar", CheckRar},
        {"Compress", "P0", CheckRadioMinimal},
        {"Compress", "P1", CheckRadioNormal},
        {"Compress", "P2", CheckRadioMaximal},
        {"Compress", "Dir", CheckAddDirNames},
        {"Compress", "Rec", CheckAddRecurseDirs},
        {"Compress", "Upd", CheckAddUpdate},
        {"Compress", "Fre", CheckAddFreshen},
        {"Compress", "Res", CheckAddResetArchive},
        {"Compress", "Hid", CheckAddHiddenFiles},
        {"Compress", "Ads", CheckAddDiskSpan},
        {"Compress", "Enc", CheckAddEncrypt},
        {"Compress", "Ade", CheckAddDiskSpanErase},
        {"Compress", "Mov", CheckAddMove},
        {"Compress", "Lnk", CheckAddStoreLinks},
        {"Compress", "Aes", CheckAddAes},
    };
}

std::vector<TOpcjeFrm::TStoredFolder> TOpcjeFrm::StoredFolders() const {
    return {{"AddArch", EditDestCompr}, {"ExtrArch", EditDestDecompr}, {"TempArch", EditTempPath}};
}

// The controls are set one by one, so a check box that changes runs its rule before the next value is
// read, and the next value's default is the state that rule left.
void TOpcjeFrm::LoadOptions() {
    QSettings& store = *FStore;
    store.sync();
    const QScopedValueRollback loading(FLoading, true);
    for (const TStoredCheck& stored : CompressChecks())
        stored.control->SetChecked(ReadBool(store, stored.section, stored.ident, stored.control->Checked()));
    for (const TStoredFolder& stored : StoredFolders())
        stored.field->setText(ReadString(store, "DefaultPath", stored.ident, stored.field->text()));
    CheckSound->SetChecked(ReadBool(store, "Option", "Sound", CheckSound->Checked()));
    CheckAskOverwrite->SetChecked(ReadBool(store, "Option", "AskOverwrite", CheckAskOverwrite->Checked()));
    SelectOemCodePage(ReadInteger(store, "Option", "OemCodePage", OemCodePage()));
}

void TOpcjeFrm::SaveOptions() {
    QSettings& store = *FStore;
    for (const TStoredCheck& stored : CompressChecks())
        WriteBool(store, stored.section, stored.ident, stored.control->Checked());
    for (const TStoredFolder& stored : StoredFolders())
        WriteString(store, "DefaultPath", stored.ident, stored.field->text());
    WriteBool(store, "Option", "Sound", CheckSound->Checked());
    WriteBool(store, "Option", "AskOverwrite", CheckAskOverwrite->Checked());
    WriteInteger(store, "Option", "OemCodePage", OemCodePage());
    store.sync();
}

// ---- form events

void TOpcjeFrm::FormCreate() {
    FStore =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quenvar"),
                                    QStringLiteral("Tobolar/CompressOptions"));
    LoadOptions();
}

void TOpcjeFrm::FormShow() {
    if (MainForm)
        SetButtonsFlat(MainForm->SubMenuButtonsFlat->isChecked());
}

// The stored values win again each time the window becomes the program's active window: edits that
// were not applied are dropped.
void TOpcjeFrm::FormActivate() {
    LoadOptions();
}

void TOpcjeFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    FormShow();
    // A platform may leave the focus on the window while it is hidden; showing it again then brings
    // no focus change, yet it is a new activation.
    QWindow* own = windowHandle();
    if (own && own == QGuiApplication::focusWindow() && FLastFocusWindow != own) {
        FLastFocusWindow = own;
        FormActivate();
    }
}

// Hidden, the window is no longer the active one: showing it again activates it anew, even when no
// other window of the program took the focus meanwhile.
void TOpcjeFrm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FLastFocusWindow = nullptr;
}

// Activation counts when the focus comes to this window from another window of the program, or for
// the first time. Coming back from another program, or from a dialog of this window (the folder
// chooser), is not an activation: the chosen folder must survive it.
void TOpcjeFrm::FocusWindowChanged(QWindow* window) {
    if (!window)
        return;
    const Qt::WindowType type = window->type();
    if (type == Qt::Popup || type == Qt::ToolTip)
        return;
    QWindow* own = windowHandle();
    if (own && IsOwnedBy(window, own))
        return;
    const bool activated = own && window == own && FLastFocusWindow != window;
    FLastFocusWindow = window;
    if (activated)
        FormActivate();
}

void TOpcjeFrm::SetButtonsFlat(bool flat) {
    for (QToolButton* button : {BtnDestCompr, BtnDestDecompr, BtnTempPath, BtnSave, BtnCancel})
        button->setAutoRaise(flat);
}

// ---- buttons

void TOpcjeFrm::BtnSaveClick() {
    SaveOptions();
    hide();
}

// The controls keep their edits while the window is hidden; the archive commands use them until the
// next activation reads the store again.
void TOpcjeFrm::BtnCancelClick() {
    hide();
}

void TOpcjeFrm::BtnDestComprClick() {
    ChooseFolder(EditDestCompr, tr("Wybierz folder dla archiwum : "));
}

void TOpcjeFrm::BtnDestDecomprClick() {
    ChooseFolder(EditDestDecompr, tr("Wybierz folder dla wypakowania plików : "));
}

void TOpcjeFrm::BtnTempPathClick() {
    ChooseFolder(EditTempPath, tr("Wybierz folder dla plików tymczasowych : "));
}

// The field receives the chosen folder with one trailing separator, ready for a name to be put after
// it; without a choice it keeps its text.
void TOpcjeFrm::ChooseFolder(QLineEdit* field, const QString& title) {
    const QString folder = BrowseForFolder(this, title);
    if (folder.isEmpty())
        return;
    field->setText(QString::fromStdString(platform::IncludeTrailingSeparator(folder.toStdString())));
}

// ---- click rules
//
// A rule's change to another control does not run that control's rule in turn.

void TOpcjeFrm::CheckRadioMinimalClick() {
    SelectLevel(CheckRadioMinimal);
}

void TOpcjeFrm::CheckRadioNormalClick() {
    SelectLevel(CheckRadioNormal);
}

void TOpcjeFrm::CheckRadioMaximalClick() {
    SelectLevel(CheckRadioMaximal);
}

void TOpcjeFrm::SelectLevel(TkvRadio* chosen) {
    for (TkvRadio* radio : {CheckRadioMinimal, CheckRadioNormal, CheckRadioMaximal})
        radio->SetChecked(radio == chosen);
}

// The level buttons do not exclude each other by themselves, and checking one by its accelerator or
// the focus makes no click: the click rule runs for it here, so the choice stays a single one.
void TOpcjeFrm::RadioChange(TkvRadio* Sender) {
    if (!FLoading)
        SelectLevel(Sender);
}

// Updating or freshening an archive and writing a multi-volume set exclude each other.
void TOpcjeFrm::CheckAddUpdateClick() {
    UntickByRule({CheckAddDiskSpan, CheckAddDiskSpanErase});
}

void TOpcjeFrm::CheckAddFreshenClick() {
    UntickByRule({CheckAddDiskSpan, CheckAddDiskSpanErase});
}

void TOpcjeFrm::CheckAddDiskSpanClick() {
    UntickByRule({CheckAddUpdate, CheckAddFreshen});
}

void TOpcjeFrm::CheckAddDiskSpanEraseClick() {
    UntickByRule({CheckAddUpdate, CheckAddFreshen});
}

void TOpcjeFrm::CheckZipClick() {
    UntickByRule({CheckRar});
}

void TOpcjeFrm::CheckRarClick() {
    UntickByRule({CheckZip});
}

void TOpcjeFrm::CheckAddAesClick() {
    if (!FLoading && CheckAddAes->Checked())
        ShowAesNoticeOnce();
}

// Remembered as soon as it is shown, apart from the options the user may still drop.
void TOpcjeFrm::ShowAesNoticeOnce() {
    QSettings& store = *FStore;
    if (ReadBool(store, "Option", "AesNoticeShown", false))
        return;
    WriteBool(store, "Option", "AesNoticeShown", true);
    store.sync();
    QMessageBox::information(this, tr(" Tobolar - AES-256"),
                             tr("Archiwa szyfrowane AES-256 otworzą Tobolar, 7-Zip i WinZip.\n"
                                "Niektóre starsze programy, np. rozpakowywanie wbudowane w Windows "
                                "i Info-ZIP unzip, nie potrafią ich otworzyć."));
}

void TOpcjeFrm::UntickByRule(std::initializer_list<TkvCheck*> others) {
    if (FApplyingRule)
        return;
    const QScopedValueRollback applying(FApplyingRule, true);
    for (TkvCheck* other : others)
        other->SetChecked(false);
}

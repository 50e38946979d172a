/*
 * Builds the progress window and its two bars, fits the bottom row to the desktop's font, and
 * handles Cancel. TGauge stores the position it is given and clamps it only for display, so
 * changing the maximum redraws the same position within the new range. The constructor sets the
 * global ProgressFrm to this window and centres it on the primary screen. Cancel checks the main
 * window's engine and the RAR extraction to decide what to stop.
 */
#include "FrmProgress.h"

#include "DialogOwner.h"
#include "app/FrmMain.h"
#include "kvZipMstr.h"
#include "rar/CompUnRar.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <algorithm>

TProgressFrm* ProgressFrm = nullptr;

namespace {

// The labels over the bars use a fixed-pitch font, so that numbers do not jump as they change.
QFont FixedPitchFont(int pixelSize) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// ---- TGauge

TGauge::TGauge(QWidget* parent) : QProgressBar(parent) {
    // The range starts at 0..100, no text is drawn on the bar, and the constructor shows position
    // 0.
    setRange(0, 100);
    setTextVisible(false);
    ShowPosition();
}

void TGauge::SetPosition(int position) {
    FPosition = position;
    ShowPosition();
}

void TGauge::SetMaxValue(int maxValue) {
    setMaximum(maxValue);
    ShowPosition();
}

void TGauge::ShowPosition() {
    // Example: with maximum 100, a position of 250 shows a full bar and -5 an empty one, while
    // Position still reads 250 or -5.
    setValue(std::clamp(FPosition, minimum(), maximum()));
}

// ---- TProgressFrm

TProgressFrm::TProgressFrm(QWidget* parent) : QWidget(parent) {
    ProgressFrm = this;
    setObjectName(QStringLiteral("ProgressFrm"));
    setWindowTitle(tr(" Tobolar - dodaję ..."));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(DesignWidth, DesignHeight);

    PanelFrame = new QFrame(this);
    PanelFrame->setObjectName(QStringLiteral("PanelFrame"));
    PanelFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelFrame->setGeometry(2, 0, 379, 89);

    LabFileDone = AddLabel(PanelFrame, "LabFileDone", QStringLiteral(" "), {6, 6, 371, 17},
                           Qt::AlignLeft | Qt::AlignVCenter);
    LabFileDone->setFont(FixedPitchFont(12));
    GaugeFileDone = AddGauge("GaugeFileDone", {6, 22, 371, 23});
    LabTotalDone = AddLabel(PanelFrame, "LabTotalDone", QStringLiteral(" "), {6, 46, 371, 15},
                            Qt::AlignLeft | Qt::AlignVCenter);
    LabTotalDone->setFont(FixedPitchFont(13));
    GaugeTotalDone = AddGauge("GaugeTotalDone", {6, 62, 371, 23});
    // Both labels keep black text whatever the desktop's palette.
    for (QLabel* label : {LabFileDone, LabTotalDone}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }

    LabST = AddLabel(this, "LabST", tr("Szacowany czas:"), {6, 94, 83, 23}, Qt::AlignLeft | Qt::AlignVCenter);
    LabTimeCount = AddLabel(this, "LabTimeCount", QStringLiteral("00:00"), {92, 95, 36, 13}, Qt::AlignCenter);
    LabTotalFiles = AddLabel(this, "LabTotalFiles", QStringLiteral("."), {129, 95, 131, 13}, Qt::AlignCenter);

    BtnCancel = new QToolButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setText(tr("&Anuluj"));
    BtnCancel->setToolTip(tr("Anuluj"));
    BtnCancel->setCursor(Qt::PointingHandCursor);
    BtnCancel->setFocusPolicy(Qt::NoFocus);
    BtnCancel->setGeometry(267, 94, 109, 22);
    connect(BtnCancel, &QToolButton::clicked, this, &TProgressFrm::BtnCancelClick);
    // Runs after the whole bottom row exists, BtnCancel included, because the file count's width
    // is measured up to the button's left edge.
    FitBottomRow();

    // Centred in the primary screen's available area. Without a primary screen the window stays
    // where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TProgressFrm::~TProgressFrm() {
    if (ProgressFrm == this)
        ProgressFrm = nullptr;
}

QLabel* TProgressFrm::AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                               Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    return label;
}

// The design's widths of the bottom row were measured in another font: "Szacowany czas:" and the time
// take the room their text needs in the desktop's font, and the file count what is left before Cancel.
void TProgressFrm::FitBottomRow() {
    constexpr int gap = 3;
    const QFontMetrics metrics = LabST->fontMetrics();
    const auto fit = [&metrics](QLabel* label, const QString& widest, int left) {
        // A label only grows: its width is the larger of its design width and the text's advance
        // in LabST's font plus both margins and 2 pixels. Example: a 150-pixel text with margin 0
        // in an 83-pixel label gives 152.
        const int width =
            std::max(label->width(), metrics.horizontalAdvance(widest) + 2 * label->margin() + 2);
        label->setGeometry(left, label->y(), width, std::max(label->height(), metrics.height()));
    };
    fit(LabST, LabST->text(), LabST->x());
    // The time label starts 3 pixels after the right edge of the widened "Szacowany czas:" label.
    fit(LabTimeCount, QStringLiteral("00:00"), LabST->geometry().right() + gap);
    const int filesLeft = LabTimeCount->geometry().right() + 1;
    // The file count takes whatever is left up to 3 pixels before Cancel, so it narrows as the
    // labels before it widen.
    LabTotalFiles->setGeometry(filesLeft, LabTotalFiles->y(), BtnCancel->x() - gap - filesLeft,
                               std::max(LabTotalFiles->height(), metrics.height()));
}

TGauge* TProgressFrm::AddGauge(const char* name, const QRect& geometry) {
    auto* gauge = new TGauge(PanelFrame);
    gauge->setObjectName(QLatin1String(name));
    gauge->setGeometry(geometry);
    return gauge;
}

QString TProgressFrm::CancelledText() {
    return tr("Przerwano na życzenie użytkownika.");
}

// The message box runs inside the engine's message processing when a library call is running, so
// the operation waits until the user closes it; the library then sees the request at its next
// callback. A RAR extraction likewise gives up its file at the next block of data.
void TProgressFrm::BtnCancelClick() {
    TkvZipMaster* engine = MainForm ? MainForm->ZipMaster.get() : nullptr;
    // Order matters: a running ZIP or unzip library call is checked first, then a RAR extraction.
    // Only when neither runs does Cancel just hide the window.
    if (engine && (engine->ZipLibraryBusy() || engine->UnzipLibraryBusy()))
        engine->RequestCancel(true);
    else if (commands::RarExtractionRunning())
        commands::CancelRarExtraction();
    else
        hide();
    QMessageBox box(QMessageBox::Information, tr("Tobolar"), CancelledText(), QMessageBox::Ok, this);
    KeepAboveOwner(&box);
    box.exec();
}

void TProgressFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow runs only for shows the program makes itself. A spontaneous show from the window
    // system, such as restoring from minimized, skips it.
    if (!event->spontaneous())
        FormShow();
}

void TProgressFrm::FormShow() {
    // Cancel is flat when the main window's SubMenuButtonsFlat action is checked, and raised when
    // there is no main window.
    BtnCancel->setAutoRaise(MainForm && MainForm->SubMenuButtonsFlat->isChecked());
}

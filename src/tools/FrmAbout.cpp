/*
 * Builds the about dialog as a fixed layout of labels placed at pixel positions, fills the two
 * memory value labels once from platform::ReadMemoryStatus, and centres the window on its screen.
 * The constructor must create PhysMem and FreeRes before calling FormCreate, which writes into
 * them. MenuAboutClick keeps the dialog on its stack, so each one lives for a single modal
 * showing.
 */
#include "FrmAbout.h"

#include "app/FrmMain.h"
#include "platform/ProgramInfo.h"
#include "widgets/kvURL_Label.h"

#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QToolButton>

#include <cmath>

// Passes the design size and the stay-on-top flag to TSmallDialog; every widget below is placed at
// fixed coordinates inside that size.
TAboutFrm::TAboutFrm(QWidget* parent)
    : TSmallDialog("AboutFrm", DesignWidth, DesignHeight, Qt::WindowStaysOnTopHint, parent) {
    setWindowTitle(tr(" Informacja ..."));

    ProductNameLab = AddLabel("ProductNameLab", tr("Nazwa produktu : "), 16, 14, 215);
    VersionLab = AddLabel("VersionLab", tr("Tobolar %1").arg(QLatin1String(kProgramVersion)), 16, 32, 215);
    VersionLab->setFont(FormFont(13));
    StatusLab = AddLabel("StatusLab", tr("Status :"), 16, 60, 215);
    QFont bold = StatusLab->font();
    bold.setBold(true);
    StatusLab->setFont(bold);
    Label1 = AddLabel("Label1", tr("Freeware"), 16, 76, 215);
    Label1->setFont(FormFont(16));
    Label1->setStyleSheet(QStringLiteral("color: maroon;"));
    RightsLab = AddLabel("RightsLab", tr("Copyright © Quenvar.\nWszelkie prawa zastrzeżone."), 16, 104, 215);
    // The two lines of text need more than the 16-pixel height AddLabel gives.
    RightsLab->setFixedHeight(30);

    URLLab = new TkvURL_Label(this);
    URLLab->setObjectName(QStringLiteral("URLLab"));
    URLLab->setText(tr("E-mail"));
    URLLab->setToolTip(tr("Wyślij pocztę ..."));
    QPalette blue = URLLab->palette();
    blue.setColor(URLLab->foregroundRole(), Qt::blue);
    URLLab->setPalette(blue);
    QFont underlined = URLLab->font();
    underlined.setUnderline(true);
    URLLab->setFont(underlined);
    // As wide as its caption: only the word lights up and opens the link.
    URLLab->move(16, 140);
    URLLab->adjustSize();

    PhisycalMemLab = AddLabel("PhisycalMemLab", tr("Pamięć fizyczna dostępna :"), 16, 168, 215);
    PhysMem = AddLabel("PhysMem", {}, 16, 184, 215);
    UseMemLab = AddLabel("UseMemLab", tr("Pamięć wykorzystana :"), 16, 202, 140);
    FreeRes = AddLabel("FreeRes", {}, 160, 202, 71);

    BtnOk = AddSpeedButton(this, "BtnOk", tr("Za&mknij"), tr("Zamknij"), 88, 224);
    connect(BtnOk, &QToolButton::clicked, this, &QDialog::close);
    FormCreate();
    // Centring comes last, once all children and texts exist; the offset moves the window's centre
    // onto the centre of the screen's available area.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Every label made here is 16 pixels high; a caller that needs more sets the height afterwards.
QLabel* TAboutFrm::AddLabel(const char* name, const QString& caption, int left, int top, int width) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(left, top, width, 16);
    return label;
}

// The figures of the moment the window is made; they do not follow while it is open.
void TAboutFrm::FormCreate() {
    const std::optional<platform::MemoryStatus> status = platform::ReadMemoryStatus();
    PhysMem->setText(PhysicalMemoryText(status));
    FreeRes->setText(MemoryLoadText(status));
}

QString TAboutFrm::PhysicalMemoryText(const std::optional<platform::MemoryStatus>& status) {
    if (!status)
        return {};
    QLocale locale;
    // Clearing OmitGroupSeparator forces thousands separators even where the locale's defaults
    // leave them out.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    // Rounds to whole kilobytes: 8,589,934,592 bytes / 1024 = 8,388,608, shown as "8,388,608 KB"
    // in an English locale.
    const double kilobytes = std::round(static_cast<double>(status->TotalPhysical) / 1024.0);
    return locale.toString(static_cast<qlonglong>(kilobytes)) + QStringLiteral(" KB");
}

QString TAboutFrm::MemoryLoadText(const std::optional<platform::MemoryStatus>& status) {
    // A load of 42 gives "42 %".
    return status ? QStringLiteral("%1 %").arg(status->MemoryLoad) : QString();
}

namespace tools {

void MenuAboutClick(QWidget* owner) {
    TAboutFrm form(owner);
    form.exec();
}

} // namespace tools

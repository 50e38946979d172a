/*
 * Provides a date/time picker dialog and the command that stamps the file list's selected files
 * with the chosen moment. The dialog registers itself in the global FileDateFrm when built and
 * clears it when destroyed; the command runs whichever instance that pointer holds and does
 * nothing without one. Each program-started show resets the picker to now, the radio buttons
 * switch between a date and a time view of one value, and OK copies the value into
 * SelectedDateTime. The command rounds that value to DOS steps and sets each file's modification
 * time through futimens.
 */
#include "FrmFileDate.h"

#include "app/FrmMain.h"
#include "explorer/LsFilelistView28.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The instance the rename command runs; set by the constructor, reset only by the same instance's
// destructor.
TFileDateFrm* FileDateFrm = nullptr;

namespace {

// The DOS date/time format holds the years 1980 to 2107.
const QDate kFirstDosDate(1980, 1, 1);
const QDate kLastDosDate(2107, 12, 31);

// All buttons share one row, 82 pixels from the top, at 75 by 25 pixels; only the left edge
// differs.
QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setGeometry(left, 82, 75, 25);
    return button;
}

} // namespace

TFileDateFrm::TFileDateFrm(QWidget* parent) : QDialog(parent) {
    FileDateFrm = this;
    setObjectName(QStringLiteral("FileDateFrm"));
    setWindowTitle(tr(" Tobolar ..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(DesignWidth, DesignHeight);

    GroupBox = new QGroupBox(this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    GroupBox->setGeometry(8, 4, 150, 70);
    RadioDate = new QRadioButton(tr("Zmień datę"), GroupBox);
    RadioDate->setObjectName(QStringLiteral("RadioDate"));
    RadioDate->setGeometry(10, 12, 130, 22);
    RadioDate->setChecked(true);
    RadioTime = new QRadioButton(tr("Zmień godzinę"), GroupBox);
    RadioTime->setObjectName(QStringLiteral("RadioTime"));
    RadioTime->setGeometry(10, 40, 130, 22);

    LabSelectDateTime = new QLabel(tr("Data / Godzina"), this);
    LabSelectDateTime->setObjectName(QStringLiteral("LabSelectDateTime"));
    LabSelectDateTime->setGeometry(170, 10, 150, 18);
    DTPicker = new QDateTimeEdit(this);
    DTPicker->setObjectName(QStringLiteral("DTPicker"));
    DTPicker->setGeometry(170, 30, 149, 26);
    // Keeps every value the picker can hold within what the DOS format can store.
    DTPicker->setDateTimeRange(QDateTime(kFirstDosDate, QTime(0, 0)),
                               QDateTime(kLastDosDate, QTime(23, 59, 59)));
    // Sets the starting date format to match RadioDate, which is checked above.
    RadioDateClick();

    BtnOK = AddButton(this, "BtnOK", tr("&OK"), 82);
    BtnOK->setDefault(true);
    BtnCancel = AddButton(this, "BtnCancel", tr("&Anuluj"), 170);

    connect(RadioDate, &QRadioButton::clicked, this, &TFileDateFrm::RadioDateClick);
    connect(RadioTime, &QRadioButton::clicked, this, &TFileDateFrm::RadioTimeClick);
    connect(BtnOK, &QPushButton::clicked, this, &TFileDateFrm::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFileDateFrm::BtnCancelClick);
}

TFileDateFrm::~TFileDateFrm() {
    if (FileDateFrm == this)
        FileDateFrm = nullptr;
}

void TFileDateFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring from minimised, and keep
    // the value being edited; shows started by the program, such as exec, reset it.
    if (!event->spontaneous())
        FormActivate();
}

void TFileDateFrm::FormActivate() {
    DTPicker->setDateTime(QDateTime::currentDateTime());
}

// Switching the display format keeps the picker's full value; only the half shown can be edited.
void TFileDateFrm::RadioDateClick() {
    DTPicker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    DTPicker->setCalendarPopup(true);
}

void TFileDateFrm::RadioTimeClick() {
    // When the locale's long time format shows seconds, the editor shows them too; otherwise only
    // hours and minutes.
    DTPicker->setDisplayFormat(QLocale().timeFormat(QLocale::LongFormat).contains(QLatin1Char('s'))
                                   ? QStringLiteral("HH:mm:ss")
                                   : QStringLiteral("HH:mm"));
    DTPicker->setCalendarPopup(false);
}

void TFileDateFrm::BtnOKClick() {
    SelectedDateTime = DTPicker->dateTime();
    accept();
}

void TFileDateFrm::BtnCancelClick() {
    reject();
}

namespace tools {

QDateTime DosDateTime(const QDateTime& moment) {
    const QTime time = moment.time();
    // Drops odd seconds and milliseconds: 14:05:37.480 becomes 14:05:36, and 14:05:36.999 also
    // becomes 14:05:36.
    return QDateTime(moment.date(), QTime(time.hour(), time.minute(), time.second() - time.second() % 2));
}

bool SetFileModificationTime(const QString& path, const QDateTime& moment) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Only regular files whose owner has write permission pass; folders and missing files fail
    // here before any open.
    if (stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
        return false;
    // Opened for writing without O_TRUNC, so the contents stay; the descriptor only serves
    // futimens.
    const int fd = open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // The first entry is the access time, left as it is by UTIME_OMIT; the second sets whole
    // seconds with zero nanoseconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {moment.toSecsSinceEpoch(), 0}};
    const bool stamped = futimens(fd, times) == 0;
    const bool closed = close(fd) == 0;
    // A failed close counts as failure even when the time was set.
    return stamped && closed;
}

void MenuRenameDateTimeClick(TMainForm& Form) {
    TLsFilelistView28* list = Form.LsFilelistView28;
    if (list->Selected() < 0) {
        QMessageBox::information(&Form, QApplication::applicationName(),
                                 QObject::tr("Nie wybrano żadnego pliku"));
        return;
    }
    // A cancelled window leaves the files as they are.
    if (!FileDateFrm || FileDateFrm->exec() != QDialog::Accepted)
        return;
    const QDateTime moment = DosDateTime(FileDateFrm->SelectedDateTime);

    list->setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int row = 0; row < list->ItemCount(); ++row) {
        const TListItem& item = list->Item(row);
        // The parent entry only leads up; it is no item of this folder.
        if (!list->ItemSelected(row) || item.Kind == TListItemKind::Parent)
            continue;
        if (!SetFileModificationTime(item.Path, moment)) {
            // The wait cursor is lifted for the message box and put back after it, so the single
            // restore after the loop still pairs with the set before it.
            QApplication::restoreOverrideCursor();
            QMessageBox::warning(&Form, QApplication::applicationName(),
                                 QObject::tr("Nie mogę otworzyć ") + QFileInfo(item.Path).fileName());
            QApplication::setOverrideCursor(Qt::WaitCursor);
            break;
        }
    }
    list->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    Form.Refresh();
}

} // namespace tools

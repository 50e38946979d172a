/*
 * Builds a read-only dialog that lists one path's properties as caption and value rows of a form
 * layout. The size, time, permission and owner rows come from lstat, so a symbolic link is
 * described as itself and not as its target. Every row goes through AddRow, and Value reads a row
 * back by matching its caption text, so both depend on the same translated caption strings.
 * ShowProperties first offers the path to the file manager hook and builds the dialog only when
 * the hook is absent or declines.
 */
#include "FrmProperties.h"

#include "DesktopPrograms.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

// Turns the nine low permission bits into letters by shifting a mask from owner read (0400) down
// to other execute (0001); setuid, setgid and sticky bits show only in the octal part. Example:
// 0755 gives "rwxr-xr-x (0755)", and 04755 gives "rwxr-xr-x (4755)".
QString PermissionText(mode_t mode) {
    const char letters[] = "rwxrwxrwx";
    QString text;
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400 >> bit)) ? QLatin1Char(letters[bit]) : QLatin1Char('-');
    return QStringLiteral("%1 (%2)").arg(text).arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// Falls back to the numeric id when the user or group database has no entry for it, e.g. "1000 /
// 1000".
QString OwnerText(uid_t uid, gid_t gid) {
    const passwd* user = getpwuid(uid);
    const group* grp = getgrgid(gid);
    return QStringLiteral("%1 / %2").arg(user ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid),
                                         grp ? QString::fromLocal8Bit(grp->gr_name) : QString::number(gid));
}

// Only whole seconds are shown; the nanosecond part of the time is dropped.
QString TimeText(const timespec& time) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(time.tv_sec), QLocale::LongFormat);
}

} // namespace

TPropertiesFrm::TPropertiesFrm(const QString& path, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PropertiesFrm"));
    const QFileInfo info(path);
    setWindowTitle(tr(" Właściwości: %1").arg(info.fileName()));
    auto* column = new QVBoxLayout(this);
    FRows = new QFormLayout;
    column->addLayout(FRows);

    struct stat st {};
    // When lstat fails, only the name, type and place rows are shown.
    const bool known = lstat(QFile::encodeName(path).constData(), &st) == 0;
    AddRow(tr("Nazwa:"), info.fileName());
    AddRow(tr("Typ:"), info.isSymLink() ? tr("Dowiązanie do %1").arg(info.symLinkTarget())
                       : info.isDir()   ? tr("Folder plików")
                                        : QMimeDatabase().mimeTypeForFile(info).comment());
    AddRow(tr("Położenie:"), info.absolutePath());
    if (known) {
        // Folders get no size row.
        if (!info.isDir()) {
            const QLocale locale;
            AddRow(tr("Rozmiar:"), tr("%1 (%2 bajtów)")
                                       .arg(locale.formattedDataSize(st.st_size),
                                            locale.toString(static_cast<qlonglong>(st.st_size))));
        }
        AddRow(tr("Zmodyfikowany:"), TimeText(st.st_mtim));
        AddRow(tr("Ostatni dostęp:"), TimeText(st.st_atim));
        AddRow(tr("Zmiana atrybutów:"), TimeText(st.st_ctim));
        AddRow(tr("Uprawnienia:"), PermissionText(st.st_mode));
        AddRow(tr("Właściciel / grupa:"), OwnerText(st.st_uid, st.st_gid));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Za&mknij"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void TPropertiesFrm::AddRow(const QString& caption, const QString& value) {
    auto* label = new QLabel(value, this);
    // Values can be selected and copied with the mouse but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FRows->addRow(caption, label);
}

QString TPropertiesFrm::Value(const QString& caption) const {
    for (int row = 0; row < FRows->rowCount(); ++row) {
        // The caption must match exactly, colon and translation included; the first matching row
        // wins.
        const auto* name = qobject_cast<QLabel*>(FRows->itemAt(row, QFormLayout::LabelRole)->widget());
        if (name && name->text() == caption)
            return qobject_cast<QLabel*>(FRows->itemAt(row, QFormLayout::FieldRole)->widget())->text();
    }
    return {};
}

namespace tools {

void ShowProperties(QWidget* owner, const QString& path) {
    // The hook may be null, and it returns true when the file manager has shown the properties
    // itself.
    if (ShowPropertiesInFileManager && ShowPropertiesInFileManager(path))
        return;
    // exec blocks until the dialog is closed; the dialog lives on the stack and is destroyed on
    // return.
    TPropertiesFrm form(path, owner);
    form.exec();
}

} // namespace tools

/*
 * Implements the format and copy commands for removable disks, both starting from
 * FindRemovableDrive, which prefers the simulated drive and otherwise takes the first mounted
 * removable /dev medium. DriveWithDisk gives the user one chance to insert a disk before giving
 * up. Formatting goes to the simulated drive's FormatDisk or, for a real device, to udisksctl and
 * mkfs.vfat through RunSystemTool, which reports missing tools and failures itself. Copying reads
 * every entry of the source into a temporary folder, asks for the target disk, checks that it is
 * not the same simulated disk, empties and relabels it with PrepareTarget, and copies the folder
 * back.
 */
#include "RemovableMedia.h"

#include "DesktopPrograms.h"
#include "app/FrmMain.h"
#include "explorer/FileTransfer.h"
#include "platform/Drives.h"
#include "platform/SimulatedDrive.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QTemporaryDir>

namespace tools {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("RemovableMedia", text);
}

QString Title() {
    return QApplication::applicationName();
}

QString DriveName(const TRemovableDisk& drive) {
    // Simulated drives have no device, so only their folder is shown; a real one reads like
    // "/dev/sdb1 (/media/usb)".
    return drive.Simulated ? drive.Root : QStringLiteral("%1 (%2)").arg(drive.Device, drive.Root);
}

bool DiskPresent(const TRemovableDisk& drive) {
    // Any state of the label read other than NoDisk counts as a disk being present.
    return platform::ReadVolumeLabel(drive.Root.toStdString()).State != platform::VolumeState::NoDisk;
}

// The drive, with a disk in it: asks for one when the drive is empty.
std::optional<TRemovableDisk> DriveWithDisk(QWidget* owner) {
    std::optional<TRemovableDisk> drive = FindRemovableDrive();
    if (!drive) {
        QMessageBox::warning(owner, Title(), Tr("Nie znaleziono napędu ani nośnika wymiennego."));
        return std::nullopt;
    }
    if (!DiskPresent(*drive)) {
        QMessageBox::critical(owner, Title(),
                              Tr("Włóż dyskietkę do stacyjki %1\ni kliknij OK ...").arg(drive->Root));
        // The drive is searched for again after the message, so a medium mounted meanwhile is
        // found; if it is still empty, the command ends.
        drive = FindRemovableDrive();
        if (!drive || !DiskPresent(*drive)) {
            QMessageBox::warning(owner, Title(), Tr("W stacyjce nadal nie ma dyskietki."));
            return std::nullopt;
        }
    }
    return drive;
}

bool Confirm(QWidget* owner, const QString& question) {
    // No is the default button, so pressing Enter never confirms an erasing step.
    return QMessageBox::question(owner, Title(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// Runs a system tool, telling plainly when it is not there or fails.
bool RunSystemTool(QWidget* owner, const QString& name, const QString& package,
                   const QStringList& arguments) {
    const std::optional<TLaunch> tool = SystemTool(name, arguments);
    if (!tool) {
        QMessageBox::warning(owner, Title(), Tr("Brak programu %1 (pakiet %2).").arg(name, package));
        return false;
    }
    // The wait cursor is restored on every outcome because RunTool returns in each case; the limit
    // of 600000 ms is ten minutes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TToolResult result = RunTool(*tool, {}, 600000);
    QApplication::restoreOverrideCursor();
    if (result.Finished && result.ExitCode == 0)
        return true;
    // Shows the tool's error output, or only its exit code when the tool wrote none.
    QMessageBox::warning(
        owner, Title(),
        Tr("%1 nie powiódł się:\n%2")
            .arg(name, result.Errors.isEmpty() ? Tr("kod wyjścia %1").arg(result.ExitCode) : result.Errors));
    return false;
}

// Formats a real medium with a FAT file system: unmounted first, mounted again afterwards.
bool FormatDevice(QWidget* owner, const TRemovableDisk& drive, const QString& label) {
    // Both udisksctl calls address the block device with -b, not the mount point.
    const QStringList device{QStringLiteral("-b"), drive.Device};
    if (!RunSystemTool(owner, QStringLiteral("udisksctl"), QStringLiteral("udisks2"),
                       QStringList{QStringLiteral("unmount")} + device))
        return false;
    // The label is cut to the FAT limit of 11 characters and uppercased: "my holiday photos"
    // becomes "MY HOLIDAY ".
    const bool formatted = RunSystemTool(owner, QStringLiteral("mkfs.vfat"), QStringLiteral("dosfstools"),
                                         {QStringLiteral("-n"), label.left(11).toUpper(), drive.Device});
    // The medium is mounted again whether or not formatting worked; a failure here is reported but
    // does not change the result.
    RunSystemTool(owner, QStringLiteral("udisksctl"), QStringLiteral("udisks2"),
                  QStringList{QStringLiteral("mount")} + device);
    return formatted;
}

QStringList EntriesOf(const QString& folder) {
    QStringList paths;
    const QDir dir(folder);
    // Hidden and system entries are included and "." and ".." excluded, so a copy takes everything
    // on the disk.
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        paths << dir.filePath(name);
    return paths;
}

// Empties the disk in `drive` and labels it, ready to take a copy.
bool PrepareTarget(QWidget* owner, const TRemovableDisk& drive, const QString& label) {
    // A simulated disk is formatted as a whole with the new label.
    if (drive.Simulated)
        return platform::FormatDisk(drive.Root.toStdString(), label.toStdString());
    // A real medium is emptied entry by entry; the first entry that cannot be removed stops the
    // work, and entries removed before it stay removed.
    for (const QString& path : EntriesOf(drive.Root))
        if (!explorer::RemoveTree(path)) {
            QMessageBox::warning(owner, Title(), Tr("Nie mogę usunąć %1 z nośnika docelowego.").arg(path));
            return false;
        }
    // The result of writing the label is not checked.
    platform::WriteVolumeLabel(drive.Root.toStdString(), label.toStdString());
    return true;
}

std::optional<std::string> SimulatedDisk() {
    const std::optional<platform::SimulatedDrive> drive = platform::ActiveSimulatedDrive();
    // Null when no simulated drive is in use or no disk is in it.
    return drive ? drive->InsertedDisk() : std::nullopt;
}

} // namespace

std::optional<TRemovableDisk> FindRemovableDrive() {
    // The simulated drive takes priority over any real medium.
    if (const std::optional<platform::SimulatedDrive> simulated = platform::ActiveSimulatedDrive())
        return TRemovableDisk{QString::fromStdString(simulated->Folder()), {}, true};
    // Takes the first match in mount table order; the /dev/ source check skips mounts that are not
    // backed by a block device.
    for (const platform::MountEntry& mount : platform::ReadMounts())
        if (platform::GetDriveType(mount.MountPoint) == platform::DriveType::Removable &&
            QString::fromStdString(mount.Source).startsWith(QLatin1String("/dev/")))
            return TRemovableDisk{QString::fromStdString(mount.MountPoint),
                                  QString::fromStdString(mount.Source), false};
    return std::nullopt;
}

void MenuFormatDiskietteClick(TMainForm& Form) {
    const std::optional<TRemovableDisk> drive = DriveWithDisk(&Form);
    if (!drive)
        return;
    bool given = false;
    // The current label is offered as the default answer.
    const QString current =
        QString::fromStdString(platform::ReadVolumeLabel(drive->Root.toStdString()).Label);
    const QString label = QInputDialog::getText(&Form, Tr(" Tobolar - Formatuj dyskietkę"),
                                                Tr("Etykieta woluminu:"), QLineEdit::Normal, current, &given);
    // Cancelling the label dialog ends the command before anything is erased.
    if (!given)
        return;
    if (!Confirm(&Form, Tr("Formatowanie usunie wszystkie dane z nośnika %1.\nCzy sformatować go teraz?")
                            .arg(DriveName(*drive))))
        return;
    const bool formatted = drive->Simulated
                               ? platform::FormatDisk(drive->Root.toStdString(), label.toStdString())
                               : FormatDevice(&Form, *drive, label);
    // The main window is refreshed whatever the result.
    Form.Refresh();
    if (formatted)
        QMessageBox::information(&Form, Title(), Tr("Nośnik %1 został sformatowany.").arg(DriveName(*drive)));
    else if (drive->Simulated)
        QMessageBox::warning(&Form, Title(), Tr("Nie mogę sformatować nośnika %1.").arg(DriveName(*drive)));
}

void MenuCopyDyskietteClick(TMainForm& Form) {
    const std::optional<TRemovableDisk> source = DriveWithDisk(&Form);
    if (!source)
        return;
    // The temporary folder and its contents are removed when `image` goes out of scope, on every
    // return path.
    QTemporaryDir image;
    if (!image.isValid()) {
        QMessageBox::warning(&Form, Title(), Tr("Nie mogę utworzyć folderu tymczasowego na kopię."));
        return;
    }
    const QString label = QString::fromStdString(platform::ReadVolumeLabel(source->Root.toStdString()).Label);
    // Taken before the disks are swapped, so the later check can tell whether the same simulated
    // disk is still inserted.
    const std::optional<std::string> sourceDisk = SimulatedDisk();
    explorer::TFileTransfer reading(&Form);
    // Any error for a single file counts as a failed read, so a partial image is never written to
    // the target.
    if (!reading.Run(EntriesOf(source->Root), image.path(), explorer::TClipboardAction::Copy) ||
        !reading.Errors().isEmpty()) {
        QMessageBox::warning(
            &Form, Title(), Tr("Nie mogę odczytać nośnika źródłowego:\n%1").arg(reading.Errors().join('\n')));
        return;
    }
    if (QMessageBox::information(
            &Form, Title(), Tr("Włóż dyskietkę docelową do stacyjki %1\ni kliknij OK ...").arg(source->Root),
            QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    const std::optional<TRemovableDisk> target = FindRemovableDrive();
    if (!target || !DiskPresent(*target)) {
        QMessageBox::warning(&Form, Title(), Tr("W stacyjce nie ma dyskietki docelowej."));
        return;
    }
    // For a real drive sourceDisk is empty and this check does not apply.
    if (sourceDisk && sourceDisk == SimulatedDisk()) {
        QMessageBox::warning(&Form, Title(), Tr("W stacyjce jest nadal dyskietka źródłowa."));
        return;
    }
    // The question comes before PrepareTarget and short-circuits, so nothing is erased on No; the
    // target is labelled as the source.
    if (!Confirm(&Form, Tr("Wszystkie dane na nośniku %1 zostaną zastąpione kopią.\nCzy kopiować?")
                            .arg(DriveName(*target))) ||
        !PrepareTarget(&Form, *target, label))
        return;
    explorer::TFileTransfer writing(&Form);
    // Copies the entries of the image folder into the target root, not the folder itself.
    const bool finished =
        writing.Run(EntriesOf(image.path()), target->Root, explorer::TClipboardAction::Copy);
    Form.Refresh();
    // An unfinished run or any per-file error is reported as an incomplete copy, with every error
    // listed.
    if (finished && writing.Errors().isEmpty())
        QMessageBox::information(&Form, Title(), Tr("Kopiowanie dyskietki zakończone."));
    else
        QMessageBox::warning(&Form, Title(),
                             Tr("Kopia nie jest pełna:\n%1").arg(writing.Errors().join('\n')));
}

} // namespace tools

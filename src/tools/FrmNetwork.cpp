/*
 * Implements the connect and disconnect commands for network locations by running the gio tool and
 * reading its text output. Connecting shows TNetworkFrm, checks the address with QUrl, runs "gio
 * mount" with either --anonymous or the user, domain and password written as lines to its standard
 * input, then asks "gio info" for the local folder and opens it in the file panel. Disconnecting
 * lists mounts with "gio mount -l", lets the user pick one and unmounts its URI. Each gio failure
 * is reported with its error text, exit code or timeout.
 */
#include "FrmNetwork.h"

#include "DesktopPrograms.h"
#include "app/FrmMain.h"
#include "explorer/ExplorerRoots.h"
#include "explorer/LsDirTree21.h"
#include "explorer/LsFilelistView28.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kMountTimeoutMs = 120000;

// Translates under the dialog's context, so the free functions' strings share the dialog's
// translations.
QString Tr(const char* text) {
    return QCoreApplication::translate("TNetworkFrm", text);
}

// The tree is reloaded before opening the path so a newly mounted folder exists in it; the file
// list and the statistics then follow the same folder.
void ShowInFilePanel(TMainForm& Form, const QString& folder) {
    Form.LsDirTree21->Reload();
    Form.LsDirTree21->OpenPath(folder);
    Form.LsFilelistView28->SetDirectory(folder);
    Form.GetStatistics();
}

// A run that did not finish is reported as a timeout; otherwise gio's error text is preferred, and
// the exit code is used only when that text is empty.
QString ToolFailure(const tools::TToolResult& result) {
    if (!result.Finished)
        return Tr("gio nie zakończył pracy w wyznaczonym czasie.");
    return result.Errors.isEmpty() ? Tr("gio zakończył pracę z kodem %1.").arg(result.ExitCode)
                                   : result.Errors;
}

} // namespace

TNetworkFrm::TNetworkFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NetworkFrm"));
    setWindowTitle(tr(" Tobolar - Połącz z dyskiem sieciowym"));
    auto* column = new QVBoxLayout(this);
    auto* rows = new QFormLayout;
    auto addEdit = [&](const char* name, const QString& caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        rows->addRow(caption, edit);
        return edit;
    };
    EditAddress = addEdit("EditAddress", tr("&Adres (np. smb://serwer/udział):"));
    EditAddress->setMinimumWidth(280);
    EditUser = addEdit("EditUser", tr("&Użytkownik:"));
    EditDomain = addEdit("EditDomain", tr("&Domena:"));
    EditPassword = addEdit("EditPassword", tr("&Hasło:"));
    EditPassword->setEchoMode(QLineEdit::Password);
    CheckAnonymous = new QCheckBox(tr("Połącz &anonimowo"), this);
    CheckAnonymous->setObjectName(QStringLiteral("CheckAnonymous"));
    rows->addRow(QString(), CheckAnonymous);
    column->addLayout(rows);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BtnOk = buttons->button(QDialogButtonBox::Ok);
    BtnOk->setText(tr("&Połącz"));
    BtnCancel = buttons->button(QDialogButtonBox::Cancel);
    BtnCancel->setText(tr("&Anuluj"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Anonymous mode disables the user, domain and password fields; unticking it enables them
    // again.
    connect(CheckAnonymous, &QCheckBox::toggled, this, [this](bool anonymous) {
        for (QLineEdit* edit : {EditUser, EditDomain, EditPassword})
            edit->setEnabled(!anonymous);
    });
}

namespace tools {

QList<TNetworkMount> ParseGioMounts(const QString& listing) {
    // "Mount(0): share on server -> smb://server/share/"
    static const QRegularExpression line(
        QStringLiteral("^\\s*Mount\\(\\d+\\):\\s*(.*?)\\s*->\\s*(\\S+)\\s*$"),
        QRegularExpression::MultilineOption);
    QList<TNetworkMount> mounts;
    for (auto match = line.globalMatch(listing); match.hasNext();) {
        const auto found = match.next();
        const QUrl uri(found.captured(2));
        // Local file URIs and unparsable ones are skipped; other lines never match at all.
        if (uri.isValid() && !uri.isLocalFile())
            mounts.append({found.captured(1), found.captured(2)});
    }
    return mounts;
}

QString ParseGioLocalPath(const QString& info) {
    static const QRegularExpression line(QStringLiteral("^local path:\\s*(.+)$"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(info);
    // Only the first "local path:" line counts; without one the result is empty.
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

void MenuConnectNetworkClick(TMainForm& Form) {
    TNetworkFrm form(&Form);
    if (form.exec() != QDialog::Accepted)
        return;
    const QUrl address = QUrl::fromUserInput(form.EditAddress->text().trimmed());
    // An absolute local path comes back from fromUserInput as a file URL and is refused here, as
    // is anything with no scheme.
    if (!address.isValid() || address.scheme().isEmpty() || address.isLocalFile()) {
        QMessageBox::warning(&Form, QApplication::applicationName(),
                             Tr("To nie jest adres miejsca w sieci: %1").arg(form.EditAddress->text()));
        return;
    }
    const QString uri = address.toString();
    QStringList arguments{QStringLiteral("mount")};
    QByteArray answers;
    if (form.CheckAnonymous->isChecked()) {
        arguments << QStringLiteral("--anonymous");
    } else {
        // gio asks for what it needs, one line each, in this order.
        answers = form.EditUser->text().toUtf8() + '\n' + form.EditDomain->text().toUtf8() + '\n' +
                  form.EditPassword->text().toUtf8() + '\n';
    }
    // The password leaves the field as soon as it is copied into answers.
    form.EditPassword->clear();
    arguments << uri;
    const std::optional<TLaunch> gio = SystemTool(QStringLiteral("gio"), arguments);
    if (!gio) {
        QMessageBox::warning(
            &Form, QApplication::applicationName(),
            Tr("Brak programu gio (pakiet libglib2.0-bin): nie mogę łączyć z dyskami sieciowymi."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TToolResult mounted = RunTool(*gio, answers, kMountTimeoutMs);
    // The copy in answers is overwritten with zeros once RunTool returns.
    answers.fill('\0');
    QApplication::restoreOverrideCursor();
    // A timeout or a non-zero exit code is a failure; nothing is shown in the panel then.
    if (!mounted.Finished || mounted.ExitCode != 0) {
        QMessageBox::warning(&Form, QApplication::applicationName(),
                             Tr("Nie mogę połączyć z %1:\n%2").arg(uri, ToolFailure(mounted)));
        return;
    }
    // Reuses the program SystemTool found, with 10 seconds to answer; an empty local path falls
    // back to explorer::MyComputer below.
    const TToolResult info = RunTool(TLaunch{gio->Program, {QStringLiteral("info"), uri}}, {}, 10000);
    const QString folder = ParseGioLocalPath(info.Output);
    ShowInFilePanel(Form, folder.isEmpty() ? explorer::MyComputer : folder);
}

void MenuDisconnectNetworkClick(TMainForm& Form) {
    const std::optional<TLaunch> gio =
        SystemTool(QStringLiteral("gio"), {QStringLiteral("mount"), QStringLiteral("-l")});
    if (!gio) {
        QMessageBox::warning(
            &Form, QApplication::applicationName(),
            Tr("Brak programu gio (pakiet libglib2.0-bin): nie mogę rozłączać dysków sieciowych."));
        return;
    }
    const QList<TNetworkMount> mounts = ParseGioMounts(RunTool(*gio, {}, 10000).Output);
    if (mounts.isEmpty()) {
        QMessageBox::information(&Form, QApplication::applicationName(),
                                 Tr("Nie ma podłączonych dysków sieciowych."));
        return;
    }
    QStringList choices;
    for (const TNetworkMount& mount : mounts)
        choices << QStringLiteral("%1  (%2)").arg(mount.Name, mount.Uri);
    bool chosen = false;
    const QString choice =
        QInputDialog::getItem(&Form, Tr(" Tobolar - Rozłącz dysk sieciowy"),
                              Tr("Dysk sieciowy do rozłączenia:"), choices, 0, false, &chosen);
    if (!chosen)
        return;
    // Maps the text back to its mount by position; identical entries map to the first.
    const TNetworkMount& mount = mounts.at(choices.indexOf(choice));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TToolResult unmounted =
        RunTool(TLaunch{gio->Program, {QStringLiteral("mount"), QStringLiteral("-u"), mount.Uri}}, {}, 60000);
    QApplication::restoreOverrideCursor();
    if (!unmounted.Finished || unmounted.ExitCode != 0) {
        QMessageBox::warning(&Form, QApplication::applicationName(),
                             Tr("Nie mogę rozłączyć %1:\n%2").arg(mount.Uri, ToolFailure(unmounted)));
        return;
    }
    ShowInFilePanel(Form, explorer::MyComputer);
}

} // namespace tools

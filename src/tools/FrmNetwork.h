// Network locations: the connect window (an address such as smb://server/share or sftp://host/folder,
// a user, a domain and a password) mounts the location with "gio mount" and shows it in the file
// panel; the disconnect command unmounts one of the mounted locations. The password goes to gio on its
// standard input only; it is never put on a command line, shown or kept.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TMainForm;

class TNetworkFrm : public QDialog {
    Q_OBJECT
public:
    explicit TNetworkFrm(QWidget* parent = nullptr);

    QLineEdit* EditAddress = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditDomain = nullptr;
    QLineEdit* EditPassword = nullptr;
    QCheckBox* CheckAnonymous = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

namespace tools {

struct TNetworkMount {
    QString Name; // as gio names it
    QString Uri;  // smb://server/share/ ...
};

// The network locations mounted through gio, from the text of "gio mount -l".
QList<TNetworkMount> ParseGioMounts(const QString& listing);

// The local folder gio gives a location, from the text of "gio info".
QString ParseGioLocalPath(const QString& info);

// The commands.
void MenuConnectNetworkClick(TMainForm& Form);
void MenuDisconnectNetworkClick(TMainForm& Form);

} // namespace tools

// The date/time window and the main window's command that stamps the selected files with the moment
// chosen in it. Only the modification time changes; the times are kept in the 2-second steps of the
// DOS date/time format, so an odd second is rounded down.
#pragma once

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TMainForm;

class TFileDateFrm : public QDialog {
    Q_OBJECT
public:
    explicit TFileDateFrm(QWidget* parent = nullptr);
    ~TFileDateFrm() override;

    static constexpr int DesignWidth = 327;
    static constexpr int DesignHeight = 116;

    QGroupBox* GroupBox = nullptr;
    QRadioButton* RadioDate = nullptr;
    QRadioButton* RadioTime = nullptr;
    QLabel* LabSelectDateTime = nullptr;
    QDateTimeEdit* DTPicker = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    // The picker's full value (local time) when the user last confirmed with OK.
    QDateTime SelectedDateTime;

public slots:
    // The picker opens on the present moment every time; the mode stays as last chosen.
    void FormActivate();
    // Date mode edits the date half of the value, time mode the time half; the other half stays.
    void RadioDateClick();
    void RadioTimeClick();
    void BtnOKClick();
    void BtnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TFileDateFrm* FileDateFrm;

namespace tools {

// `moment` in the DOS date/time format's steps: seconds rounded down to an even number, no
// milliseconds.
QDateTime DosDateTime(const QDateTime& moment);

// Sets the modification time of the file `path` to `moment`, leaving its access time. A file that
// cannot be opened for writing (a folder, a missing file, one without write permission for its owner,
// which is what the read-only attribute is here) is left alone and the result is false.
bool SetFileModificationTime(const QString& path, const QDateTime& moment);

// The command: asks for the moment in FileDateFrm and stamps every selected item of the file list
// with it, in list order, stopping with a message at the first one that cannot be opened. A
// cancelled window changes nothing.
void MenuRenameDateTimeClick(TMainForm& Form);

} // namespace tools

// A small window with the properties of one file or folder, for desktops whose file manager does not
// show its own: name, type, place, size, the three times, permissions and owner.
#pragma once

#include <QDialog>

class QFormLayout;
class QLabel;

class TPropertiesFrm : public QDialog {
    Q_OBJECT
public:
    TPropertiesFrm(const QString& path, QWidget* parent = nullptr);

    // The value shown beside `caption`, or an empty text when there is no such row.
    QString Value(const QString& caption) const;

private:
    void AddRow(const QString& caption, const QString& value);

    QFormLayout* FRows = nullptr;
};

namespace tools {

// The command: the file manager's properties of `path` where it offers them, else the window above,
// modal.
void ShowProperties(QWidget* owner, const QString& path);

} // namespace tools

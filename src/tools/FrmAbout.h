// The about window: product name and version, the licence, the maker's notice, a mail link and the
// machine's memory figures at the moment it was made. Made for one showing by its command.
#pragma once

#include "commands/SmallDialog.h"

#include <optional>

class QLabel;
class TkvURL_Label;

namespace platform {
struct MemoryStatus;
}

class TAboutFrm : public TSmallDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* parent = nullptr);

    static constexpr int DesignWidth = 247;
    static constexpr int DesignHeight = 251;

    // The value labels' texts for a memory status: total physical memory in kilobytes with thousands
    // separators and " KB", and the memory load as "%d %"; both empty without a status.
    static QString PhysicalMemoryText(const std::optional<platform::MemoryStatus>& status);
    static QString MemoryLoadText(const std::optional<platform::MemoryStatus>& status);

    QLabel* ProductNameLab = nullptr;
    QLabel* VersionLab = nullptr;
    QLabel* StatusLab = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* RightsLab = nullptr;
    // "E-mail": writes to the address of the label's default link.
    TkvURL_Label* URLLab = nullptr;
    QLabel* PhisycalMemLab = nullptr;
    QLabel* PhysMem = nullptr;
    QLabel* UseMemLab = nullptr;
    QLabel* FreeRes = nullptr;

private:
    void FormCreate();
    QLabel* AddLabel(const char* name, const QString& caption, int left, int top, int width);
};

namespace tools {

// The command: shows an about window modally and frees it.
void MenuAboutClick(QWidget* owner);

} // namespace tools

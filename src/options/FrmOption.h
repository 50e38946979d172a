// The options window: compression level, the engine's add switches, whether the pack and extract
// commands work on ZIP or RAR archives, three default folders, the file mask and the end-of-operation
// sound. It is created once at program start, hidden, and lives until the program ends; closing it
// only hides it. The window starts nothing itself: the archive commands read its controls at the
// moment they run, so the controls are public and keep the names the commands know them by.
//
// The controls are stored in a settings store of their own (organization "Quenvar", application
// "Tobolar/CompressOptions"), read again each time the window becomes the program's active window.
// Edits that were not applied therefore stay in the controls while the window is hidden, and are
// dropped at the next activation.
#pragma once

#include "kvZipTypes.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSettings;
class QToolButton;
class QWindow;
class TkvCheck;
class TkvCheckControl;
class TkvGroup;
class TkvRadio;

class TOpcjeFrm : public QWidget {
    Q_OBJECT
public:
    explicit TOpcjeFrm(QWidget* parent = nullptr);
    ~TOpcjeFrm() override;

    static constexpr int DesignWidth = 381;
    static constexpr int DesignHeight = 464;

    QFrame* PanelTop = nullptr;

    // " Opcje kompresji : "
    TkvGroup* GroupCompress = nullptr;
    // Each radio button has a group index of its own; the click rules keep one of them ticked, and the
    // store may tick two or none.
    TkvRadio* CheckRadioMinimal = nullptr;
    TkvRadio* CheckRadioNormal = nullptr;
    TkvRadio* CheckRadioMaximal = nullptr;
    TkvCheck* CheckAddDirNames = nullptr;
    TkvCheck* CheckAddRecurseDirs = nullptr;
    TkvCheck* CheckAddUpdate = nullptr;
    TkvCheck* CheckAddFreshen = nullptr;
    TkvCheck* CheckAddResetArchive = nullptr;
    TkvCheck* CheckAddHiddenFiles = nullptr;
    TkvCheck* CheckAddDiskSpan = nullptr;
    TkvCheck* CheckAddEncrypt = nullptr;
    TkvCheck* CheckAddDiskSpanErase = nullptr;
    TkvCheck* CheckAddMove = nullptr;
    // Symbolic links are packed as links; unticked, what they lead to is packed under their names.
    TkvCheck* CheckAddStoreLinks = nullptr;
    // Encrypted files are packed with WinZip AES-256 instead of the traditional encryption. The first
    // time the user ticks it, a notice says that some older tools cannot open such archives.
    TkvCheck* CheckAddAes = nullptr;
    // The OEM code page (by number) that names and comments written by DOS tools are read in, and
    // OEM names written in: 852 (Central European, as on a Polish system) unless the user chooses
    // another. Stored under Option/OemCodePage.
    QLabel* LabelOemCodePage = nullptr;
    QComboBox* ComboOemCodePage = nullptr;
    QFrame* BevelArchiveKind = nullptr;
    // At most one of the two is ticked; with neither, pack and extract do nothing.
    TkvCheck* CheckZip = nullptr;
    TkvCheck* CheckRar = nullptr;

    // Default folders, the mask and the sound. The folder fields are used as typed: a chooser puts a
    // trailing separator after the folder, a typed folder may lack it.
    QFrame* PanelPaths = nullptr;
    QLabel* LabelDestCompr = nullptr;
    QLineEdit* EditDestCompr = nullptr;
    QToolButton* BtnDestCompr = nullptr;
    QLabel* LabelDestDecompr = nullptr;
    QLineEdit* EditDestDecompr = nullptr;
    QToolButton* BtnDestDecompr = nullptr;
    QLabel* LabelTempPath = nullptr;
    QLineEdit* EditTempPath = nullptr;
    QToolButton* BtnTempPath = nullptr;
    QLabel* LabelMask = nullptr;
    // Not stored: "*.*" at every start.
    QLineEdit* EditMask = nullptr;
    TkvCheck* CheckSound = nullptr;
    // Extraction asks what to do with each file that would replace an existing one, instead of
    // replacing older files and keeping newer ones.
    TkvCheck* CheckAskOverwrite = nullptr;
    QToolButton* BtnSave = nullptr;
    QToolButton* BtnCancel = nullptr;

    // The compression level of the first ticked radio button in the order minimal (3), normal (6),
    // maximal (9); none when no radio button is ticked, and the engine's level is then left alone.
    std::optional<int> CompressionLevel() const;
    // The engine's add switches whose boxes are ticked.
    AddOpts AddOptions() const;
    // The OEM code page chosen.
    uint16_t OemCodePage() const;

    // Sets every stored control from the store, in the store's order; a missing or unreadable value
    // leaves its control as it is. Check boxes that change run their click rules as they change.
    void LoadOptions();
    // Writes every stored control's current state to the store.
    void SaveOptions();

    // The folder chooser: asks for a folder with the given title, owned by `Owner`; an empty result
    // means no folder was chosen. A QFileDialog by default; tests put their own in its place.
    std::function<QString(QWidget* Owner, const QString& Title)> BrowseForFolder;

public slots:
    void BtnSaveClick();
    void BtnCancelClick();
    void BtnDestComprClick();
    void BtnDestDecomprClick();
    void BtnTempPathClick();

    // Click rules.
    void CheckRadioMinimalClick();
    void CheckRadioNormalClick();
    void CheckRadioMaximalClick();
    void CheckAddUpdateClick();
    void CheckAddFreshenClick();
    void CheckAddDiskSpanClick();
    void CheckAddDiskSpanEraseClick();
    void CheckZipClick();
    void CheckRarClick();
    void CheckAddAesClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct TStoredCheck {
        const char* section;
        const char* ident;
        TkvCheckControl* control;
    };
    struct TStoredFolder {
        const char* ident;
        QLineEdit* field;
    };

    void CreateControls();
    void CreateCompressGroup();
    void CreatePathsPanel();
    void ConnectHandlers();
    TkvCheck* AddCheck(QWidget* parent, const char* name, const QString& caption, int left, int top,
                       bool checked);
    TkvRadio* AddRadio(const char* name, const QString& caption, int top, uint8_t groupIndex, bool checked);
    QToolButton* AddFolderRow(const char* fieldName, QLineEdit*& field, const char* labelName, QLabel*& label,
                              const QString& caption, const char* buttonName, int top);
    QToolButton* AddSpeedButton(const char* name, const QString& caption, const QString& hint, int left,
                                int top);

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FocusWindowChanged(QWindow* window);

    // The compression checks in the order they are stored, then the sound (stored after the folders).
    std::vector<TStoredCheck> CompressChecks() const;
    std::vector<TStoredFolder> StoredFolders() const;

    void SelectLevel(TkvRadio* chosen);
    // A radio button checked by the user without a click (by its accelerator or the focus).
    void RadioChange(TkvRadio* Sender);
    // Unticks `others` on behalf of a click rule, without running their own rules.
    void UntickByRule(std::initializer_list<TkvCheck*> others);
    void ChooseFolder(QLineEdit* field, const QString& title);
    void SetButtonsFlat(bool flat);
    // The notice about AES-256 archives and older tools, once per user.
    void ShowAesNoticeOnce();
    void CreateOemCodePageChoice();
    // Chooses `number` when it is one of the code pages offered; false when it is not.
    bool SelectOemCodePage(int number);

    std::unique_ptr<QSettings> FStore;
    bool FApplyingRule = false;
    bool FLoading = false;
    // The window of this program that last had the focus; activation counts only when it was another.
    QPointer<QWindow> FLastFocusWindow;
};

// The options window while it exists.
extern TOpcjeFrm* OpcjeFrm;

// The OEM code page chosen in the options window, the default (852) while there is none.
uint16_t ChosenOemCodePage();

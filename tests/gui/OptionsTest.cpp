// The options window: its first-run state, the stored values it reads (including combinations its
// click rules correct while loading, and damaged values), what it writes, the click rules, the folder
// choosers, the unsaved edits that live until the next activation, and the button style taken from
// the main window.
#include "app/FrmMain.h"
#include "options/FrmOption.h"
#include "widgets/kvCheck.h"
#include "widgets/kvGroup.h"
#include "widgets/kvRadio.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

using TValues = QMap<QString, QString>;

// Every stored check box and radio button, by name.
const QStringList kStoredButtons = {"CheckZip",
                                    "CheckRar",
                                    "CheckRadioMinimal",
                                    "CheckRadioNormal",
                                    "CheckRadioMaximal",
                                    "CheckAddDirNames",
                                    "CheckAddRecurseDirs",
                                    "CheckAddUpdate",
                                    "CheckAddFreshen",
                                    "CheckAddResetArchive",
                                    "CheckAddHiddenFiles",
                                    "CheckAddDiskSpan",
                                    "CheckAddEncrypt",
                                    "CheckAddDiskSpanErase",
                                    "CheckAddMove",
                                    "CheckAddStoreLinks",
                                    "CheckAddAes",
                                    "CheckSound",
                                    "CheckAskOverwrite"};

// The buttons the click rules act on.
const QStringList kRuledButtons = {"CheckRadioMinimal",     "CheckRadioNormal", "CheckRadioMaximal",
                                   "CheckAddUpdate",        "CheckAddFreshen",  "CheckAddDiskSpan",
                                   "CheckAddDiskSpanErase", "CheckZip",         "CheckRar"};

// The buttons that are ticked when the store holds nothing. The first-run and damaged-file cases
// compare against this list, and the loading rows add to it or take from it, so it must match the
// window's design.
const QStringList kDesignTicked = {"CheckZip", "CheckRadioNormal", "CheckAddDirNames", "CheckAddRecurseDirs",
                                   "CheckAddResetArchive"};

// Each call opens a fresh QSettings on the same scope and names that StoreValues writes. Since
// QSettings is a QObject and can't be copied or moved, returning it by value relies on C++17
// guaranteed elision of the prvalue, as do the "QSettings store = Store();" lines.
QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quenvar", "Tobolar/CompressOptions");
}

// Writes every pair as text, so the window reads exactly the strings a row gives, such as "2",
// "-1" or "tak", rather than typed values.
void StoreValues(const TValues& values) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quenvar", "Tobolar/CompressOptions");
    for (auto it = values.begin(); it != values.end(); ++it)
        store.setValue(it.key(), it.value());
    // Flushes to the file before the caller creates the window, so the window's own settings
    // object finds the values there.
    store.sync();
}

// Looks the control up by object name. The result is dereferenced by callers without a check, so
// every name in kStoredButtons, kRuledButtons and the data rows must be the object name of a
// TkvCheckControl in the window.
TkvCheckControl* Button(const TOpcjeFrm& form, const QString& name) {
    return form.findChild<TkvCheckControl*>(name);
}

// Sets a check box or radio button as only a damaged program could: without running any rule.
void SetWithoutRules(TkvCheckControl* control, bool checked) {
    // The handler is taken out with std::exchange for the length of SetChecked and then put back.
    // The form's rule for that box therefore doesn't run on this change, but it still runs on
    // later clicks. Controls that are neither TkvCheck nor TkvRadio are left as they are.
    if (auto* check = qobject_cast<TkvCheck*>(control)) {
        const auto onClick = std::exchange(check->OnClick, nullptr);
        check->SetChecked(checked);
        check->OnClick = onClick;
    } else if (auto* radio = qobject_cast<TkvRadio*>(control)) {
        // Radio buttons keep their rule in OnChange rather than OnClick, so that is the member
        // cleared here.
        const auto onChange = std::exchange(radio->OnChange, nullptr);
        radio->SetChecked(checked);
        radio->OnChange = onChange;
    }
}

// Sorts the result so that comparing it with Sorted(expected) ignores list order. With nothing
// stored, for example, it gives CheckAddDirNames, CheckAddRecurseDirs, CheckAddResetArchive,
// CheckRadioNormal, CheckZip.
QStringList Ticked(const TOpcjeFrm& form, const QStringList& among) {
    QStringList ticked;
    for (const QString& name : among) {
        if (Button(form, name)->Checked())
            ticked << name;
    }
    ticked.sort();
    return ticked;
}

// Takes the list by value and sorts the copy, so constant lists such as kDesignTicked can be
// passed in unchanged.
QStringList Sorted(QStringList names) {
    names.sort();
    return names;
}

// On the mark of a check box or radio button, which takes clicks where the caption ends too.
void Click(QWidget* button) {
    // Clicks six pixels from the left edge, at half the height with integer division. A button 17
    // pixels high, for example, is clicked at y = 8.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

} // namespace

// Each slot works on the window held in form_. config_ redirects every user-scope store into a
// temporary directory for the whole run.
class OptionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstRunShowsTheDesignStates();
    void controlsFitTheirParentsWithoutOverlapping();
    void storedValuesAreLoaded_data();
    void storedValuesAreLoaded();
    void damagedStoreFileOpensNormally();
    void applyStoresTheControlsAsTextAndHides();
    void maskIsNotStored();
    void clickRules_data();
    void clickRules();
    void levelAcceleratorLeavesOneLevel_data();
    void levelAcceleratorLeavesOneLevel();
    void controlsAreThePaintedWidgets();
    void folderChooser_data();
    void folderChooser();
    void returningFromTheFolderChooserKeepsTheChoice();
    void unsavedEditIsUsedUntilReactivation_data();
    void unsavedEditIsUsedUntilReactivation();
    void buttonStyleFollowsTheMainWindow();
    void buttonsStayNormalWithoutAMainWindow();
    void aesNoticeComesOnceWhenTheUserTicksAes();
    void oemCodePageIsStoredAndLoaded();

private:
    // Assigning the new window to form_ destroys the previous one only after the new one is built.
    // Callers that keep an older raw pointer must not use it after this call.
    TOpcjeFrm* CreateForm();
    void ShowAndActivate(QWidget* form);
    void ActivateAnotherWindowAndComeBack(QWidget* form);

    QTemporaryDir config_;
    std::unique_ptr<TOpcjeFrm> form_;
};

// Both the native and the INI user-scope paths point into config_. Whichever format the window's
// settings use, the tests then never read or write the real user store.
void OptionsTest::initTestCase() {
    QVERIFY(config_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
}

// Every case starts with an empty store.
void OptionsTest::init() {
    // Clearing and syncing through a settings object empties the keys it could parse.
    QSettings store = Store();
    store.clear();
    store.sync();
    // Removing the file as well leaves no file at all, including one holding unparsable lines. On
    // Unix, Qt keeps native user-scope settings as "<path>/<organization>/<application>.conf",
    // which is the file built here.
    QFile::remove(config_.filePath("Quenvar/Tobolar/CompressOptions.conf"));
}

void OptionsTest::cleanup() {
    // Destroys the window after every case, so no window, timer or activation from one case
    // reaches the next.
    form_.reset();
}

TOpcjeFrm* OptionsTest::CreateForm() {
    form_ = std::make_unique<TOpcjeFrm>();
    return form_.get();
}

// QVERIFY inside a helper returns only from the helper. The failure is still recorded for the
// running case, but the caller's remaining lines run.
void OptionsTest::ShowAndActivate(QWidget* form) {
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
}

void OptionsTest::ActivateAnotherWindowAndComeBack(QWidget* form) {
    // A plain top-level widget takes activation, so the form first loses it and then gains it
    // again. The widget is destroyed when the helper returns.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
}

void OptionsTest::firstRunShowsTheDesignStates() {
    TOpcjeFrm* form = CreateForm();
    QVERIFY(!form->isVisible());
    // Building the window also sets the global OpcjeFrm to it.
    QCOMPARE(OpcjeFrm, form);
    ShowAndActivate(form);
    QCOMPARE(form->windowTitle(), QString(" Tobolar - opcje ..."));
    // The design's 448 pixels and a row for storing symbolic links as links.
    QCOMPARE(form->size(), QSize(381, 464));
    // Equal minimum and maximum sizes make the window impossible to resize.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QVERIFY(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    QCOMPARE(Ticked(*form, kStoredButtons), Sorted(kDesignTicked));
    // The Normal level reads as 6, just as Minimal reads as 3 and Maximal as 9 in the loading
    // rows. No ticked level gives an empty optional.
    QCOMPARE(form->CompressionLevel(), std::optional<int>(6));
    QCOMPARE(form->AddOptions(),
             (AddOpts{AddOptsEnum::AddDirNames, AddOptsEnum::AddRecurseDirs, AddOptsEnum::AddResetArchive}));
    QCOMPARE(form->EditDestCompr->text(), QString());
    QCOMPARE(form->EditDestDecompr->text(), QString());
    QCOMPARE(form->EditTempPath->text(), QString());
    QCOMPARE(form->EditMask->text(), QString("*.*"));
    QCOMPARE(form->BtnSave->toolTip(), QString("Zapisuje ustawienia"));
    QCOMPARE(form->BtnCancel->toolTip(), QString("Zamknij"));
    for (const QToolButton* chooser : {form->BtnDestCompr, form->BtnDestDecompr, form->BtnTempPath}) {
        QCOMPARE(chooser->toolTip(), QString("Wybierz folder"));
        QCOMPARE(chooser->size(), QSize(23, 22));
    }
    // Reading the store writes nothing.
    QVERIFY(Store().allKeys().isEmpty());
}

// Positions come from the design; what matters on screen is that every control and caption is whole,
// none hides another and none sits on the group's frame.
void OptionsTest::controlsFitTheirParentsWithoutOverlapping() {
    TOpcjeFrm* form = CreateForm();
    for (QWidget* parent : {static_cast<QWidget*>(form), static_cast<QWidget*>(form->GroupCompress),
                            static_cast<QWidget*>(form->PanelPaths)}) {
        // Direct children only, so each control is checked against the parent it is actually laid
        // out in.
        const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QVERIFY(!children.isEmpty());
        for (const QWidget* child : children) {
            // The geometry is in parent coordinates, so it is compared with the parent's rect,
            // whose origin is 0,0.
            QVERIFY2(parent->rect().contains(child->geometry()), qPrintable(child->objectName()));
            // The group's frame runs along its top: a box there would be crossed by it.
            if (parent == form->GroupCompress)
                QVERIFY2(child->y() > form->GroupCompress->FrameTop() + 2,
                         qPrintable(child->objectName() + " touches the group's frame"));
            // Only check controls and labels are required to be wide enough for their size hint,
            // since their text would otherwise be cut off.
            if (qobject_cast<const TkvCheckControl*>(child) || qobject_cast<const QLabel*>(child))
                QVERIFY2(child->sizeHint().width() <= child->width(), qPrintable(child->objectName()));
            // Every pair is tested, twice over, so the message names whichever of the two
            // overlaps.
            for (const QWidget* other : children) {
                if (other != child) {
                    QVERIFY2(!child->geometry().intersects(other->geometry()),
                             qPrintable(child->objectName() + " overlaps " + other->objectName()));
                }
            }
        }
    }
}

void OptionsTest::storedValuesAreLoaded_data() {
    QTest::addColumn<TValues>("stored");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<std::optional<int>>("level");

    const QStringList allAddSwitches = {"CheckAddDirNames", "CheckAddRecurseDirs",  "CheckAddUpdate",
                                        "CheckAddFreshen",  "CheckAddResetArchive", "CheckAddHiddenFiles",
                                        "CheckAddEncrypt",  "CheckAddMove"};
    // With P0, P1 and P2 all "0", no level is ticked and CompressionLevel is empty. Keys not
    // stored, such as Upd, keep their design state, which is off.
    QTest::newRow("everything off") << TValues{{"Compress/Zip", "0"}, {"Compress/Rar", "0"},
                                               {"Compress/P0", "0"},  {"Compress/P1", "0"},
                                               {"Compress/P2", "0"},  {"Compress/Dir", "0"},
                                               {"Compress/Rec", "0"}, {"Compress/Res", "0"}}
                                    << QStringList() << std::optional<int>();
    // P0 isn't stored and stays at its design state, off. With P1 "0" and P2 "1", Maximal is the
    // only level ticked, giving 9. Dir, Rec and Res keep their design state, on, which is why all
    // eight add switches are expected.
    QTest::newRow("every switch without the multi-volume ones, rar, maximal, sound")
        << TValues{{"Compress/Zip", "0"}, {"Compress/Rar", "1"}, {"Compress/P1", "0"},
                   {"Compress/P2", "1"},  {"Compress/Upd", "1"}, {"Compress/Fre", "1"},
                   {"Compress/Hid", "1"}, {"Compress/Enc", "1"}, {"Compress/Mov", "1"},
                   {"Compress/Aes", "1"}, {"Option/Sound", "1"}, {"Option/AskOverwrite", "1"}}
        << (allAddSwitches +
            QStringList{"CheckRar", "CheckRadioMaximal", "CheckAddAes", "CheckSound", "CheckAskOverwrite"})
        << std::optional<int>(9);
    // Both stored radios load ticked, since the levels don't exclude each other. The level comes
    // from the first ticked one, Minimal, giving 3.
    QTest::newRow("two radios stored on: the first one gives the level")
        << TValues{{"Compress/P0", "1"}, {"Compress/P1", "1"}}
        << (kDesignTicked + QStringList{"CheckRadioMinimal"}) << std::optional<int>(3);
    // The loading rules let multi-volume win over update. Update loads unticked, so only
    // CheckAddDiskSpan is added to the design ticks.
    QTest::newRow("update with multi-volume loads as multi-volume")
        << TValues{{"Compress/Upd", "1"}, {"Compress/Ads", "1"}}
        << (kDesignTicked + QStringList{"CheckAddDiskSpan"}) << std::optional<int>(6);
    QTest::newRow("freshen with multi-volume erase loads as erase")
        << TValues{{"Compress/Fre", "1"}, {"Compress/Ade", "1"}}
        << (kDesignTicked + QStringList{"CheckAddDiskSpanErase"}) << std::optional<int>(6);
    // Both multi-volume switches survive and both update and freshen are dropped, because each
    // multi-volume switch unticks the two.
    QTest::newRow("both multi-volume switches after update")
        << TValues{{"Compress/Upd", "1"}, {"Compress/Fre", "1"}, {"Compress/Ads", "1"}, {"Compress/Ade", "1"}}
        << (kDesignTicked + QStringList{"CheckAddDiskSpan", "CheckAddDiskSpanErase"})
        << std::optional<int>(6);
    QStringList rarOnly = kDesignTicked;
    rarOnly.removeOne("CheckZip");
    // Zip with rar loads as rar alone. rarOnly is the design ticks without zip, and the row adds
    // CheckRar.
    QTest::newRow("zip and rar load as rar") << TValues{{"Compress/Zip", "1"}, {"Compress/Rar", "1"}}
                                             << (rarOnly + QStringList{"CheckRar"}) << std::optional<int>(6);
    // Rar isn't stored and stays at its design state, off. Storing zip off therefore leaves
    // neither format ticked.
    QTest::newRow("zip off unticks both")
        << TValues{{"Compress/Zip", "0"}} << rarOnly << std::optional<int>(6);
    QTest::newRow("any number but 0 is on")
        << TValues{{"Compress/Hid", "2"}, {"Compress/Enc", "-1"}, {"Compress/Mov", "10"}}
        << (kDesignTicked + QStringList{"CheckAddHiddenFiles", "CheckAddEncrypt", "CheckAddMove"})
        << std::optional<int>(6);
    // Values that don't read as integers are ignored, so each key keeps its design state. For
    // example, "0.0" doesn't untick directory names and "" doesn't untick the Normal level.
    QTest::newRow("values that are not numbers keep the design states")
        << TValues{{"Compress/Zip", "tak"}, {"Compress/P1", ""},       {"Compress/Hid", "1x"},
                   {"Compress/Dir", "0.0"}, {"Compress/Rec", "false"}, {"Option/Sound", "yes"}}
        << kDesignTicked << std::optional<int>(6);
}

void OptionsTest::storedValuesAreLoaded() {
    QFETCH(TValues, stored);
    QFETCH(QStringList, ticked);
    QFETCH(std::optional<int>, level);
    // The values are stored before the window exists, because construction already reads them.
    StoreValues(stored);
    TOpcjeFrm* form = CreateForm();
    QCOMPARE(Ticked(*form, kStoredButtons), Sorted(ticked));
    QCOMPARE(form->CompressionLevel(), level);
    // The first activation reads the same values again and changes nothing.
    ShowAndActivate(form);
    QCOMPARE(Ticked(*form, kStoredButtons), Sorted(ticked));
}

void OptionsTest::damagedStoreFileOpensNormally() {
    // Creates the subdirectory that the slash in the application name gives the store file, since
    // QFile::open doesn't create directories.
    QVERIFY(QDir().mkpath(config_.filePath("Quenvar/Tobolar")));
    QFile file(config_.filePath("Quenvar/Tobolar/CompressOptions.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const char damaged[] = "[Compress\nZip=\xff\xfe\x00\x01\n[Compress]\nP0=@Variant(\\0\\0\\0\\x7f)\n"
                           "P1=1,2,3\nDir=\"unterminated\n\x01\x02[DefaultPath]\nAddArch=@ByteArray(\\xff)\n"
                           "ExtrArch=a,b\n[Option]\nSound=\n===\n[]\n";
    // sizeof - 1 leaves out the terminating NUL of the literal. The explicit length keeps the
    // bytes after the embedded \x00, which a C-string write would stop at.
    file.write(damaged, sizeof(damaged) - 1);
    file.close();
    TOpcjeFrm* form = CreateForm();
    ShowAndActivate(form);
    QCOMPARE(Ticked(*form, kStoredButtons), Sorted(kDesignTicked));
    QCOMPARE(form->EditDestCompr->text(), QString());
    QCOMPARE(form->EditDestDecompr->text(), QString());
    // Applying replaces the damaged values with readable ones.
    form->BtnSaveClick();
    QCOMPARE(Store().value("Compress/P1").toString(), QString("1"));
    QCOMPARE(Store().value("DefaultPath/ExtrArch").toString(), QString());
}

void OptionsTest::applyStoresTheControlsAsTextAndHides() {
    TOpcjeFrm* form = CreateForm();
    ShowAndActivate(form);
    // Ticking Maximal unticks Normal, and ticking rar unticks zip. Directory names starts ticked,
    // so its click unticks it. This leads to the Zip 0, Rar 1, P2 1 and Dir 0 below.
    Click(form->CheckRadioMaximal);
    Click(form->CheckRar);
    Click(form->CheckAddEncrypt);
    Click(form->CheckAddDirNames);
    Click(form->CheckSound);
    form->EditDestCompr->setText("/arch/");
    form->EditDestDecompr->setText("/out");
    form->EditTempPath->setText("tmp ś/");
    form->ComboOemCodePage->setCurrentIndex(form->ComboOemCodePage->findText("437"));
    // The real button is clicked rather than BtnSaveClick called, so the test also checks that
    // clicking saves and hides the window.
    Click(form->BtnSave);
    QVERIFY(!form->isVisible());

    const TValues expected = {{"Compress/Zip", "0"},
                              {"Compress/Rar", "1"},
                              {"Compress/P0", "0"},
                              {"Compress/P1", "0"},
                              {"Compress/P2", "1"},
                              {"Compress/Dir", "0"},
                              {"Compress/Rec", "1"},
                              {"Compress/Upd", "0"},
                              {"Compress/Fre", "0"},
                              {"Compress/Res", "1"},
                              {"Compress/Hid", "0"},
                              {"Compress/Ads", "0"},
                              {"Compress/Enc", "1"},
                              {"Compress/Ade", "0"},
                              {"Compress/Mov", "0"},
                              {"Compress/Lnk", "0"},
                              {"Compress/Aes", "0"},
                              {"DefaultPath/AddArch", "/arch/"},
                              {"DefaultPath/ExtrArch", "/out"},
                              {"DefaultPath/TempArch", "tmp ś/"},
                              {"Option/Sound", "1"},
                              {"Option/AskOverwrite", "0"},
                              {"Option/OemCodePage", "437"}};
    QSettings store = Store();
    QCOMPARE(Sorted(store.allKeys()), Sorted(expected.keys()));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QVariant value = store.value(it.key());
        // Every key must be stored as a string, including flags and the code page, not as a number
        // or bool.
        QCOMPARE(value.typeId(), int(QMetaType::QString));
        QCOMPARE(value.toString(), it.value());
    }

    // A new window (the next program start) shows what was applied.
    form_.reset();
    // A fresh window reads the store only at construction here, without being shown, and must
    // still reproduce the applied state.
    form = CreateForm();
    QCOMPARE(Ticked(*form, kStoredButtons),
             Sorted({"CheckRar", "CheckRadioMaximal", "CheckAddRecurseDirs", "CheckAddResetArchive",
                     "CheckAddEncrypt", "CheckSound"}));
    QCOMPARE(form->EditTempPath->text(), QString("tmp ś/"));
    QCOMPARE(form->OemCodePage(), uint16_t(437));
}

// The OEM code page has a key of its own; 852 until the user chooses another, and a stored value that
// is not one of the code pages offered leaves the choice as it is.
void OptionsTest::oemCodePageIsStoredAndLoaded() {
    TOpcjeFrm* form = CreateForm();
    QCOMPARE(form->OemCodePage(), uint16_t(852));
    // ChosenOemCodePage follows the live window's choice. With nothing stored, that choice is 852.
    QCOMPARE(ChosenOemCodePage(), uint16_t(852));
    QCOMPARE(form->ComboOemCodePage->currentText(), QString("852"));
    // The cases run in order on one window. "999" and "abc" aren't offered, so each leaves the
    // previous case's 866 in place.
    const std::pair<QString, int> cases[] = {
        {"850", 850}, {"866", 866}, {"999", 866}, {"abc", 866}, {"437", 437}};
    for (const auto& [stored, expected] : cases) {
        StoreValues({{"Option/OemCodePage", stored}});
        // LoadOptions is called directly, so the store is read without activating the window.
        form->LoadOptions();
        QCOMPARE(form->OemCodePage(), uint16_t(expected));
    }
    QCOMPARE(ChosenOemCodePage(), uint16_t(437));
    form->ComboOemCodePage->setCurrentIndex(form->ComboOemCodePage->findText("775"));
    form->BtnSaveClick();
    QCOMPARE(Store().value("Option/OemCodePage").toString(), QString("775"));
    form_.reset();
    // Once the window is destroyed, ChosenOemCodePage falls back to 852.
    QCOMPARE(ChosenOemCodePage(), uint16_t(852)); // no window: the default
}

void OptionsTest::maskIsNotStored() {
    TOpcjeFrm* form = CreateForm();
    form->EditMask->setText("*.txt");
    form->BtnSaveClick();
    QVERIFY(!Store().contains("Compress/Mask"));
    // Checks every stored value for the mask text as well, so the test also fails if the mask is
    // written under some other key.
    for (const QString& key : Store().allKeys())
        QVERIFY2(Store().value(key).toString() != "*.txt", qPrintable(key));
    form_.reset();
    // A new window shows the design mask, "*.*", because nothing was stored for it.
    QCOMPARE(CreateForm()->EditMask->text(), QString("*.*"));
}

void OptionsTest::clickRules_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("after");

    const QStringList normal = {"CheckRadioNormal"};
    QTest::newRow("minimal") << normal << QStringList{"CheckRadioMinimal"}
                             << QStringList{"CheckRadioMinimal"};
    QTest::newRow("maximal") << normal << QStringList{"CheckRadioMaximal"}
                             << QStringList{"CheckRadioMaximal"};
    QTest::newRow("a ticked radio stays ticked")
        << normal << QStringList{"CheckRadioNormal"} << QStringList{"CheckRadioNormal"};
    // Both extreme levels are set on without rules. Clicking Maximal leaves it as the only level.
    QTest::newRow("two radios on, one clicked")
        << QStringList{"CheckRadioMinimal", "CheckRadioMaximal"} << QStringList{"CheckRadioMaximal"}
        << QStringList{"CheckRadioMaximal"};
    QTest::newRow("no radio on, one clicked")
        << QStringList() << QStringList{"CheckRadioMinimal"} << QStringList{"CheckRadioMinimal"};

    QTest::newRow("zip with rar ticked")
        << QStringList{"CheckRar"} << QStringList{"CheckZip"} << QStringList{"CheckZip"};
    QTest::newRow("rar with zip ticked")
        << QStringList{"CheckZip"} << QStringList{"CheckRar"} << QStringList{"CheckRar"};
    // Clicking a ticked zip unticks it, and rar stays off. Neither format is forced back on.
    QTest::newRow("unticking zip leaves both unticked")
        << QStringList{"CheckZip"} << QStringList{"CheckZip"} << QStringList();
    QTest::newRow("unticking rar leaves both unticked")
        << QStringList{"CheckRar"} << QStringList{"CheckRar"} << QStringList();

    const QStringList multiVolume = {"CheckAddDiskSpan", "CheckAddDiskSpanErase"};
    QTest::newRow("update unticks multi-volume")
        << multiVolume << QStringList{"CheckAddUpdate"} << QStringList{"CheckAddUpdate"};
    QTest::newRow("freshen unticks multi-volume")
        << multiVolume << QStringList{"CheckAddFreshen"} << QStringList{"CheckAddFreshen"};
    // The multi-volume boxes are unticked on every click of update, whether that click ticks or
    // unticks it.
    QTest::newRow("unticking update still unticks multi-volume")
        << (multiVolume + QStringList{"CheckAddUpdate"}) << QStringList{"CheckAddUpdate"} << QStringList();
    QTest::newRow("unticking freshen still unticks multi-volume")
        << (multiVolume + QStringList{"CheckAddFreshen"}) << QStringList{"CheckAddFreshen"} << QStringList();
    const QStringList updateAndFreshen = {"CheckAddUpdate", "CheckAddFreshen"};
    QTest::newRow("multi-volume unticks update and freshen")
        << updateAndFreshen << QStringList{"CheckAddDiskSpan"} << QStringList{"CheckAddDiskSpan"};
    QTest::newRow("multi-volume erase unticks update and freshen")
        << updateAndFreshen << QStringList{"CheckAddDiskSpanErase"} << QStringList{"CheckAddDiskSpanErase"};
    QTest::newRow("unticking multi-volume still unticks update and freshen")
        << (updateAndFreshen + QStringList{"CheckAddDiskSpan"}) << QStringList{"CheckAddDiskSpan"}
        << QStringList();
    // A rule's change to another box does not run that box's rule: unticking the multi-volume boxes
    // leaves the clicked update box ticked.
    QTest::newRow("update then multi-volume then update")
        << QStringList() << QStringList{"CheckAddUpdate", "CheckAddDiskSpan", "CheckAddUpdate"}
        << QStringList{"CheckAddUpdate"};
    // Multi-volume and its erase variant don't exclude each other, and neither do update and
    // freshen in the next row.
    QTest::newRow("multi-volume and its erase together")
        << QStringList() << QStringList{"CheckAddDiskSpan", "CheckAddDiskSpanErase"} << multiVolume;
    QTest::newRow("update and freshen together") << QStringList() << updateAndFreshen << updateAndFreshen;
}

// The state before the clicks is set without running any rule, as only a damaged program could leave
// it; the rules must still hold afterwards.
void OptionsTest::clickRules() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, after);
    TOpcjeFrm* form = CreateForm();
    ShowAndActivate(form);
    for (const QString& name : kRuledButtons)
        SetWithoutRules(Button(*form, name), before.contains(name));
    for (const QString& name : clicks)
        Click(Button(*form, name));
    QCOMPARE(Ticked(*form, kRuledButtons), Sorted(after));
}

void OptionsTest::levelAcceleratorLeavesOneLevel_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    // The key is kept as an int and cast back to Qt::Key in the test.
    QTest::newRow("Alt+M") << QStringList{"CheckRadioNormal"} << int(Qt::Key_M) << "CheckRadioMinimal";
    QTest::newRow("Alt+N with two on")
        << QStringList{"CheckRadioMinimal", "CheckRadioMaximal"} << int(Qt::Key_N) << "CheckRadioNormal";
}

// The accelerator checks a level button without a click; the level still ends up the only one.
void OptionsTest::levelAcceleratorLeavesOneLevel() {
    QFETCH(QStringList, before);
    QFETCH(int, key);
    QFETCH(QString, after);
    TOpcjeFrm* form = CreateForm();
    ShowAndActivate(form);
    for (const char* name : {"CheckRadioMinimal", "CheckRadioNormal", "CheckRadioMaximal"})
        SetWithoutRules(Button(*form, name), before.contains(name));
    // Focus goes to the mask field first, so the focus check below shows that the accelerator
    // moved focus to the level button.
    form->EditMask->setFocus();
    QTest::keyClick(form, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(Ticked(*form, {"CheckRadioMinimal", "CheckRadioNormal", "CheckRadioMaximal"}),
             QStringList{after});
    // The level named in after must hold the focus once the accelerator has run.
    QVERIFY(Button(*form, after)->hasFocus());
}

// Maroon square marks, check boxes in the flat style, and three level buttons that do not exclude each
// other by themselves; screen readers find each by its caption.
void OptionsTest::controlsAreThePaintedWidgets() {
    TOpcjeFrm* form = CreateForm();
    QCOMPARE(form->GroupCompress->Caption(), QString(" Opcje kompresji : "));
    const QColor maroon(0x80, 0, 0);
    for (TkvCheck* check : form->findChildren<TkvCheck*>()) {
        QCOMPARE(check->CheckColor(), maroon);
        QCOMPARE(check->CheckStyle(), TCheckStyle::ckFlat);
    }
    const QList<TkvRadio*> levels = {form->CheckRadioMinimal, form->CheckRadioNormal,
                                     form->CheckRadioMaximal};
    for (int i = 0; i < levels.size(); ++i) {
        // The group index follows the order Minimal, Normal, Maximal: 0, 1, 2.
        QCOMPARE(levels[i]->GroupIndex(), uint8_t(i));
        QCOMPARE(levels[i]->CheckColor(), maroon);
        QCOMPARE(levels[i]->ButtonShape(), TButtonShape::btSquare);
    }
    // Of the 19 stored buttons, 3 are level radios, which leaves 16 check boxes.
    QCOMPARE(form->findChildren<TkvCheck*>().size(), 16);
    QAccessibleInterface* zip = QAccessible::queryAccessibleInterface(form->CheckAddRecurseDirs);
    QCOMPARE(zip->role(), QAccessible::CheckBox);
    QCOMPARE(zip->text(QAccessible::Name), QString("Dodaj ścieżki"));
    // Reported as checked because the design ticks CheckAddRecurseDirs.
    QVERIFY(zip->state().checked);
    QCOMPARE(QAccessible::queryAccessibleInterface(form->CheckRadioMaximal)->text(QAccessible::Name),
             QString("Maksymalna"));
}

void OptionsTest::folderChooser_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");

    QTest::newRow("archive folder") << "BtnDestCompr"
                                    << "/tmp/arch"
                                    << "EditDestCompr"
                                    << "Wybierz folder dla archiwum : "
                                    << "/tmp/arch/";
    QTest::newRow("extraction folder") << "BtnDestDecompr"
                                       << "/home/ala/wypakowane"
                                       << "EditDestDecompr"
                                       << "Wybierz folder dla wypakowania plików : "
                                       << "/home/ala/wypakowane/";
    QTest::newRow("temporary folder") << "BtnTempPath"
                                      << "/var/tmp"
                                      << "EditTempPath"
                                      << "Wybierz folder dla plików tymczasowych : "
                                      << "/var/tmp/";
    // A chosen folder gains a trailing "/" unless it already ends in one, so the root stays "/".
    QTest::newRow("the root gets no second separator") << "BtnDestCompr"
                                                       << "/"
                                                       << "EditDestCompr"
                                                       << "Wybierz folder dla archiwum : "
                                                       << "/";
    // An empty choice leaves the field's text untouched, here the "typed" set below.
    QTest::newRow("no choice keeps the text") << "BtnTempPath"
                                              << ""
                                              << "EditTempPath"
                                              << "Wybierz folder dla plików tymczasowych : "
                                              << "typed";
}

void OptionsTest::folderChooser() {
    QFETCH(QString, button);
    QFETCH(QString, chosen);
    QFETCH(QString, field);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    TOpcjeFrm* form = CreateForm();
    ShowAndActivate(form);
    QStringList titles;
    // Replaces the folder dialog with a lambda that records the title. It returns the row's choice
    // only when the window itself is the owner, so a different owner makes the field comparison
    // fail.
    form->BrowseForFolder = [&](QWidget* owner, const QString& askedTitle) {
        titles << askedTitle;
        return owner == form ? chosen : QString("wrong owner");
    };
    auto* edit = form->findChild<QLineEdit*>(field);
    // Setting "typed" first lets the no-choice row show that the text is kept.
    edit->setText("typed");
    Click(form->findChild<QToolButton*>(button));
    QCOMPARE(titles, QStringList{title});
    QCOMPARE(edit->text(), expected);
}

// The chooser is a dialog of this window: the focus coming back from it is no activation, which would
// read the store again and drop the choice.
void OptionsTest::returningFromTheFolderChooserKeepsTheChoice() {
    StoreValues({{"DefaultPath/ExtrArch", "/stored/"}});
    TOpcjeFrm* form = CreateForm();
    ShowAndActivate(form);
    bool dialogWasActive = false;
    form->BrowseForFolder = [&](QWidget* owner, const QString&) {
        QDialog dialog(owner);
        // A zero-delay timer fires only once exec has started its event loop. The dialog is
        // activated, its activation is waited for, and then it is accepted, which ends exec.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.activateWindow();
            dialogWasActive = QTest::qWaitForWindowActive(&dialog);
            dialog.accept();
        });
        dialog.exec();
        return QString("/chosen");
    };
    Click(form->BtnDestDecompr);
    QVERIFY(dialogWasActive);
    // Activating the window again after the dialog closes is the moment that must not read the
    // store back in.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Gives pending activation and focus events time to arrive, so a reload would already have
    // replaced "/chosen/" with "/stored/".
    QTest::qWait(20);
    QCOMPARE(form->EditDestDecompr->text(), QString("/chosen/"));
}

void OptionsTest::unsavedEditIsUsedUntilReactivation_data() {
    QTest::addColumn<bool>("byCancel");
    QTest::newRow("Anuluj") << true;
    QTest::newRow("title bar") << false;
}

void OptionsTest::unsavedEditIsUsedUntilReactivation() {
    QFETCH(bool, byCancel);
    // Encrypt is stored off, so the tick made below is an unsaved edit.
    StoreValues({{"DefaultPath/AddArch", "/stored/"}, {"Compress/Enc", "0"}});
    TOpcjeFrm* form = CreateForm();
    ShowAndActivate(form);
    QCOMPARE(form->EditDestCompr->text(), QString("/stored/"));
    form->EditDestCompr->setText("/edited/");
    Click(form->CheckAddEncrypt);
    if (byCancel)
        Click(form->BtnCancel);
    else
        QVERIFY(form->close());
    QVERIFY(!form->isVisible());
    // Hidden, the window keeps the edits for the archive commands, and the store is as it was.
    QCOMPARE(form->EditDestCompr->text(), QString("/edited/"));
    // AddOptions reads the controls even while the window is hidden, so the ticked encrypt box
    // counts.
    QVERIFY(form->AddOptions().Contains(AddOptsEnum::AddEncrypt));
    QCOMPARE(Store().value("DefaultPath/AddArch").toString(), QString("/stored/"));
    // Opened again, it shows the stored values.
    ShowAndActivate(form);
    QCOMPARE(form->EditDestCompr->text(), QString("/stored/"));
    QVERIFY(!form->CheckAddEncrypt->Checked());

    // Coming back to the open window from another window of the program reads the store as well.
    form->EditDestCompr->setText("/edited again/");
    // Returning from another window of the program counts as an activation and reloads "/stored/".
    ActivateAnotherWindowAndComeBack(form);
    QCOMPARE(form->EditDestCompr->text(), QString("/stored/"));
}

void OptionsTest::buttonStyleFollowsTheMainWindow() {
    // A main window must exist for the options window to take its button style.
    auto mainForm = std::make_unique<TMainForm>();
    TOpcjeFrm* form = CreateForm();
    const QList<QToolButton*> buttons = {form->BtnDestCompr, form->BtnDestDecompr, form->BtnTempPath,
                                         form->BtnSave, form->BtnCancel};
    auto flatButtons = [&] {
        int flat = 0;
        for (const QToolButton* button : buttons)
            flat += button->autoRaise() ? 1 : 0;
        return flat;
    };

    // Each showing takes the style the main window's menu marks.
    mainForm->SubMenuButtonsFlat->setChecked(true);
    ShowAndActivate(form);
    // All five tool buttons are raised only on hover, since the flat style sets autoRaise.
    QCOMPARE(flatButtons(), 5);
    form->hide();
    mainForm->SubMenuButtonsNormal->setChecked(true);
    // Showing the window again applies the style at once, with no wait for activation.
    form->show();
    QCOMPARE(flatButtons(), 0);

    // The main window's style commands restyle the buttons at once and store this window's controls
    // as they are.
    form->EditTempPath->setText("/not applied/");
    // The style command also saves the options window's controls. The unapplied temporary path
    // therefore reaches the store.
    mainForm->SubMenuButtonsFlatClick();
    QCOMPARE(flatButtons(), 5);
    QCOMPARE(Store().value("DefaultPath/TempArch").toString(), QString("/not applied/"));
    mainForm->SubMenuButtonsNormalClick();
    QCOMPARE(flatButtons(), 0);

    // The options window is destroyed before the main window.
    form_.reset();
    mainForm.reset();
}

void OptionsTest::buttonsStayNormalWithoutAMainWindow() {
    // Requires that no main window exists at this point, so the case measures the style used
    // without one.
    QVERIFY(!MainForm);
    TOpcjeFrm* form = CreateForm();
    ShowAndActivate(form);
    for (const QToolButton* button :
         {form->BtnDestCompr, form->BtnDestDecompr, form->BtnTempPath, form->BtnSave, form->BtnCancel})
        QVERIFY(!button->autoRaise());
}

// The notice about older tools comes the first time the user ticks "AES-256", and never again for
// that user: not on the next tick, not in a new window, not when the stored setting is loaded.
void OptionsTest::aesNoticeComesOnceWhenTheUserTicksAes() {
    QStringList notices;
    // Every 10 ms, whatever message box is modal is recorded as "title|text" and accepted. This
    // lets the click that opened it return.
    auto answerNotices = [&notices] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            notices << box->windowTitle() + "|" + box->text();
            box->accept();
        }
    };
    // The timer lives until the end of the case, so it answers notices from both windows.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, answerNotices);
    poll.start(10);

    TOpcjeFrm* form = CreateForm();
    ShowAndActivate(form);
    QCOMPARE(form->CheckAddAes->Caption(), QString("AES-256"));
    Click(form->CheckAddAes);
    QVERIFY(form->CheckAddAes->Checked());
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].startsWith(" Tobolar - AES-256|") && notices[0].contains("Info-ZIP unzip"),
             qPrintable(notices[0]));
    // Unticking and ticking again must not bring the notice back.
    Click(form->CheckAddAes);
    Click(form->CheckAddAes);
    Click(form->BtnSave);
    QCOMPARE(Store().value("Compress/Aes").toString(), QString("1"));

    // The new window replaces form_, and the old one, with the pointer held in form, is destroyed.
    // The lines after this use form_ only.
    CreateForm();
    ShowAndActivate(form_.get());
    // Loading the stored "1" ticks AES without a notice. Ticking it again afterward must not give
    // one either.
    QVERIFY(form_->CheckAddAes->Checked());
    Click(form_->CheckAddAes);
    Click(form_->CheckAddAes);
    QCOMPARE(notices.size(), 1);
}

// QTEST_MAIN creates the application object and runs the private slots. Because the Q_OBJECT class
// is declared in this .cpp, its moc output has to be included below.
QTEST_MAIN(OptionsTest)
#include "OptionsTest.moc"

// The painted check box, radio button and group box: what clicks, keys, accelerators and changes from
// code do to their state and how often they raise OnClick; radio buttons excluding each other by parent
// and group index; the corner radius's limits; what screen readers see; and the geometry and colours
// of their painting, pixel by pixel, also on a high-density screen. The pictures of every state are
// written to the build tree.
#include "WidgetPictures.h"
#include "widgets/kvCheck.h"
#include "widgets/kvGroup.h"
#include "widgets/kvRadio.h"

#include <QAccessible>
#include <QtTest>

#include <map>
#include <memory>
#include <tuple>

// Checks the painted check box, radio button and group box with data-driven Qt Test cases. Each
// test gets a fresh 420 x 320 top-level window from init and builds its controls as children of
// it, so cleanup's reset deletes them all. ShowWindow is called only where focus, keys or mouse
// routing matter. The painting tests render a control to an image with pictures::Render and check
// it with probe strings that CheckProbes parses. Each role name becomes a colour read from that
// same control, so the expected colours follow its palette and settings rather than fixed values.
// The metatype declarations let the two enums sit in data columns and pass through QFETCH.
Q_DECLARE_METATYPE(TCheckBoxState)
Q_DECLARE_METATYPE(TButtonShape)

namespace {

// A probe "x,y=role": the pixel at (x, y) from the mark's origin has the colour of that role.
QColor RoleColor(const QString& role, const TkvCheckControl& control) {
    // Roles match by exact string: "high" and "low" are the control's own edge colours, "mark" is
    // its check colour, and the rest come from its palette.
    if (role == "high")
        return control.Color_High();
    if (role == "low")
        return control.Color_Low();
    if (role == "mark")
        return control.CheckColor();
    if (role == "light")
        return control.palette().color(QPalette::Light);
    if (role == "dark")
        return control.palette().color(QPalette::Dark);
    if (role == "face")
        return control.palette().color(QPalette::Button);
    // Every other role, "back" among them, gets the palette's Window colour.
    return control.palette().color(QPalette::Window);
}

// Each probe is offset from origin, so the tables give coordinates relative to the mark's corner;
// with origin (1, 2), "5,11=low" reads pixel (6, 13). Every probe must have both a ',' and a '='
// for the indexing below.
void CheckProbes(const QImage& image, const QPoint& origin, const QStringList& probes,
                 const TkvCheckControl& control) {
    for (const QString& probe : probes) {
        const QStringList parts = probe.split('=');
        const QStringList xy = parts[0].split(',');
        const QPoint at = origin + QPoint(xy[0].toInt(), xy[1].toInt());
        // On failure this returns from the helper, not the test, but the failure is still recorded
        // against the running row; the message gives the probe and the colour actually found.
        QVERIFY2(image.pixelColor(at) == RoleColor(parts[1], control),
                 qPrintable(probe + " is " + image.pixelColor(at).name()));
    }
}

} // namespace

// Behaviour slots come first and painting slots after; Qt Test calls init before and cleanup after
// every slot, and once per data row for the data-driven ones.
class PaintedControlsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void checkBoxStateChanges_data();
    void checkBoxStateChanges();
    void checkBoxIsDownWhileThePointerIsInside();
    void radioButtonChanges_data();
    void radioButtonChanges();
    void radioButtonsOfOneParentAndGroupExcludeEachOther_data();
    void radioButtonsOfOneParentAndGroupExcludeEachOther();
    void tabbingIntoAnUncheckedRadioButtonChecksIt();
    void cornerRadiusIsClamped_data();
    void cornerRadiusIsClamped();
    void screenReadersSeeKindNameAndState();

    void checkBoxPainting_data();
    void checkBoxPainting();
    void rightAlignedCheckBoxKeepsItsFocusFrameOffTheBox();
    void radioButtonPainting_data();
    void radioButtonPainting();
    void groupBoxPainting();
    void highDensityPaintingHasNoBlur();
    void picturesOfEveryState();

private:
    void ShowWindow();

    // Parent of every control a test creates, replaced for each test so no focus or state carries
    // over between rows.
    std::unique_ptr<QWidget> window_;
};

void PaintedControlsTest::init() {
    window_ = std::make_unique<QWidget>();
    // The size leaves room for the second parent in the exclusion test, placed at y = 120 with
    // height 100.
    window_->resize(420, 320);
}

void PaintedControlsTest::cleanup() {
    // Deleting the window also deletes every control parented to it, including those the tests
    // hold only by raw pointer.
    window_.reset();
}

void PaintedControlsTest::ShowWindow() {
    // Showing and activating come before any focus, key or accelerator step, because those steps
    // need the window to be active.
    window_->show();
    window_->activateWindow();
    // The wait makes the test fail here if the window never becomes active, instead of failing
    // later on a focus check.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

// ---- behaviour

void PaintedControlsTest::checkBoxStateChanges_data() {
    // action names the way the state is changed; clicks lists the State seen at each OnClick call,
    // in order.
    QTest::addColumn<QString>("action");
    QTest::addColumn<TCheckBoxState>("before");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<TCheckBoxState>("after");

    using S = TCheckBoxState;
    // The enum values are converted to int once, so the expected lists stay short.
    const int unchecked = int(S::cbUnchecked);
    const int checked = int(S::cbChecked);
    const int grayed = int(S::cbGrayed);
    // A mouse click raises OnClick for the platform's click, with the old state, then for the change.
    QTest::newRow("click an unchecked box")
        << "click" << S::cbUnchecked << QList{unchecked, checked} << S::cbChecked;
    // A checked box goes back to unchecked, with the same two calls: the old state first, then the
    // new one.
    QTest::newRow("click a checked box")
        << "click" << S::cbChecked << QList{checked, unchecked} << S::cbUnchecked;
    // A grayed box goes to checked, not to unchecked, and its first OnClick still reports
    // cbGrayed.
    QTest::newRow("click a grayed box") << "click" << S::cbGrayed << QList{grayed, checked} << S::cbChecked;
    // Released one pixel past the right edge: the state stays as it was and OnClick is never
    // raised.
    QTest::newRow("press inside, release outside")
        << "release outside" << S::cbUnchecked << QList<int>() << S::cbUnchecked;
    // The right edge still counts as inside for the change, not for the platform's click.
    QTest::newRow("release on the right edge")
        << "release on the edge" << S::cbUnchecked << QList{checked} << S::cbChecked;
    // The space key raises OnClick once, with the new state only.
    QTest::newRow("space") << "space" << S::cbUnchecked << QList{checked} << S::cbChecked;
    // Space on a grayed box goes to checked, as a click does.
    QTest::newRow("space on a grayed box") << "space" << S::cbGrayed << QList{checked} << S::cbChecked;
    // Alt plus the accelerator letter toggles the box like space and also moves the focus to it.
    QTest::newRow("accelerator") << "accelerator" << S::cbChecked << QList{unchecked} << S::cbUnchecked;
    // Setting Checked to the value it already has raises nothing.
    QTest::newRow("Checked set to its value") << "check" << S::cbChecked << QList<int>() << S::cbChecked;
    // A change made from code raises OnClick once, with the new state.
    QTest::newRow("Checked set from code") << "check" << S::cbUnchecked << QList{checked} << S::cbChecked;
    // Unchecking from code takes a grayed box straight to unchecked.
    QTest::newRow("unchecking a grayed box from code")
        << "uncheck" << S::cbGrayed << QList{unchecked} << S::cbUnchecked;
    // SetState raises OnClick too, here reporting cbGrayed.
    QTest::newRow("State set to grayed") << "gray" << S::cbChecked << QList{grayed} << S::cbGrayed;
}

void PaintedControlsTest::checkBoxStateChanges() {
    QFETCH(QString, action);
    QFETCH(TCheckBoxState, before);
    QFETCH(QList<int>, clicks);
    QFETCH(TCheckBoxState, after);
    // Created as a child of window_, which owns it.
    auto* check = new TkvCheck(window_.get());
    check->setGeometry(10, 10, 120, 17);
    check->SetCaption("&Dodaj folder");
    check->SetState(before);
    ShowWindow();
    QList<int> logged;
    // The handler records the state at each call; the QCOMPARE inside can only return from the
    // lambda, but a mismatch still fails the row.
    check->OnClick = [&](TkvCheck* sender) {
        QCOMPARE(sender, check);
        logged << int(sender->State());
    };
    // For the 120 x 17 box the centre is (60, 8).
    const QPoint centre(check->width() / 2, check->height() / 2);
    if (action == "click") {
        QTest::mouseClick(check, Qt::LeftButton, {}, centre);
    } else if (action == "release outside" || action == "release on the edge") {
        QTest::mousePress(check, Qt::LeftButton, {}, centre);
        // x = 121 lies outside the box; x = 120 is the right edge, which the state change still
        // treats as inside.
        const int x = action == "release outside" ? check->width() + 1 : check->width();
        QTest::mouseRelease(check, Qt::LeftButton, {}, QPoint(x, centre.y()));
    } else if (action == "space") {
        check->setFocus();
        QTest::keyClick(check, Qt::Key_Space);
    } else if (action == "accelerator") {
        // Alt+D matches the & before D in the caption, and the box must take the focus as well.
        QTest::keyClick(window_.get(), Qt::Key_D, Qt::AltModifier);
        QVERIFY(check->hasFocus());
    } else if (action == "check" || action == "uncheck") {
        check->SetChecked(action == "check");
    } else if (action == "gray") {
        check->SetState(TCheckBoxState::cbGrayed);
    }
    QCOMPARE(logged, clicks);
    QCOMPARE(check->State(), after);
    // Down must be cleared after every way of changing the state.
    QVERIFY(!check->Down());
}

// While the button is held, Down follows the pointer. Moving 3 pixels past the right edge clears
// it, and moving to (width, height), the bottom-right edge, sets it again.
void PaintedControlsTest::checkBoxIsDownWhileThePointerIsInside() {
    auto* check = new TkvCheck(window_.get());
    check->setGeometry(10, 10, 120, 17);
    ShowWindow();
    QTest::mousePress(check, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(check->Down());
    QVERIFY(check->hasFocus());
    QTest::mouseMove(check, QPoint(check->width() + 3, 5));
    QVERIFY(!check->Down());
    QTest::mouseMove(check, QPoint(check->width(), check->height()));
    QVERIFY(check->Down());
    // Released inside, the box toggles once, from unchecked to checked.
    QTest::mouseRelease(check, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!check->Down());
    QVERIFY(check->Checked());

    check->setFocus();
    // Space works in two halves: the press shows the box down, and the release toggles it back to
    // unchecked.
    QTest::keyPress(check, Qt::Key_Space);
    QVERIFY(check->Down());
    QTest::keyRelease(check, Qt::Key_Space);
    QVERIFY(!check->Down());
    QVERIFY(!check->Checked());
}

void PaintedControlsTest::radioButtonChanges_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("before");
    // clicks counts OnClick calls and changes counts OnChange calls.
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("changes");

    // A click on an unchecked button raises one OnClick and one OnChange.
    QTest::newRow("click an unchecked button") << "click" << false << 1 << 1;
    // A click on a checked button still raises OnClick but no change.
    QTest::newRow("click a checked button") << "click" << true << 1 << 0;
    // Pressing takes the focus, and the focus checks the button.
    QTest::newRow("press, release outside") << "release outside" << false << 0 << 1;
    QTest::newRow("checked from code") << "check" << false << 0 << 1;
    QTest::newRow("checked from code again") << "check" << true << 0 << 0;
    // The accelerator checks the button through the focus it gives, without OnClick.
    QTest::newRow("accelerator") << "accelerator" << false << 0 << 1;
    QTest::newRow("space on the focused button after code unchecked it") << "space" << false << 0 << 2;
}

// Whatever the way, the button ends checked; setting Checked never raises OnClick.
void PaintedControlsTest::radioButtonChanges() {
    QFETCH(QString, action);
    QFETCH(bool, before);
    QFETCH(int, clicks);
    QFETCH(int, changes);
    auto* radio = new TkvRadio(window_.get());
    radio->setGeometry(10, 10, 120, 17);
    radio->SetCaption("&Minimalna");
    radio->SetChecked(before);
    // A second focusable control holds the focus at the start, so any move of the focus to the
    // radio button is part of what each row tests.
    auto* other = new TkvCheck(window_.get());
    other->setGeometry(10, 40, 120, 17);
    ShowWindow();
    other->setFocus();
    int clicked = 0;
    int changed = 0;
    radio->OnClick = [&](TkvRadio*) {
        // OnClick comes only after the button is already checked.
        QVERIFY(radio->Checked());
        ++clicked;
    };
    radio->OnChange = [&](TkvRadio*) { ++changed; };
    const QPoint centre(radio->width() / 2, radio->height() / 2);
    if (action == "click") {
        QTest::mouseClick(radio, Qt::LeftButton, {}, centre);
    } else if (action == "release outside") {
        QTest::mousePress(radio, Qt::LeftButton, {}, centre);
        // Released one pixel outside: there is no click, but the press already gave the focus.
        QTest::mouseRelease(radio, Qt::LeftButton, {}, QPoint(radio->width() + 1, centre.y()));
    } else if (action == "check") {
        radio->SetChecked(true);
    } else if (action == "accelerator") {
        QTest::keyClick(window_.get(), Qt::Key_M, Qt::AltModifier);
        QVERIFY(radio->hasFocus());
    } else if (action == "space") {
        radio->setFocus();
        radio->SetChecked(false);
        QTest::keyClick(radio, Qt::Key_Space);
    }
    QCOMPARE(clicked, clicks);
    QCOMPARE(changed, changes);
    QVERIFY(radio->Checked());
}

void PaintedControlsTest::radioButtonsOfOneParentAndGroupExcludeEachOther_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<bool>("byClick");
    QTest::addColumn<QStringList>("after");

    // A and B share parent and index 0, C has index 1, D index 0 under another parent.
    QTest::newRow("by code") << QStringList{"B", "C", "D"} << "A" << false << QStringList{"A", "C", "D"};
    QTest::newRow("by click") << QStringList{"A", "C", "D"} << "B" << true << QStringList{"B", "C", "D"};
    QTest::newRow("another index") << QStringList{"A"} << "C" << false << QStringList{"A", "C"};
    QTest::newRow("another parent") << QStringList{"A", "C"} << "D" << true << QStringList{"A", "C", "D"};
}

void PaintedControlsTest::radioButtonsOfOneParentAndGroupExcludeEachOther() {
    QFETCH(QStringList, before);
    QFETCH(QString, checked);
    QFETCH(bool, byClick);
    QFETCH(QStringList, after);
    auto* first = new QWidget(window_.get());
    first->setGeometry(0, 0, 200, 100);
    auto* second = new QWidget(window_.get());
    second->setGeometry(0, 120, 200, 100);
    std::map<QString, TkvRadio*> radios;
    // Each entry holds the name, parent, group index and top position; A, B and C are stacked 20
    // pixels apart under the first parent.
    const std::tuple<QString, QWidget*, uint8_t, int> layout[] = {
        {"A", first, 0, 0}, {"B", first, 0, 20}, {"C", first, 1, 40}, {"D", second, 0, 0}};
    for (const auto& [name, parent, index, top] : layout) {
        auto* radio = new TkvRadio(parent);
        radio->setObjectName(name);
        radio->setGeometry(0, top, 100, 17);
        radio->SetGroupIndex(index);
        radios[name] = radio;
    }
    // Each row's before list holds only states that can exist together, so this setup unchecks
    // nothing.
    for (const QString& name : before)
        radios[name]->SetChecked(true);
    ShowWindow();
    if (byClick)
        QTest::mouseClick(radios[checked], Qt::LeftButton, {}, QPoint(5, 8));
    else
        radios[checked]->SetChecked(true);
    QStringList on;
    // std::map iterates in key order, so on comes out alphabetically and matches the sorted after
    // lists.
    for (const auto& [name, radio] : radios) {
        if (radio->Checked())
            on << name;
    }
    QCOMPARE(on, after);
}

void PaintedControlsTest::tabbingIntoAnUncheckedRadioButtonChecksIt() {
    auto* check = new TkvCheck(window_.get());
    check->setGeometry(10, 10, 100, 17);
    auto* radio = new TkvRadio(window_.get());
    radio->setGeometry(10, 30, 100, 17);
    auto* other = new TkvRadio(window_.get());
    other->setGeometry(10, 50, 100, 17);
    ShowWindow();
    // Unchecked from the start, neither is a tab stop until it is made one.
    check->setFocus();
    // Tab from the check box passes over the unchecked radio button, which stays unchecked.
    QTest::keyClick(check, Qt::Key_Tab);
    QVERIFY(!radio->hasFocus());
    QVERIFY(!radio->Checked());
    // Once made a tab stop by hand, the button accepts Tab, and receiving the focus checks it.
    radio->setFocusPolicy(Qt::StrongFocus);
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Tab);
    QVERIFY(radio->hasFocus());
    QVERIFY(radio->Checked());
    // Being checked keeps the StrongFocus policy set above.
    QCOMPARE(radio->focusPolicy(), Qt::StrongFocus);
    // Checking the other one unchecks this one, which leaves the Tab key's way.
    other->SetChecked(true);
    QVERIFY(!radio->Checked());
    // Losing the check sets the policy back to ClickFocus, overriding the value set by hand.
    QCOMPARE(radio->focusPolicy(), Qt::ClickFocus);
}

// Negative values read back as 0, and 12 is kept as given, while 13 already reads back as 16, as
// does anything larger.
void PaintedControlsTest::cornerRadiusIsClamped_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("read");
    QTest::newRow("-5") << -5 << 0;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("12") << 12 << 12;
    QTest::newRow("13") << 13 << 16;
    QTest::newRow("40") << 40 << 16;
}

void PaintedControlsTest::cornerRadiusIsClamped() {
    QFETCH(int, set);
    QFETCH(int, read);
    // The clamp is checked on a group with no parent that is never shown.
    TkvGroup group;
    group.SetCornerRadius(set);
    QCOMPARE(group.CornerRadius(), read);
}

void PaintedControlsTest::screenReadersSeeKindNameAndState() {
    auto* group = new TkvGroup(window_.get());
    group->SetCaption(" Opcje kompresji : ");
    auto* check = new TkvCheck(group);
    check->SetCaption("Dodaj ś&cieżki");
    check->SetState(TCheckBoxState::cbGrayed);
    auto* radio = new TkvRadio(group);
    radio->SetCaption("Ma&ksymalna");
    radio->SetChecked(true);
    ShowWindow();

    QAccessibleInterface* groupAccess = QAccessible::queryAccessibleInterface(group);
    QCOMPARE(groupAccess->role(), QAccessible::Grouping);
    // The accessible name is the caption without its outer spaces.
    QCOMPARE(groupAccess->text(QAccessible::Name), QString("Opcje kompresji :"));
    QAccessibleInterface* checkAccess = QAccessible::queryAccessibleInterface(check);
    QCOMPARE(checkAccess->role(), QAccessible::CheckBox);
    // The & is left out of the name: "Dodaj ś&cieżki" is read as "Dodaj ścieżki".
    QCOMPARE(checkAccess->text(QAccessible::Name), QString("Dodaj ścieżki"));
    // cbGrayed is reported as the mixed check state.
    QVERIFY(checkAccess->state().checkStateMixed);
    QAccessibleInterface* radioAccess = QAccessible::queryAccessibleInterface(radio);
    QCOMPARE(radioAccess->role(), QAccessible::RadioButton);
    QCOMPARE(radioAccess->text(QAccessible::Name), QString("Maksymalna"));
    QVERIFY(radioAccess->state().checked);

    // The press action clicks the box as its accelerator does.
    QAccessibleActionInterface* action = checkAccess->actionInterface();
    QVERIFY(action);
    // The press action takes the grayed box to checked and gives it the focus.
    action->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(check->Checked());
    QVERIFY(check->hasFocus());
    QVERIFY(checkAccess->state().checked);
}

// ---- painting

// The box of a 17-pixel-high box on the left runs from (1, 2) to (12, 13).
void PaintedControlsTest::checkBoxPainting_data() {
    QTest::addColumn<TCheckBoxState>("state");
    QTest::addColumn<QString>("look");
    QTest::addColumn<QStringList>("probes");

    using S = TCheckBoxState;
    // Light top and left edges, dark bottom and right ones; each corner in the colour of the edge
    // that starts there.
    QTest::newRow("unchecked") << S::cbUnchecked << ""
                               << QStringList{"0,5=high",  "5,0=high", "11,5=low", "5,11=low",
                                              "0,11=high", "11,0=low", "5,5=back"};
    // Down swaps the two edge colours of the unchecked box.
    QTest::newRow("down") << S::cbUnchecked << "down"
                          << QStringList{"0,5=low", "5,0=low", "11,5=high", "5,11=high"};
    // Flat draws the outer frame one pixel further out, low at the top and left and high at the
    // bottom and right, with a high line inside at x = 0.
    QTest::newRow("flat") << S::cbUnchecked << "flat"
                          << QStringList{"-1,5=low", "5,-1=low", "12,5=high", "5,12=high", "0,5=high"};
    // The tick: two dark polylines (2,5)-(2,9)-(10,1) and (3,4)-(3,9)-(11,1) left of a light one
    // (4,4)-(4,9)-(11,2); each leaves out its end point.
    QTest::newRow("checked") << S::cbChecked << ""
                             << QStringList{"2,6=mark",  "3,5=mark",   "5,6=mark", "9,2=mark", "10,2=mark",
                                            "4,5=light", "10,3=light", "11,1=low", "6,2=back"};
    // Grayed draws the tick in the low colour instead of the mark colour, on the normal
    // background.
    QTest::newRow("grayed") << S::cbGrayed << ""
                            << QStringList{"2,6=low", "10,2=low", "4,5=light", "5,3=back"};
    // Down on a grayed box fills the box with the button face colour.
    QTest::newRow("grayed and down") << S::cbGrayed << "down"
                                     << QStringList{"2,6=low", "4,5=light", "5,3=face"};
    // A disabled, checked box draws its tick in the palette's Dark colour.
    QTest::newRow("checked and disabled")
        << S::cbChecked << "disabled" << QStringList{"2,6=dark", "10,2=dark"};
}

void PaintedControlsTest::checkBoxPainting() {
    QFETCH(TCheckBoxState, state);
    QFETCH(QString, look);
    QFETCH(QStringList, probes);
    auto* check = new TkvCheck(window_.get());
    check->SetCaption("Zip");
    // A fixed maroon stands apart from the palette colours; the probes read it back through
    // CheckColor.
    check->SetCheckColor(QColor(0x80, 0, 0));
    check->SetState(state);
    check->SetDown(look == "down");
    check->SetCheckStyle(look == "flat" ? TCheckStyle::ckFlat : TCheckStyle::ckRaised);
    check->setEnabled(look != "disabled");
    // Origin (1, 2) is the box's top-left corner, so the probe "11,5=low" reads pixel (12, 7).
    CheckProbes(pictures::Render(check), QPoint(1, 2), probes, *check);
}

void PaintedControlsTest::rightAlignedCheckBoxKeepsItsFocusFrameOffTheBox() {
    auto* check = new TkvCheck(window_.get());
    check->setGeometry(10, 10, 90, 17);
    check->SetAlignment(TAlignment::taRight);
    check->SetCaption("Usuń &strasze wieloczęściowe");
    ShowWindow();
    check->setFocus();
    QVERIFY(check->hasFocus());
    const QImage image = pictures::Render(check);
    // The box sits at the right edge.
    const int x0 = check->width() - 12;
    QCOMPARE(image.pixelColor(x0, 7), check->Color_High());
    QCOMPARE(image.pixelColor(check->width() - 1, 7), check->Color_Low());
    // Neither the caption nor its focus frame (both in the text colour) come within 15 pixels of
    // the right edge, while the focus frame is drawn.
    const QColor text = check->palette().color(QPalette::WindowText);
    bool frameDrawn = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != text)
                continue;
            // Every pixel in the text colour must lie left of x = 75, which is 90 minus 15.
            QVERIFY2(x < check->width() - 15, qPrintable(QString("%1,%2").arg(x).arg(y)));
            // A pixel in the text colour in column 0 is counted as the left side of the focus
            // frame.
            frameDrawn = frameDrawn || x == 0;
        }
    }
    QVERIFY(frameDrawn);
}

// The button of a 17-pixel-high radio button on the left: x0 = 0, y0 = 2, centre (6, 7).
void PaintedControlsTest::radioButtonPainting_data() {
    QTest::addColumn<TButtonShape>("shape");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("look");
    QTest::addColumn<QStringList>("probes");

    // Unchecked: high on the upper-left edges, such as the left tip (0, 5), and low on the
    // lower-right ones, such as the right tip (12, 5) and the bottom tip (6, 11).
    QTest::newRow("diamond") << TButtonShape::btDiamond << false << ""
                             << QStringList{"0,5=high", "3,2=high", "6,-1=high", "12,5=low",
                                            "9,8=low",  "6,11=low", "6,5=back"};
    // Checked swaps the edge colours and fills the centre around (6, 5) with the mark.
    QTest::newRow("diamond checked") << TButtonShape::btDiamond << true << ""
                                     << QStringList{"0,5=low", "12,5=high", "6,5=mark", "6,3=mark",
                                                    "4,5=mark"};
    // Down outlines the diamond's tips in the mark colour and leaves the centre as background.
    QTest::newRow("diamond down") << TButtonShape::btDiamond << false << "down"
                                  << QStringList{"0,5=mark", "12,5=mark", "6,5=back"};
    // A disabled, checked button paints its centre in the low colour.
    QTest::newRow("diamond checked, disabled")
        << TButtonShape::btDiamond << true << "disabled" << QStringList{"6,5=low"};
    // The checked square is sunken, low at the top and left and high at the bottom and right, with
    // a mark from (3, 2) to (8, 7) and background at (9, 8).
    QTest::newRow("square checked") << TButtonShape::btSquare << true << ""
                                    << QStringList{"0,5=low",  "5,-1=low", "11,5=high", "5,10=high",
                                                   "3,2=mark", "8,7=mark", "9,8=back"};
    // Down draws the square's edges in the mark colour; the corner (0, -1) stays background.
    QTest::newRow("square down") << TButtonShape::btSquare << false << "down"
                                 << QStringList{"0,5=mark", "5,-1=mark", "11,5=mark", "0,-1=back"};
    QTest::newRow("round checked") << TButtonShape::btRound << true << ""
                                   << QStringList{"5,4=mark", "6,5=mark"};
}

void PaintedControlsTest::radioButtonPainting() {
    QFETCH(TButtonShape, shape);
    QFETCH(bool, checked);
    QFETCH(QString, look);
    QFETCH(QStringList, probes);
    auto* radio = new TkvRadio(window_.get());
    radio->SetCaption("Normalna");
    radio->SetCheckColor(QColor(0x80, 0, 0));
    radio->SetButtonShape(shape);
    radio->SetChecked(checked);
    radio->SetDown(look == "down");
    radio->setEnabled(look != "disabled");
    // Radio buttons use origin (0, 2), so the probe "12,5=low" reads pixel (12, 7).
    CheckProbes(pictures::Render(radio), QPoint(0, 2), probes, *radio);
}

// The frame runs through the middle of the caption's line, twice: light one pixel right and down, dark
// in place; the caption's box cuts it.
void PaintedControlsTest::groupBoxPainting() {
    auto* group = new TkvGroup(window_.get());
    group->SetCaption(" Opcje : ");
    group->SetCornerRadius(0);
    const int w = group->width();
    const int h = group->height();
    // top is half a font line, the row of the frame's top edge.
    const int top = group->fontMetrics().height() / 2;
    // mid lies halfway between the top edge and the bottom, on a row where the side edges run
    // straight.
    const int mid = (top + h) / 2;
    QImage image = pictures::Render(group);
    // Dark at column 0 and light at column 1 on the left, then dark at w - 2 and light at w - 1 on
    // the right: the light copy is one pixel right of the dark one.
    QCOMPARE(image.pixelColor(0, mid).rgb(), group->Color_Low().rgb());
    QCOMPARE(image.pixelColor(1, mid).rgb(), group->Color_High().rgb());
    QCOMPARE(image.pixelColor(w - 2, mid).rgb(), group->Color_Low().rgb());
    QCOMPARE(image.pixelColor(w - 1, mid).rgb(), group->Color_High().rgb());
    // The bottom edge pairs the same way: dark at h - 2 and light at h - 1.
    QCOMPARE(image.pixelColor(w / 2, h - 2).rgb(), group->Color_Low().rgb());
    QCOMPARE(image.pixelColor(w / 2, h - 1).rgb(), group->Color_High().rgb());
    // Left of the caption the top edge is dark at x = 4.
    QCOMPARE(image.pixelColor(4, top).rgb(), group->Color_Low().rgb());
    const QColor back = group->palette().color(QPalette::Window);
    // boxWidth is the caption's advance plus 2; with the caption box starting at x = 8, the frame
    // starts again at 8 + boxWidth.
    const int boxWidth = group->fontMetrics().horizontalAdvance(group->Caption()) + 2;
    QCOMPARE(image.pixelColor(8, top).rgb(), back.rgb());
    QCOMPARE(image.pixelColor(8 + boxWidth, top).rgb(), group->Color_Low().rgb());

    // Rounded corners leave the corner itself empty; the face colour fills the inside.
    group->SetCornerRadius(8);
    group->SetFaceColor(QColor(0xFF, 0xFF, 0xE0));
    image = pictures::Render(group);
    // With radius 8 the corner pixel (0, top) lies outside the arc and stays background.
    QCOMPARE(image.pixelColor(0, top).rgb(), back.rgb());
    QCOMPARE(image.pixelColor(0, mid).rgb(), group->Color_Low().rgb());
    // The middle of the group shows the face colour set above.
    QCOMPARE(image.pixelColor(w / 2, mid).rgb(), group->FaceColor().rgb());
    // With a large radius the caption moves right with the corner.
    QCOMPARE(image.pixelColor(8 + 4, top).rgb(), back.rgb());

    // Without the 3D look: one frame in the window-frame colour.
    group->SetCtl3D(false);
    image = pictures::Render(group);
    // Shadow colour at column 0 and background at column 1: there is no light copy.
    QCOMPARE(image.pixelColor(0, mid).rgb(), group->palette().color(QPalette::Shadow).rgb());
    QCOMPARE(image.pixelColor(1, mid).rgb(), back.rgb());
}

// At twice the density every logical pixel of the mark is a 2 x 2 block of one exact colour.
void PaintedControlsTest::highDensityPaintingHasNoBlur() {
    auto* check = new TkvCheck(window_.get());
    check->SetCheckColor(QColor(0x80, 0, 0));
    check->SetChecked(true);
    // Scale 2.0 gives an image twice the widget's width in device pixels.
    const QImage image = pictures::Render(check, 2.0);
    QCOMPARE(image.width(), check->width() * 2);
    const QList<QColor> allowed = {check->Color_High(), check->Color_Low(), check->CheckColor(),
                                   check->palette().color(QPalette::Light),
                                   check->palette().color(QPalette::Window)};
    // Logical rows 2 to 13 and columns 1 to 12 cover the box from (1, 2) to (12, 13); logical (x,
    // y) starts at device pixel (2x, 2y).
    for (int y = 2; y <= 13; ++y) {
        for (int x = 1; x <= 12; ++x) {
            const QColor colour = image.pixelColor(2 * x, 2 * y);
            // Only the five listed colours may appear, so any blended colour fails the check.
            QVERIFY2(allowed.contains(colour), qPrintable(QString("%1,%2").arg(x).arg(y)));
            for (const QPoint& d : {QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                QCOMPARE(image.pixelColor(2 * x + d.x(), 2 * y + d.y()), colour);
        }
    }
    // Logical (3, 8) is mark-relative (2, 6), a tick pixel in the checked row above; at this scale
    // it is device pixel (6, 16).
    QCOMPARE(image.pixelColor(2 * (1 + 2), 2 * (2 + 6)), check->CheckColor());
}

void PaintedControlsTest::picturesOfEveryState() {
    const QColor maroon(0x80, 0, 0);
    std::vector<std::pair<QString, QImage>> rows;
    std::vector<std::pair<QString, QImage>> dense;
    // Each control is rendered twice, at 1x for rows and at 2x for dense, under the same label.
    const auto add = [&](const QString& label, QWidget* widget) {
        rows.emplace_back(label, pictures::Render(widget));
        // Shown pixel for pixel: twice the size.
        QImage twice = pictures::Render(widget, 2.0);
        twice.setDevicePixelRatio(1.0);
        dense.emplace_back(label, twice);
    };
    // The window is shown first so that setFocus below gives real focus in the focused rows.
    ShowWindow();

    struct TCheckCase {
        const char* label;
        TCheckBoxState state;
        bool down;
        TCheckStyle style;
        bool enabled;
        TAlignment alignment;
        bool focused;
    };
    using S = TCheckBoxState;
    const TCheckCase checks[] = {
        {"check: unchecked", S::cbUnchecked, false, TCheckStyle::ckRaised, true, TAlignment::taLeft, false},
        {"check: checked", S::cbChecked, false, TCheckStyle::ckRaised, true, TAlignment::taLeft, false},
        {"check: grayed", S::cbGrayed, false, TCheckStyle::ckRaised, true, TAlignment::taLeft, false},
        {"check: grayed, down", S::cbGrayed, true, TCheckStyle::ckRaised, true, TAlignment::taLeft, false},
        {"check: down", S::cbUnchecked, true, TCheckStyle::ckRaised, true, TAlignment::taLeft, false},
        {"check: flat, checked", S::cbChecked, false, TCheckStyle::ckFlat, true, TAlignment::taLeft, false},
        {"check: disabled, checked", S::cbChecked, false, TCheckStyle::ckFlat, false, TAlignment::taLeft,
         false},
        {"check: focused", S::cbChecked, false, TCheckStyle::ckFlat, true, TAlignment::taLeft, true},
        {"check: right, focused", S::cbChecked, false, TCheckStyle::ckFlat, true, TAlignment::taRight, true},
    };
    for (const TCheckCase& c : checks) {
        auto* check = new TkvCheck(window_.get());
        check->setGeometry(0, 0, 180, 17);
        check->SetCaption("&Dodaj folder");
        check->SetCheckColor(maroon);
        check->SetState(c.state);
        check->SetDown(c.down);
        check->SetCheckStyle(c.style);
        check->setEnabled(c.enabled);
        check->SetAlignment(c.alignment);
        // Shown by hand because a child added to a window that is already visible stays hidden
        // until shown.
        check->show();
        if (c.focused)
            check->setFocus();
        add(c.label, check);
        // Deleted right away so each picture holds a single control; every control is placed at
        // (0, 0).
        delete check;
    }

    const std::pair<const char*, TButtonShape> shapes[] = {{"diamond", TButtonShape::btDiamond},
                                                           {"square", TButtonShape::btSquare},
                                                           {"round", TButtonShape::btRound}};
    for (const auto& [shapeName, shape] : shapes) {
        const std::tuple<const char*, bool, bool, bool> looks[] = {{"unchecked", false, false, true},
                                                                   {"checked", true, false, true},
                                                                   {"down", false, true, true},
                                                                   {"disabled, checked", true, false, false}};
        for (const auto& [lookName, checked, down, enabled] : looks) {
            auto* radio = new TkvRadio(window_.get());
            radio->setGeometry(0, 0, 180, 17);
            radio->SetCaption("&Normalna");
            radio->SetCheckColor(maroon);
            radio->SetButtonShape(shape);
            radio->SetChecked(checked);
            radio->SetDown(down);
            radio->setEnabled(enabled);
            add(QString("radio %1: %2").arg(shapeName, lookName), radio);
            delete radio;
        }
    }

    struct TGroupCase {
        const char* label;
        int radius;
        TCapAlignment alignment;
        TkvGroup::TTextStyle style;
        QColor face;
        bool ctl3D;
    };
    using T = TkvGroup::TTextStyle;
    // Rows with {} pass a default-constructed QColor as the face colour.
    const TGroupCase groups[] = {
        {"group: radius 3, raised", 3, TCapAlignment::caLeft, T::txRaised, {}, true},
        {"group: square, lowered", 0, TCapAlignment::caCenter, T::txLowered, {}, true},
        {"group: radius 12, shadowed, face", 12, TCapAlignment::caRight, T::txShadowed,
         QColor(0xFF, 0xFF, 0xE0), true},
        {"group: flat frame", 3, TCapAlignment::caLeft, T::txRaised, {}, false},
    };
    for (const TGroupCase& c : groups) {
        auto* group = new TkvGroup(window_.get());
        group->resize(180, 60);
        group->SetCaption(" Opcje kompresji : ");
        group->SetCornerRadius(c.radius);
        group->SetCapAlignment(c.alignment);
        group->SetTextStyle(c.style);
        group->SetFaceColor(c.face);
        group->SetCtl3D(c.ctl3D);
        add(c.label, group);
        delete group;
    }
    // Save returns the written path; only the 1x sheet is checked for being non-empty.
    const QString path = pictures::Save(pictures::Sheet(rows), "painted-controls");
    QVERIFY(QFileInfo(path).size() > 0);
    pictures::Save(pictures::Sheet(dense), "painted-controls-2x");
}

QTEST_MAIN(PaintedControlsTest)
#include "PaintedControlsTest.moc"

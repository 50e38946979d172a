// The window show effect (its ten steps, their rectangles, the hollow frame, the window kept invisible
// until the end, the events, and what stops it), the hyperlink label (lighting up under the mouse,
// opening its link through the desktop, its default link, the about window's mail link) and the
// task-bar component's rectangle.
#include "tools/FrmAbout.h"
#include "widgets/Task.h"
#include "widgets/kvSmoothShow.h"
#include "widgets/kvURL_Label.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// One drawn step: its percentage, the frame rectangle, and whether the controlled window was
// hidden by a non-empty mask.
struct TStep {
    int percent;
    QRect rect;
    bool windowInvisible;
};

// The steps of a running effect as they are drawn, from the first (drawn by Execute) to the last.
std::vector<TStep> RecordSteps(TkvSmoothShow& show, QWidget& window) {
    // The first step is recorded right after Execute. The rest are recorded on each timeout of the
    // effect's timer until Running turns false.
    std::vector<TStep> steps;
    const auto record = [&] {
        steps.push_back({show.Percent(), show.FrameRect(), !window.mask().isEmpty()});
    };
    show.Execute();
    record();
    auto* timer = show.findChild<QTimer*>();
    // Without a timer only the first step can be recorded.
    if (!timer)
        return steps;
    QObject::connect(timer, &QTimer::timeout, &show, record);
    if (!QTest::qWaitFor([&] { return !show.Running(); }, 5000))
        steps.clear();
    return steps;
}

} // namespace

class ShowEffectLabelTaskTest : public QObject {
    Q_OBJECT
public slots:
    // Receives mailto links in place of the desktop's mail program. The name must match the string
    // passed to setUrlHandler, because the slot is called by name.
    void OpenUrl(const QUrl& url) { opened_ << url.toString(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stepPercentages_data();
    void stepPercentages();
    void stepRectangles_data();
    void stepRectangles();
    void effectGrowsAFrameInTenStepsThenShowsTheWindow();
    void reverseShrinksToTheScreenCentre();
    void frameTooSmallToBeHollowShowsFilled();
    void effectDoesNothing_data();
    void effectDoesNothing();

    void labelLightsUpUnderTheMouseAndRestoresItsLook();
    void labelOpensItsLinkOnALeftClick();
    void labelsDefaultLinkIsTheMailSetting();
    void aboutWindowsMailLinkIsTheLabel();

    void taskBarRectangle_data();
    void taskBarRectangle();

private:
    // A temporary settings folder, so the tests neither read nor change the user's settings.
    QTemporaryDir config_;
    std::unique_ptr<QWidget> window_;
    QStringList opened_;
};

void ShowEffectLabelTaskTest::initTestCase() {
    QVERIFY(config_.isValid());
    // User-scope native settings are redirected into the temporary folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    QDesktopServices::setUrlHandler("mailto", this, "OpenUrl");
}

void ShowEffectLabelTaskTest::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler("mailto");
}

void ShowEffectLabelTaskTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->setGeometry(200, 150, 300, 200);
    opened_.clear();
}

void ShowEffectLabelTaskTest::cleanup() {
    window_.reset();
}

// ---- show effect

void ShowEffectLabelTaskTest::stepPercentages_data() {
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("next");
    // The ten percentages in order. Each row expects the next value, for example 38 followed by
    // 59.
    const int steps[] = {0, 2, 5, 9, 15, 24, 38, 59, 90, 100};
    for (std::size_t i = 0; i + 1 < std::size(steps); ++i)
        QTest::addRow("%d", steps[i]) << steps[i] << steps[i + 1];
    // 100 is a fixed point, so the effect cannot go past its end.
    QTest::newRow("100 stays") << 100 << 100;
}

void ShowEffectLabelTaskTest::stepPercentages() {
    QFETCH(int, percent);
    QFETCH(int, next);
    QCOMPARE(TkvSmoothShow::NextPercent(percent), next);
}

void ShowEffectLabelTaskTest::stepRectangles_data() {
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QRect>("end");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("first step") << QRect(400, 300, 0, 0) << QRect(100, 50, 200, 100) << 0
                                << QRect(400, 300, 0, 0);
    // Each value moves 38 % of the way: 100 × 0.38 = 38, 50 × 0.38 = 19, 200 × 0.38 = 76 and 100 ×
    // 0.38 = 38.
    QTest::newRow("38 per cent") << QRect(0, 0, 0, 0) << QRect(100, 50, 200, 100) << 38
                                 << QRect(38, 19, 76, 38);
    QTest::newRow("last step") << QRect(400, 300, 0, 0) << QRect(100, 50, 200, 100) << 100
                               << QRect(100, 50, 200, 100);
    // Each value is rounded towards the start, growing or shrinking.
    QTest::newRow("growing rounds down")
        << QRect(3, 3, 3, 3) << QRect(10, 10, 10, 10) << 15 << QRect(4, 4, 4, 4);
    // 10 + (3 − 10) × 15 % = 8.95, raised back to 9 towards the start.
    QTest::newRow("shrinking rounds up")
        << QRect(10, 10, 10, 10) << QRect(3, 3, 3, 3) << 15 << QRect(9, 9, 9, 9);
}

void ShowEffectLabelTaskTest::stepRectangles() {
    QFETCH(QRect, start);
    QFETCH(QRect, end);
    QFETCH(int, percent);
    QFETCH(QRect, expected);
    QCOMPARE(TkvSmoothShow::StepRect(start, end, percent), expected);
}

void ShowEffectLabelTaskTest::effectGrowsAFrameInTenStepsThenShowsTheWindow() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    TkvSmoothShow show(window_.get());
    QCOMPARE(show.Control(), window_.get());
    show.SetColor(Qt::red);
    // A short delay keeps all ten steps well within RecordSteps' 5 s wait.
    show.SetDelay(5);
    show.SetMinLocation(TMinLoc::mlCustom);
    // The custom minimum rectangle is the start of the growth and equals start below.
    show.SetMinRect(10, 20, 30, 40);
    bool frameAtFinishing = false;
    bool invisibleAtFinishing = false;
    QStringList events;
    show.OnFinishing = [&](TkvSmoothShow* sender) {
        QCOMPARE(sender, &show);
        events << "finishing";
        // At finishing the frame still exists and the window is still masked, so finishing comes
        // before the teardown.
        frameAtFinishing = show.FrameWindow() != nullptr;
        invisibleAtFinishing = !window_->mask().isEmpty();
    };
    show.OnFinish = [&](TkvSmoothShow*) {
        events << "finish";
        QVERIFY(!show.Running());
    };

    // The end is the frame geometry, which includes the window decorations.
    const QRect end = window_->frameGeometry();
    const QRect start(10, 20, 30, 40);
    const std::vector<TStep> steps = RecordSteps(show, *window_);

    QList<int> percents;
    for (const TStep& step : steps) {
        percents << step.percent;
        QCOMPARE(step.rect, TkvSmoothShow::StepRect(start, end, step.percent));
        // The last step is recorded after the effect has ended.
        QCOMPARE(step.windowInvisible, step.percent < 100);
    }
    QCOMPARE(percents, (QList<int>{0, 2, 5, 9, 15, 24, 38, 59, 90, 100}));
    QCOMPARE(events, (QStringList{"finishing", "finish"}));
    QVERIFY(frameAtFinishing);
    QVERIFY(invisibleAtFinishing);
    // At the end the window is visible again and the frame is gone.
    QVERIFY(window_->mask().isEmpty());
    QVERIFY(!show.FrameWindow());
}

// The frame window shows only a band of BorderWidth pixels in Color.
void ShowEffectLabelTaskTest::reverseShrinksToTheScreenCentre() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    TkvSmoothShow show(window_.get());
    show.SetColor(Qt::red);
    show.SetBorderWidth(2);
    show.SetDelay(5);
    // Reversed, the effect starts at the window's frame and shrinks away from it.
    show.SetReverse(true);
    show.Execute();
    QWidget* frame = show.FrameWindow();
    QVERIFY(frame && frame->isVisible());
    QCOMPARE(show.FrameRect(), window_->frameGeometry());
    QCOMPARE(frame->palette().color(QPalette::Window), QColor(Qt::red));
    const QRegion band = frame->mask();
    // With a border of 2, columns 0 and 1 lie in the band and column 2 does not; the middle is
    // left out.
    QVERIFY(band.contains(QPoint(0, 0)));
    QVERIFY(band.contains(QPoint(1, frame->height() / 2)));
    QVERIFY(!band.contains(QPoint(2, frame->height() / 2)));
    QVERIFY(band.contains(QPoint(frame->width() - 2, frame->height() - 2)));
    QVERIFY(!band.contains(QPoint(frame->width() / 2, frame->height() / 2)));
    QVERIFY(!window_->mask().isEmpty());

    QVERIFY(QTest::qWaitFor([&] { return !show.Running(); }, 5000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A zero-sized rectangle at the screen's centre, for example (960, 540, 0, 0) on a 1920 × 1080
    // screen at the origin.
    QCOMPARE(show.FrameRect(),
             QRect(screen.left() + screen.width() / 2, screen.top() + screen.height() / 2, 0, 0));
    QVERIFY(window_->mask().isEmpty());
}

void ShowEffectLabelTaskTest::frameTooSmallToBeHollowShowsFilled() {
    TkvSmoothShow show(window_.get());
    show.SetBorderWidth(5);
    show.SetMinLocation(TMinLoc::mlCustom);
    // Two borders of 5 make 10, more than both 8 and 9, so no hollow is left and the mask covers
    // the whole rectangle.
    show.SetMinRect(50, 60, 8, 9);
    show.Execute();
    QCOMPARE(show.FrameWindow()->mask(), QRegion(0, 0, 8, 9));
    // Starting again while it runs changes nothing, nor does a new control.
    QWidget other;
    show.SetControl(&other);
    QCOMPARE(show.Control(), window_.get());
    show.Execute();
    // Still at the first step, so the second Execute did not restart the effect or start a second
    // one.
    QCOMPARE(show.Percent(), 0);
}

void ShowEffectLabelTaskTest::effectDoesNothing_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("not enabled") << "disabled";
    QTest::newRow("controlled window destroyed") << "destroyed";
    QTest::newRow("no controlled window") << "none";
}

void ShowEffectLabelTaskTest::effectDoesNothing() {
    QFETCH(QString, why);
    TkvSmoothShow show;
    if (why != "none")
        show.SetControl(window_.get());
    if (why == "disabled")
        show.SetEnabled(false);
    if (why == "destroyed") {
        // Destroying the controlled window clears Control.
        window_.reset();
        QVERIFY(!show.Control());
    }
    show.Execute();
    QVERIFY(!show.Running());
    QVERIFY(!show.FrameWindow());
    // In the "destroyed" row there is no window left whose mask could be checked.
    if (window_)
        QVERIFY(window_->mask().isEmpty());
}

// ---- hyperlink label

void ShowEffectLabelTaskTest::labelLightsUpUnderTheMouseAndRestoresItsLook() {
    TkvURL_Label label;
    label.setText("E-mail");
    QPalette blue = label.palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label.setPalette(blue);
    QFont bold = label.font();
    bold.setBold(true);
    label.setFont(bold);
    QStringList events;
    label.OnMouseEnter = [&](TkvURL_Label*) { events << "enter"; };
    label.OnMouseLeave = [&](TkvURL_Label*) { events << "leave"; };

    // Sent directly, with local, scene and global positions at (2, 2), so no real mouse pointer is
    // needed.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&label, &enter);
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(label.font().underline());
    QVERIFY(label.font().bold());
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);

    // A colour set by code meanwhile does not survive the leave.
    QPalette green = label.palette();
    green.setColor(QPalette::WindowText, Qt::green);
    label.setPalette(green);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    // Leave restores the blue palette that was in place at enter, overriding the green set in
    // between.
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(!label.font().underline());
    QVERIFY(label.font().bold());
    // The pointing hand stays after leave; only the colour and the underline change back.
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(events, (QStringList{"enter", "leave"}));
}

void ShowEffectLabelTaskTest::labelOpensItsLinkOnALeftClick() {
    TkvURL_Label label;
    label.setText("E-mail");
    label.SetURL("mailto:tobolar@example.org");
    label.resize(60, 20);
    // A right click opens nothing.
    QTest::mouseClick(&label, Qt::RightButton);
    QVERIFY(opened_.isEmpty());
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(opened_, QStringList{"mailto:tobolar@example.org"});
}

void ShowEffectLabelTaskTest::labelsDefaultLinkIsTheMailSetting() {
    // The temporary settings folder holds no mail setting yet, so the built-in address is used.
    QCOMPARE(TkvURL_Label().URL(), QString("mailto:tobolar@quenvar.pl"));
    {
        // The block ends the QSettings object, so its value is written before the next label reads
        // it.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Quenvar", "Tobolar");
        settings.setValue("About/EMail", "tobolar@example.org");
    }
    QCOMPARE(TkvURL_Label().URL(), QString("mailto:tobolar@example.org"));
    // The group is removed so that later tests, such as the about window's, see the default
    // address again.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quenvar", "Tobolar").remove("About");
}

// Blue and underlined, red under the mouse and blue again after it, and a click writes a mail.
void ShowEffectLabelTaskTest::aboutWindowsMailLinkIsTheLabel() {
    TAboutFrm about;
    TkvURL_Label* link = about.URLLab;
    QCOMPARE(link->text(), QString("E-mail"));
    QCOMPARE(link->toolTip(), QString("Wyślij pocztę ..."));
    QCOMPARE(link->URL(), QString("mailto:tobolar@quenvar.pl"));
    QCOMPARE(link->palette().color(link->foregroundRole()), QColor(Qt::blue));
    QVERIFY(link->font().underline());
    // The label is sized to fit its text.
    QCOMPARE(link->width(), link->sizeHint().width());

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(link, &enter);
    QCOMPARE(link->palette().color(link->foregroundRole()), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    QCOMPARE(link->palette().color(link->foregroundRole()), QColor(Qt::blue));
    // Unlike the plain label, the about window's link stays underlined after the mouse leaves.
    QVERIFY(link->font().underline());

    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(opened_, QStringList{"mailto:tobolar@quenvar.pl"});
}

// ---- task bar

void ShowEffectLabelTaskTest::taskBarRectangle_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("panel");
    // On a 1920 x 1080 screen; the panel's right and bottom as the component stores them are
    // left + width and top + height.
    QTest::newRow("bottom") << QRect(0, 0, 1920, 1040) << QRect(0, 1040, 1920, 40);
    QTest::newRow("top") << QRect(0, 27, 1920, 1053) << QRect(0, 0, 1920, 27);
    QTest::newRow("left") << QRect(64, 0, 1856, 1080) << QRect(0, 0, 64, 1080);
    QTest::newRow("right") << QRect(0, 0, 1856, 1080) << QRect(1856, 0, 64, 1080);
    // The left dock covers 64 × 1080 = 69120 pixels and the top bar 1920 × 27 = 51840, so the dock
    // is chosen.
    QTest::newRow("top bar and left dock: the larger") << QRect(64, 27, 1856, 1053) << QRect(0, 0, 64, 1080);
    // With nothing taken from the screen there is no panel, and the result is an empty rectangle
    // at the origin.
    QTest::newRow("none") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 0, 0);
}

void ShowEffectLabelTaskTest::taskBarRectangle() {
    QFETCH(QRect, available);
    QFETCH(QRect, panel);
    QCOMPARE(TTask::PanelRect(QRect(0, 0, 1920, 1080), available), panel);
    // The offscreen screen has no panel.
    const TTask task;
    QCOMPARE(QList<int>({task.Left(), task.Top(), task.Right(), task.Bottom()}), QList<int>({0, 0, 0, 0}));
}

QTEST_MAIN(ShowEffectLabelTaskTest)
#include "ShowEffectLabelTaskTest.moc"

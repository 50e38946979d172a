// The menu styling: which menus of its owner take it and give it back, the measures of items (separator,
// shortcut, image, menu-bar item) also in a real menu, the colour arithmetic and the working colours of
// a shallow screen, and the drawing of a styled menu checked pixel by pixel (icon column, gradient,
// selection bar, tick, separator, flat border with shadow). Pictures of styled menus go to the build
// tree.
#include "WidgetPictures.h"
#include "widgets/kvXPMenu.h"

#include <QActionGroup>
#include <QCommonStyle>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyleOptionMenuItem>
#include <QtTest>

#include <memory>

namespace {

QStyleOptionMenuItem Item(const QString& text, const QFont& font,
                          QStyleOptionMenuItem::MenuItemType type = QStyleOptionMenuItem::Normal,
                          const QIcon& icon = {}) {
    QStyleOptionMenuItem item;
    item.text = text;
    item.menuItemType = type;
    item.icon = icon;
    item.font = font;
    return item;
}

QIcon RedIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

} // namespace

class XPMenuTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void activeStylingGoesToTheOwnersMenus_data();
    void activeStylingGoesToTheOwnersMenus();
    void aMenuWithAStyleOfItsOwnKeepsIt();
    void itemMeasures_data();
    void itemMeasures();
    void shortcutWidensAnItemByItsTextAndWWW();
    void aStyledMenuUsesTheMeasures();
    void inactiveStylingMeasuresNothing();
    void lightenAndDarken_data();
    void lightenAndDarken();
    void shallowScreenColours();
    void styledMenuPixels();
    void picturesOfStyledMenus();

private:
    QMenu* BuildMenu();

    std::unique_ptr<QMainWindow> window_;
    TkvXPMenu* styling_ = nullptr;
    QMenu* file_ = nullptr;
    QMenu* popup_ = nullptr;
};

void XPMenuTest::init() {
    window_ = std::make_unique<QMainWindow>();
    window_->setGeometry(50, 50, 400, 300);
    file_ = window_->menuBar()->addMenu("&Plik");
    file_->addAction("&Otwórz");
    file_->addMenu("Styl ...")->addAction("&Normalny");
    popup_ = new QMenu(window_.get());
    popup_->addAction("Za&mknij");
    styling_ = new TkvXPMenu(window_.get());
}

void XPMenuTest::cleanup() {
    window_.reset();
}

void XPMenuTest::activeStylingGoesToTheOwnersMenus_data() {
    QTest::addColumn<bool>("mainMenu");
    QTest::addColumn<bool>("popupMenu");
    QTest::newRow("both") << true << true;
    QTest::newRow("main menu only") << true << false;
    QTest::newRow("pop-up menus only") << false << true;
}

void XPMenuTest::activeStylingGoesToTheOwnersMenus() {
    QFETCH(bool, mainMenu);
    QFETCH(bool, popupMenu);
    TXPControls controls = styling_->XPControls();
    if (!mainMenu)
        controls.Exclude(TXPControl::xcMainMenu);
    if (!popupMenu)
        controls.Exclude(TXPControl::xcPopupMenu);
    styling_->SetXPControls(controls);
    QMenu* submenu = file_->actions().at(1)->menu();
    const QList<QWidget*> mainMenus = {window_->menuBar(), file_, submenu};

    for (QWidget* menu : mainMenus + QList<QWidget*>{popup_})
        QVERIFY(menu->style() == QApplication::style());
    styling_->SetActive(true);
    for (QWidget* menu : mainMenus)
        QCOMPARE(menu->style() == styling_, mainMenu);
    QCOMPARE(popup_->style() == styling_, popupMenu);
    // A menu added later takes the styling when it is applied again.
    auto* later = new QMenu(window_.get());
    styling_->SetActive(true);
    QCOMPARE(later->style() == styling_, popupMenu);

    styling_->SetActive(false);
    for (QWidget* menu : mainMenus + QList<QWidget*>{popup_, later})
        QVERIFY(menu->style() == QApplication::style());
}

// Its draw handler is someone else's: it stays unless OverrideOwnerDraw, and switching off then leaves
// the platform's look.
void XPMenuTest::aMenuWithAStyleOfItsOwnKeepsIt() {
    QCommonStyle own;
    popup_->setStyle(&own);
    styling_->SetActive(true);
    QVERIFY(popup_->style() == &own);
    QVERIFY(file_->style() == styling_);
    styling_->SetOverrideOwnerDraw(true);
    QVERIFY(popup_->style() == styling_);
    styling_->SetActive(false);
    QVERIFY(popup_->style() == QApplication::style());
}

void XPMenuTest::itemMeasures_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("separator");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("menuBar");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // -1 stands for what the text gives: its width less an accelerator's "&", plus the image or icon
    // column and 10; 1.75 times its height.
    QTest::newRow("separator, small font") << "" << true << false << false << 7 << 24 + 10 << 4;
    QTest::newRow("separator, large font") << "" << true << false << false << 30 << 24 + 10 << 4;
    QTest::newRow("caption") << "&Otwórz" << false << false << false << 10 << -1 << -1;
    QTest::newRow("caption with shortcut") << "&Otwórz\tCtrl+O" << false << false << false << 10 << -1 << -1;
    // A 16-pixel image needs 22 pixels, more than a small font's 1.75 lines.
    QTest::newRow("image, small font") << "Kopiuj" << false << true << false << 6 << -1 << 16 + 6;
    QTest::newRow("menu bar item") << "&Plik" << false << false << true << 10 << -1 << -1;
    QTest::newRow("menu bar item with image") << "&Plik" << false << true << true << 10 << -1 << -1;
}

void XPMenuTest::itemMeasures() {
    QFETCH(QString, text);
    QFETCH(bool, separator);
    QFETCH(bool, image);
    QFETCH(bool, menuBar);
    QFETCH(int, pointSize);
    QFETCH(int, width);
    QFETCH(int, height);
    QFont font = styling_->Font();
    font.setPointSize(pointSize);
    styling_->SetFont(font);
    const QFontMetrics metrics(font);
    const QStyleOptionMenuItem item =
        Item(text, font, separator ? QStyleOptionMenuItem::Separator : QStyleOptionMenuItem::Normal,
             image ? RedIcon() : QIcon());
    if (width < 0) {
        const qsizetype tab = text.indexOf('\t');
        const QString shown = tab < 0 ? text : text.left(tab) + text.mid(tab + 1) + "WWW";
        const int column = menuBar ? (image ? 16 : 0) : 24;
        const int accelerator = text.contains('&') ? metrics.horizontalAdvance('&') : 0;
        width = metrics.horizontalAdvance(shown) - accelerator + column + 10;
    }
    if (height < 0)
        height = metrics.height() + qRound(0.75 * metrics.height());
    QCOMPARE(styling_->MeasureItem(item, menuBar), QSize(width, height));
}

void XPMenuTest::shortcutWidensAnItemByItsTextAndWWW() {
    const QFontMetrics metrics(styling_->Font());
    const int plain = styling_->MeasureItem(Item("&Otwórz", styling_->Font()), false).width();
    const int withShortcut = styling_->MeasureItem(Item("&Otwórz\tCtrl+O", styling_->Font()), false).width();
    QCOMPARE(withShortcut - plain,
             metrics.horizontalAdvance("&OtwórzCtrl+OWWW") - metrics.horizontalAdvance("&Otwórz"));
}

// A real menu lays its items out with those heights and at least the widest measure.
void XPMenuTest::aStyledMenuUsesTheMeasures() {
    QMenu* menu = BuildMenu();
    styling_->SetActive(true);
    menu->popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    int widest = 0;
    for (QAction* action : menu->actions()) {
        QStyleOptionMenuItem item =
            Item(action->text(), styling_->Font(),
                 action->isSeparator() ? QStyleOptionMenuItem::Separator : QStyleOptionMenuItem::Normal,
                 action->icon());
        if (!action->shortcut().isEmpty())
            item.text += '\t' + action->shortcut().toString(QKeySequence::NativeText);
        const QSize measured = styling_->MeasureItem(item, false);
        QCOMPARE(menu->actionGeometry(action).height(), measured.height());
        widest = std::max(widest, measured.width());
    }
    QVERIFY(menu->actionGeometry(menu->actions().first()).width() >= widest);
    QCOMPARE(menu->actionGeometry(menu->actions().first()).left(), 3);
}

void XPMenuTest::inactiveStylingMeasuresNothing() {
    const QStyleOptionMenuItem separator = Item("", styling_->Font(), QStyleOptionMenuItem::Separator);
    QVERIFY(styling_->sizeFromContents(QStyle::CT_MenuItem, &separator, QSize(2, 2), file_) !=
            styling_->MeasureItem(separator, false));
    styling_->SetActive(true);
    QCOMPARE(styling_->sizeFromContents(QStyle::CT_MenuItem, &separator, QSize(2, 2), file_),
             styling_->MeasureItem(separator, false));
}

void XPMenuTest::lightenAndDarken_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("amount");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("lighten 0") << "lighten" << QColor(10, 20, 30) << 0 << QColor(10, 20, 30);
    QTest::newRow("lighten 50") << "lighten" << QColor(100, 0, 201) << 50 << QColor(177, 127, 228);
    QTest::newRow("lighten more than 100") << "lighten" << QColor(1, 2, 3) << 150 << QColor(255, 255, 255);
    QTest::newRow("darken 90") << "darken" << QColor(212, 208, 200) << 90 << QColor(122, 120, 110);
    QTest::newRow("darken stops at 0") << "darken" << QColor(50, 80, 20) << 76 << QColor(0, 6, 0);
    QTest::newRow("darken -40 lightens") << "darken" << QColor(100, 100, 230) << -40 << QColor(140, 142, 255);
}

void XPMenuTest::lightenAndDarken() {
    QFETCH(QString, operation);
    QFETCH(QColor, color);
    QFETCH(int, amount);
    QFETCH(QColor, expected);
    const QColor result =
        operation == "lighten" ? TkvXPMenu::Lighten(color, amount) : TkvXPMenu::Darken(color, amount);
    QCOMPARE(result, expected);
}

// A screen of 256 colours: no lightened tints, white backgrounds and button shadows.
void XPMenuTest::shallowScreenColours() {
    const QPalette palette = QApplication::palette();
    TXPColors colors = styling_->WorkingColors(false);
    QCOMPARE(colors.ItemBack, QColor(Qt::white));
    QCOMPARE(colors.IconBack, palette.color(QPalette::Button));
    QCOMPARE(colors.SelectFill, QColor(Qt::white));
    QCOMPARE(colors.Separator, palette.color(QPalette::Dark));
    QCOMPARE(colors.BorderOuter, palette.color(QPalette::Dark));
    colors = styling_->WorkingColors(true);
    QCOMPARE(colors.ItemBack, TkvXPMenu::Lighten(palette.color(QPalette::Button), 86));
    QCOMPARE(colors.BorderOuter, TkvXPMenu::Darken(palette.color(QPalette::Button), 90));

    styling_->SetUseSystemColors(false);
    styling_->SetSelectColor(QColor(0, 0, 128));
    colors = styling_->WorkingColors(false);
    QCOMPARE(colors.SelectFill, QColor(0, 0, 128));
    QCOMPARE(colors.CheckFill, QColor(Qt::white));
    QCOMPARE(colors.CheckFillSelected, QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(styling_->WorkingColors(true).SelectFill, TkvXPMenu::Lighten(QColor(0, 0, 128), 68));
}

// "&Otwórz" (Ctrl+O, an image), a checked item without an image, a separator, a checked radio item,
// a disabled item with an image, and a submenu.
QMenu* XPMenuTest::BuildMenu() {
    auto* menu = new QMenu(window_.get());
    QAction* open = menu->addAction(RedIcon(), "&Otwórz");
    open->setShortcut(Qt::CTRL | Qt::Key_O);
    QAction* flat = menu->addAction("Przyciski &flat");
    flat->setCheckable(true);
    flat->setChecked(true);
    menu->addSeparator();
    auto* group = new QActionGroup(menu);
    QAction* normal = menu->addAction("&Normalny");
    normal->setCheckable(true);
    normal->setChecked(true);
    group->addAction(normal);
    QAction* disabled = menu->addAction(RedIcon(), "&Usuń");
    disabled->setShortcut(Qt::Key_F8);
    disabled->setEnabled(false);
    menu->addMenu("Styl ...")->addAction("&Windows XP");
    return menu;
}

void XPMenuTest::styledMenuPixels() {
    QMenu* menu = BuildMenu();
    styling_->SetFlatMenu(true);
    styling_->SetActive(true);
    menu->popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QList<QAction*> actions = menu->actions();
    const TXPColors colors = styling_->WorkingColors(true);

    // Plain: the icon column in its colour, the rest of the item in the item background.
    QImage image = menu->grab().toImage();
    const QRect flat = menu->actionGeometry(actions[1]);
    QCOMPARE(flat.left(), 3);
    QCOMPARE(image.pixelColor(flat.left() + 1, flat.top() + 1), colors.IconBack);
    QCOMPARE(image.pixelColor(flat.left() + 24, flat.top() + 1), colors.ItemBack);
    // The tick: a 10-pixel square centred in the icon column, framed in the check-frame colour, with
    // five black strokes inside.
    const QPoint box(flat.left() + 7, flat.top() + (flat.height() - 10) / 2);
    QCOMPARE(image.pixelColor(box + QPoint(0, 5)), colors.CheckFrame);
    QCOMPARE(image.pixelColor(box + QPoint(9, 5)), colors.CheckFrame);
    QCOMPARE(image.pixelColor(box + QPoint(1, 1)), colors.CheckFill);
    QCOMPARE(image.pixelColor(box + QPoint(2, 5)), QColor(Qt::black));
    QCOMPARE(image.pixelColor(box + QPoint(3, 7)), QColor(Qt::black));
    QCOMPARE(image.pixelColor(box + QPoint(6, 2)), QColor(Qt::black));
    // The separator: 4 pixels high, its line in the middle starting 7 pixels into the text area.
    const QRect separator = menu->actionGeometry(actions[2]);
    QCOMPARE(separator.height(), 4);
    const int line = separator.top() + 2;
    QCOMPARE(image.pixelColor(separator.left() + 24 + 7, line), colors.Separator);
    QCOMPARE(image.pixelColor(separator.left() + 24 + 6, line), colors.ItemBack);
    QCOMPARE(image.pixelColor(separator.left() + 30, line - 1), colors.ItemBack);
    // The flat border: an outer line, the band, the shadow at the right and bottom with face-coloured
    // outer corners.
    const int w = image.width();
    const int h = image.height();
    const QColor face = QApplication::palette().color(QPalette::Button);
    QCOMPARE(image.pixelColor(0, h / 2), colors.BorderOuter);
    QCOMPARE(image.pixelColor(w / 2, 0), colors.BorderOuter);
    QCOMPARE(image.pixelColor(w - 3, h / 2), colors.BorderOuter);
    QCOMPARE(image.pixelColor(1, h / 2), colors.ItemBack);
    QCOMPARE(image.pixelColor(w - 1, h / 2), colors.BorderShadow);
    QCOMPARE(image.pixelColor(w / 2, h - 1), colors.BorderShadow);
    QCOMPARE(image.pixelColor(w - 1, 0), face);
    QCOMPARE(image.pixelColor(0, h - 1), face);

    // Selected: the bar one pixel in from the top and bottom (and the right, with the flat border),
    // framed in the selection frame colour and filled with the selection fill.
    menu->setActiveAction(actions[0]);
    image = menu->grab().toImage();
    const QRect open = menu->actionGeometry(actions[0]);
    QCOMPARE(image.pixelColor(open.center().x(), open.top()), colors.ItemBack);
    QCOMPARE(image.pixelColor(open.center().x(), open.top() + 1), colors.SelectFrame);
    QCOMPARE(image.pixelColor(open.right() - 1, open.top() + 3), colors.SelectFrame);
    QCOMPARE(image.pixelColor(open.right() - 2, open.top() + 3), colors.SelectFill);

    // With the gradient the item starts in the icon column's colour and lightens by 3 per column.
    styling_->SetGradient(true);
    menu->setActiveAction(nullptr);
    image = menu->grab().toImage();
    for (int column = 0; column < 3; ++column)
        QCOMPARE(image.pixelColor(flat.left() + column, flat.top() + 1),
                 TkvXPMenu::Lighten(colors.IconBack, 3 * column));
}

void XPMenuTest::picturesOfStyledMenus() {
    std::vector<std::pair<QString, QImage>> rows;
    for (bool gradient : {false, true}) {
        QMenu* menu = BuildMenu();
        styling_->SetGradient(gradient);
        styling_->SetFlatMenu(true);
        styling_->SetActive(true);
        menu->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        menu->setActiveAction(menu->actions().at(0));
        rows.emplace_back(gradient ? "gradient, flat border" : "plain, flat border", menu->grab().toImage());
        menu->hide();
    }
    // The system colours of the desktop the look was made for show its tints more clearly.
    const QPalette desktop = QApplication::palette();
    QPalette classic = desktop;
    classic.setColor(QPalette::Button, QColor(236, 233, 216));
    classic.setColor(QPalette::Highlight, QColor(49, 106, 197));
    classic.setColor(QPalette::Dark, QColor(172, 168, 153));
    QApplication::setPalette(classic);
    QMenu* menu = BuildMenu();
    styling_->SetGradient(true);
    styling_->SetActive(true);
    menu->popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    menu->setActiveAction(menu->actions().at(3));
    rows.emplace_back("gradient, XP colours", menu->grab().toImage());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->menuBar()->setActiveAction(window_->menuBar()->actions().first());
    rows.emplace_back("menu bar, XP colours", window_->menuBar()->grab().toImage());
    QApplication::setPalette(desktop);
    const QString path = pictures::Save(pictures::Sheet(rows, 170), "styled-menu");
    QVERIFY(QFileInfo(path).size() > 0);
}

QTEST_MAIN(XPMenuTest)
#include "XPMenuTest.moc"

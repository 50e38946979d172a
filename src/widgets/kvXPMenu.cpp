/*
 * A proxy style that, while active, makes itself the style of the owner's menu bar, the menus
 * under it and the owner's other menus, and paints them flat: an icon column, an optional light
 * gradient, a framed selection bar, check marks, altered images and a shadowed border. Apply finds
 * the target widgets and records the ones it styles, and Remove gives back only those recorded, so
 * setters whose change affects measuring run Remove and then Apply. Every painting routine takes
 * its colours from WorkingColors. These come either from the system palette or from the set
 * properties, and on screens deeper than 15 bits they are turned into lighter tints. Anything not
 * a menu item, menu bar item, menu panel or menu frame, and everything while inactive, goes to the
 * base style.
 */
#include "kvXPMenu.h"

#include "kvCanvas.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <qdrawutil.h>

#include <algorithm>
#include <functional>

namespace {

// Reported as the menu panel width and used as the gap before the panel's gradient starts.
constexpr int kMenuFrameWidth = 3;
constexpr int kSeparatorHeight = 4;
// Side of the tick box drawn for a checked item that has no image.
constexpr int kCheckSquare = 10;

QColor SystemColor(QPalette::ColorRole role) {
    return QApplication::palette().color(role);
}

// More than 15 bits per pixel counts as deep, so a 16-bit screen gets the tinted colours. With no
// screen at all the screen is taken as deep.
bool IsDeepScreen(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    return !screen || screen->depth() > 15;
}

// The text before the first tab, or all of it when there is none: "Open\tCtrl+O" gives "Open", and
// ShortcutOf below gives "Ctrl+O".
QString CaptionOf(const QStyleOptionMenuItem& item) {
    const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? item.text : item.text.left(tab);
}

QString ShortcutOf(const QStyleOptionMenuItem& item) {
    const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : item.text.mid(tab + 1);
}

// The menus reached from `menu` through its items, `menu` included.
void CollectMenuTree(QMenu* menu, std::vector<QMenu*>& found) {
    // A null menu (an action without a submenu) ends the branch. A menu already found is skipped,
    // so a menu reached twice or through a cycle is listed once and the recursion ends.
    if (!menu || std::find(found.begin(), found.end(), menu) != found.end())
        return;
    found.push_back(menu);
    for (QAction* action : menu->actions())
        CollectMenuTree(action->menu(), found);
}

// The image is converted to 32-bit ARGB so that each pixel is one QRgb word. `change` sees the
// pixel's colour, and the pixel keeps its own alpha, so the shape of the image survives any
// recolouring.
QImage ImageWithEachColor(QImage image, const std::function<QColor(const QColor&)>& change) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor changed = change(QColor::fromRgb(line[x]));
            line[x] = qRgba(changed.red(), changed.green(), changed.blue(), qAlpha(line[x]));
        }
    }
    return image;
}

} // namespace

// Every colour starts from the application palette, the selected-text colour starts equal to the
// text colour, and all eight controls are enabled.
TkvXPMenu::TkvXPMenu(QWidget* owner)
    : FFont(QApplication::font("QMenu")), FFontColor(SystemColor(QPalette::WindowText)),
      FColor(SystemColor(QPalette::Button)), FIconBackColor(SystemColor(QPalette::Button)),
      FMenuBarColor(SystemColor(QPalette::Button)), FSelectColor(SystemColor(QPalette::Highlight)),
      FSelectBorderColor(SystemColor(QPalette::Highlight)), FSelectFontColor(FFontColor),
      FDisabledColor(QApplication::palette().color(QPalette::Disabled, QPalette::WindowText)),
      FSeparatorColor(SystemColor(QPalette::Button)), FCheckedColor(SystemColor(QPalette::Highlight)),
      FXPControls({TXPControl::xcMainMenu, TXPControl::xcPopupMenu, TXPControl::xcCToolbar,
                   TXPControl::xcCControlbar, TXPControl::xcCombo, TXPControl::xcCheckBox,
                   TXPControl::xcRadioButton, TXPControl::xcButton}),
      FOwner(owner) {
    // The style becomes a child of the owner, so the QObject tree deletes it with the owner.
    setParent(owner);
}

// Menus that outlive the style get the platform's look back.
TkvXPMenu::~TkvXPMenu() {
    Remove();
}

// ---- properties

void TkvXPMenu::SetFont(const QFont& value) {
    FFont = value;
    if (FActive) {
        // The menus measure their items again with the new font.
        Remove();
        Apply();
    }
    // The bar repaints even while inactive, so a new font also shows on a bar painted by another
    // style.
    RedrawMenuBar();
}

void TkvXPMenu::SetFontColor(const QColor& value) {
    FFontColor = value;
    RedrawMenuBar();
}

void TkvXPMenu::SetMenuBarColor(const QColor& value) {
    FMenuBarColor = value;
    RedrawMenuBar();
}

void TkvXPMenu::SetUseSystemColors(bool value) {
    FUseSystemColors = value;
    RedrawMenuBar();
}

void TkvXPMenu::SetOverrideOwnerDraw(bool value) {
    FOverrideOwnerDraw = value;
    if (FActive) {
        Remove();
        Apply();
    }
}

void TkvXPMenu::SetXPControls(TXPControls value) {
    FXPControls = value;
    if (FActive) {
        Remove();
        Apply();
    }
}

void TkvXPMenu::SetActive(bool value) {
    // Remove runs in both cases so the record starts empty; turning on again rebuilds it from the
    // current widgets.
    FActive = value;
    Remove();
    if (FActive)
        Apply();
    RedrawMenuBar();
}

// ---- applying

void TkvXPMenu::Apply() {
    // Without an owner nothing is styled and the record stays empty.
    if (!FOwner)
        return;
    // Only a menu bar that is a direct child of the owner counts; its menus and all their submenus
    // form the main tree.
    auto* bar = FOwner->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    std::vector<QMenu*> mainMenus;
    if (bar) {
        for (QAction* action : bar->actions())
            CollectMenuTree(action->menu(), mainMenus);
    }
    std::vector<QMenu*> popupMenus;
    // The search goes through all descendants. Every menu outside the main tree, together with its
    // own submenus, counts as a popup.
    for (QMenu* menu : FOwner->findChildren<QMenu*>()) {
        if (std::find(mainMenus.begin(), mainMenus.end(), menu) == mainMenus.end())
            CollectMenuTree(menu, popupMenus);
    }

    std::vector<QWidget*> targets;
    if (FXPControls.Contains(TXPControl::xcMainMenu)) {
        if (bar)
            targets.push_back(bar);
        targets.insert(targets.end(), mainMenus.begin(), mainMenus.end());
    }
    if (FXPControls.Contains(TXPControl::xcPopupMenu))
        targets.insert(targets.end(), popupMenus.begin(), popupMenus.end());

    for (QWidget* target : targets) {
        // Skipping widgets that already use this style keeps each one recorded only once.
        if (target->style() == this)
            continue;
        // A widget that already has a style of its own keeps it unless OverrideOwnerDraw is set.
        if (target->testAttribute(Qt::WA_SetStyle) && !FOverrideOwnerDraw)
            continue;
        target->setStyle(this);
        // Held as a QPointer, so a widget destroyed in the meantime reads as null in Remove and is
        // passed over.
        FStyled.emplace_back(target);
    }
}

void TkvXPMenu::Remove() {
    for (const QPointer<QWidget>& styled : FStyled) {
        // Only widgets still alive and still using this style lose it, so a style set on them
        // later by other code stays.
        if (styled && styled->style() == this)
            styled->setStyle(nullptr);
    }
    FStyled.clear();
}

void TkvXPMenu::RedrawMenuBar() const {
    if (!FOwner)
        return;
    if (auto* bar = FOwner->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        bar->update();
}

// ---- colours

QColor TkvXPMenu::Lighten(const QColor& color, int percent) {
    // Moves each channel the given percentage of the way towards 255: a red of 100 at 68 per cent
    // becomes 100 + 155 * 68 / 100 = 205. The percentage is clamped to 0..100, and the result is
    // opaque.
    percent = std::clamp(percent, 0, 100);
    const auto lighter = [percent](int channel) { return channel + (255 - channel) * percent / 100; };
    return QColor(lighter(color.red()), lighter(color.green()), lighter(color.blue()));
}

// Subtracts the amount from red and blue and two less from green, each clamped to 0..255. Face
// (212, 208, 200) darkened by 90 gives (122, 120, 110). A negative amount lightens instead.
QColor TkvXPMenu::Darken(const QColor& color, int amount) {
    const auto within = [](int channel) { return std::clamp(channel, 0, 255); };
    return QColor(within(color.red() - amount), within(color.green() - (amount - 2)),
                  within(color.blue() - amount));
}

// On a shallow screen the system branch uses plain white, face and shadow where a deep screen gets
// lightened tints. In the system branch every configured colour except the text colour is ignored.
// The two border colours always come from the system face or shadow.
TXPColors TkvXPMenu::WorkingColors(bool deep) const {
    const QColor face = SystemColor(QPalette::Button);
    const QColor highlight = SystemColor(QPalette::Highlight);
    const QColor shadow = SystemColor(QPalette::Dark);
    const QColor white(Qt::white);
    TXPColors c;
    if (FUseSystemColors) {
        c.ItemBack = deep ? Lighten(face, 86) : white;
        c.IconBack = deep ? Lighten(face, 16) : face;
        c.SelectFill = deep ? Lighten(highlight, 68) : white;
        c.SelectFrame = highlight;
        c.SelectFont = FFontColor;
        c.MenuBarSelect = face;
        c.DisabledText = deep ? Lighten(shadow, 10) : shadow;
        c.CheckFrame = highlight;
        c.Separator = deep ? Lighten(shadow, 25) : shadow;
        c.CheckFill = deep ? Lighten(highlight, 80) : white;
        c.CheckFillSelected = deep ? Lighten(highlight, 50) : white;
    } else {
        c.ItemBack = FColor;
        c.IconBack = FIconBackColor;
        c.SelectFill = deep ? Lighten(FSelectColor, 68) : FSelectColor;
        c.SelectFrame = FSelectBorderColor;
        c.SelectFont = FSelectFontColor;
        c.MenuBarSelect = FMenuBarColor;
        c.DisabledText = FDisabledColor;
        c.CheckFrame = FCheckedColor;
        c.Separator = FSeparatorColor;
        c.CheckFill = deep ? Lighten(FSelectColor, 80) : white;
        c.CheckFillSelected = deep ? Lighten(FSelectColor, 50) : QColor(0xC0, 0xC0, 0xC0);
    }
    c.BorderOuter = deep ? Darken(face, 90) : shadow;
    c.BorderShadow = deep ? Darken(face, 76) : shadow;
    return c;
}

// ---- measuring

int TkvXPMenu::ImageExtent(const QStyleOptionMenuItem& item) const {
    // The size comes from the base style's small-icon metric, so every image is square at that
    // size. An item without an icon takes no image space at all.
    return item.icon.isNull() ? 0 : QProxyStyle::pixelMetric(PM_SmallIconSize);
}

// Width is the caption plus, when there is a shortcut, the shortcut and a gap the width of "WWW".
// One '&' is taken off for the mnemonic marker. Then the image extent (or, in a drop-down, at
// least IconWidth) and 10 more are added. Height is 1.75 times the text height, or the image plus
// 6 if that is taller: text 16 high gives 16 + 12 = 28, which beats a 16-pixel image's 22.
QSize TkvXPMenu::MeasureItem(const QStyleOptionMenuItem& item, bool menuBarItem) const {
    const QFontMetrics metrics(FFont);
    const bool separator = item.menuItemType == QStyleOptionMenuItem::Separator;
    const QString caption = separator ? QString() : CaptionOf(item);
    const QString shortcut = separator ? QString() : ShortcutOf(item);
    const QString text = shortcut.isEmpty() ? caption : caption + shortcut + QStringLiteral("WWW");
    int width = metrics.horizontalAdvance(text);
    if (caption.contains(QLatin1Char('&')))
        width -= metrics.horizontalAdvance(QLatin1Char('&'));
    const int extent = ImageExtent(item);
    width += (menuBarItem ? extent : std::max(extent, FIconWidth)) + 10;
    if (separator)
        return {width, kSeparatorHeight};
    const int textHeight = metrics.height();
    return {width, std::max(textHeight + qRound(0.75 * textHeight), extent + 6)};
}

// A menu puts the column of its widest shortcut after every item itself, so an item asks for its
// measure less its own shortcut's width.
QSize TkvXPMenu::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Only menu and menu-bar items are measured here while active; every other size comes from the
    // base style.
    if (!FActive || !item || (type != CT_MenuItem && type != CT_MenuBarItem))
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    QSize measured = MeasureItem(*item, type == CT_MenuBarItem);
    if (type == CT_MenuItem && item->menuItemType != QStyleOptionMenuItem::Separator)
        measured.rwidth() -= QFontMetrics(FFont).horizontalAdvance(ShortcutOf(*item));
    return measured;
}

int TkvXPMenu::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // With no menu margins the items reach the 3-pixel frame directly.
    if (FActive) {
        switch (metric) {
        case PM_MenuPanelWidth:
            return kMenuFrameWidth;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return 0;
        default:
            break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// ---- drawing

void TkvXPMenu::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (FActive && item && element == CE_MenuItem) {
        // The painter's state is saved around the item drawing, so pens and fonts set there do not
        // leak into later drawing.
        painter->save();
        DrawMenuItem(*item, *painter, widget);
        painter->restore();
        return;
    }
    if (FActive && item && element == CE_MenuBarItem) {
        painter->save();
        DrawMenuBarItem(*item, *painter, widget);
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TkvXPMenu::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    // With the gradient the panel is first filled with the icon background, and the gradient
    // begins kMenuFrameWidth pixels in.
    if (FActive && element == PE_PanelMenu) {
        const bool deep = IsDeepScreen(widget);
        const TXPColors colors = WorkingColors(deep);
        const bool gradient = deep && FGradient;
        painter->fillRect(option->rect, gradient ? colors.IconBack : colors.ItemBack);
        if (gradient)
            DrawGradient(*painter, option->rect.adjusted(kMenuFrameWidth, 0, 0, 0), colors.IconBack,
                         option->direction == Qt::RightToLeft);
        return;
    }
    if (FActive && element == PE_FrameMenu) {
        painter->save();
        // The flat border is drawn only for drop-down menus; any other frame gets a raised
        // Windows-style panel.
        if (FFlatMenu && qobject_cast<const QMenu*>(widget))
            DrawFlatBorder(*option, *painter, widget);
        else
            qDrawWinPanel(painter, option->rect, option->palette, false);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TkvXPMenu::DrawGradient(QPainter& painter, const QRect& rect, const QColor& iconBack,
                             bool rightToLeft) const {
    // Each pixel column, counted from the near edge, is the icon background lightened by `step`.
    // The step grows by 3 per column over the first IconWidth + 5 columns and by 1 after that, and
    // stops at 96. With IconWidth 20, columns 0 to 24 reach 72, column 25 is at 75, and column 46
    // reaches 96. From there the rest of the rectangle is filled in one colour.
    constexpr int cap = 96;
    int step = 0;
    for (int i = 0; i < rect.width(); ++i) {
        const int x = rightToLeft ? rect.right() - i : rect.left() + i;
        if (step == cap) {
            // The rest is one colour.
            const QRect rest = rightToLeft ? QRect(QPoint(rect.left(), rect.top()), QPoint(x, rect.bottom()))
                                           : QRect(QPoint(x, rect.top()), rect.bottomRight());
            painter.fillRect(rest, Lighten(iconBack, cap));
            return;
        }
        painter.fillRect(QRect(x, rect.top(), 1, rect.height()), Lighten(iconBack, step));
        step = std::min(step + (i < FIconWidth + 5 ? 3 : 1), cap);
    }
}

// The icon column is the first IconWidth pixels of the item (the last in a right-to-left menu); the
// text starts after it, or after the image when the image is wider.
void TkvXPMenu::DrawMenuItem(const QStyleOptionMenuItem& item, QPainter& painter,
                             const QWidget* widget) const {
    const bool deep = IsDeepScreen(widget);
    const TXPColors colors = WorkingColors(deep);
    const QRect r = item.rect;
    const bool rtl = item.direction == Qt::RightToLeft;
    const bool selected = item.state & State_Selected;
    const bool enabled = item.state & State_Enabled;
    const int extent = ImageExtent(item);
    const bool hasImage = extent > 0;
    const QRect iconColumn(rtl ? r.right() - FIconWidth + 1 : r.left(), r.top(), FIconWidth, r.height());
    // The text starts after the icon column, or 4 pixels past a wider image.
    const int textStart = std::max(FIconWidth, extent + 4);
    const QRect textArea(rtl ? r.left() : r.left() + textStart, r.top(), r.width() - textStart, r.height());
    TkvCanvas canvas(painter);

    // The gradient reaches 2 pixels past the far edge of the row. Without it, a disabled selected
    // row gets no fill of its own and keeps the panel beneath it.
    if (deep && FGradient)
        DrawGradient(painter, rtl ? r.adjusted(-2, 0, 0, 0) : r.adjusted(0, 0, 2, 0), colors.IconBack, rtl);
    else if (enabled || !selected) {
        canvas.FillRect(r, colors.ItemBack);
        canvas.FillRect(iconColumn, colors.IconBack);
    }

    if (selected && enabled && FDrawSelect) {
        // The bar leaves one pixel at the top and bottom, and in a flat menu one at the right.
        // FrameRect takes the right and bottom edges as exclusive, hence the + 1.
        const QRect bar = r.adjusted(0, 1, FFlatMenu ? -1 : 0, -1);
        canvas.FillRect(bar, colors.SelectFill);
        canvas.FrameRect(bar.left(), bar.top(), bar.right() + 1, bar.bottom() + 1, colors.SelectFrame);
    }

    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        // A separator is a line through the middle of the text area, starting 7 pixels from the
        // icon side and running one pixel past the far side. It returns before any text is drawn.
        const int y = r.top() + r.height() / 2;
        if (rtl)
            canvas.Line({textArea.right() - 7, y}, {textArea.left() - 1, y}, colors.Separator);
        else
            canvas.Line({textArea.left() + 7, y}, {textArea.right() + 1, y}, colors.Separator);
        return;
    }

    if (item.checked && item.checkType != QStyleOptionMenuItem::NotCheckable) {
        // Behind an image the box fills the icon column less small insets. Without one it is a
        // 10-pixel square centred in the column and in the row.
        const QRect box = hasImage
                              ? iconColumn.adjusted(1, 2, -3, -2)
                              : QRect(iconColumn.left() + (FIconWidth - kCheckSquare) / 2,
                                      r.top() + (r.height() - kCheckSquare) / 2, kCheckSquare, kCheckSquare);
        DrawCheckMark(canvas, item, box, hasImage, colors);
    }

    if (hasImage) {
        // An image wider than the column sits 2 pixels from the near edge. Otherwise it is centred
        // in the column and moved one pixel left. It always starts 4 pixels below the top of the
        // row.
        const int x = extent > FIconWidth ? (rtl ? r.right() - 1 - extent : r.left() + 2)
                                          : iconColumn.left() + (FIconWidth - extent) / 2 - 1;
        DrawImage(painter, item, QPoint(x, r.top() + 4), extent, colors, deep);
    }

    const QColor textColor = !enabled ? colors.DisabledText : selected ? colors.SelectFont : FFontColor;
    QFont font = FFont;
    font.setBold(item.menuItemType == QStyleOptionMenuItem::DefaultItem);
    painter.setFont(font);
    const int alignment = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    const int nearSide = rtl ? Qt::AlignRight : Qt::AlignLeft;
    // The leading space keeps the caption off the edge of the text area.
    const QString caption = QLatin1Char(' ') + CaptionOf(item);
    if (item.menuItemType == QStyleOptionMenuItem::DefaultItem && enabled) {
        // Embossed: darker copies of the background around the text.
        const QColor under = selected && FDrawSelect ? colors.SelectFill : colors.ItemBack;
        // The copies go one pixel to each diagonal, with the lower-right one darkest, and the
        // caption is then drawn over them in the text colour.
        const std::pair<QPoint, int> copies[] = {{{-1, -1}, 30}, {{1, -1}, 30}, {{-1, 1}, 40}, {{1, 1}, 60}};
        for (const auto& [offset, amount] : copies) {
            painter.setPen(Darken(under, amount));
            painter.drawText(textArea.translated(offset), alignment | nearSide, caption);
        }
    }
    painter.setPen(textColor);
    painter.drawText(textArea, alignment | nearSide, caption);

    const QString shortcut = ShortcutOf(item);
    if (!shortcut.isEmpty()) {
        // A darkening of -40 lightens the shortcut on deep screens: red and blue gain 40 and green
        // 42, clamped.
        painter.setPen(deep ? Darken(textColor, -40) : textColor);
        // The shortcut is aligned to the far side, 10 pixels in, with a trailing space.
        const QRect shortcutArea = rtl ? textArea.adjusted(10, 0, 0, 0) : textArea.adjusted(0, 0, -10, 0);
        painter.drawText(shortcutArea,
                         Qt::AlignVCenter | Qt::TextSingleLine | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                         shortcut + QLatin1Char(' '));
    }

    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOptionMenuItem arrow = item;
        arrow.rect = QRect(rtl ? r.left() + 2 : r.right() - 11, r.top(), 10, r.height());
        // The arrow is drawn by the base style, so the text colour is put in all three roles the
        // base style might paint the arrow with.
        for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
            arrow.palette.setColor(role, textColor);
        QProxyStyle::drawPrimitive(rtl ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &arrow, &painter,
                                   widget);
    }
}

// A checked radio item shows a framed dot (a rounded square behind an image); a checked item a framed
// square behind its image, or without one a square with a black tick of five short strokes.
void TkvXPMenu::DrawCheckMark(TkvCanvas& canvas, const QStyleOptionMenuItem& item, const QRect& box,
                              bool hasImage, const TXPColors& colors) const {
    // The fill is darker for a selected item because it is lightened 50 per cent there against 80.
    const QColor fill = (item.state & State_Selected) ? colors.CheckFillSelected : colors.CheckFill;
    const int left = box.left();
    const int top = box.top();
    const int right = box.right() + 1;
    const int bottom = box.bottom() + 1;
    if (item.checkType == QStyleOptionMenuItem::Exclusive) {
        if (hasImage)
            canvas.RoundRect(left, top, right, bottom, 3, colors.SelectFrame, fill);
        else
            canvas.Ellipse(left, top, right, bottom, colors.SelectFrame, fill);
        return;
    }
    canvas.FillRect(box, fill);
    canvas.FrameRect(left, top, right, bottom, hasImage ? colors.SelectFrame : colors.CheckFrame);
    if (hasImage)
        return;
    // Five columns, each one pixel wide and three tall, starting 2 pixels in, with tops 4, 5, 4, 3
    // and 2 below the box top; together they form the tick.
    constexpr int strokeTops[] = {4, 5, 4, 3, 2};
    for (int i = 0; i < 5; ++i)
        canvas.FillRect(left + 2 + i, top + strokeTops[i], left + 3 + i, top + strokeTops[i] + 3, Qt::black);
}

// An image is dimmed while its item is not selected, turned grey and light when the item is disabled,
// and lifted over its own shadow while the item is selected.
void TkvXPMenu::DrawImage(QPainter& painter, const QStyleOptionMenuItem& item, const QPoint& at, int extent,
                          const TXPColors& colors, bool deep) const {
    const bool selected = item.state & State_Selected;
    const bool enabled = item.state & State_Enabled;
    // The pixmap is requested at the device's pixel ratio so the image stays sharp on high-density
    // screens.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image = item.icon.pixmap(QSize(extent, extent), ratio).toImage();
    const QRect target(at, QSize(extent, extent));
    // The checks go in order, disabled first. A pixel (30, 60, 90) with GrayLevel 20 averages 60,
    // becomes 80 (at most 240), then is lightened by 40 per cent to 150.
    if (!enabled) {
        const int grayLevel = FGrayLevel;
        image = ImageWithEachColor(image, [grayLevel](const QColor& c) {
            const int gray = std::min((c.red() + c.green() + c.blue()) / 3 + grayLevel, 240);
            return Lighten(QColor(gray, gray, gray), 40);
        });
    } else if (!item.checked && !selected && deep) {
        const int dim = FDimLevel;
        image = ImageWithEachColor(image, [dim](const QColor& c) { return Lighten(c, dim); });
    } else if (!item.checked && selected) {
        const QColor shadow = Darken(colors.SelectFill, 50);
        const QImage silhouette = ImageWithEachColor(image, [shadow](const QColor&) { return shadow; });
        painter.drawImage(target.translated(1, 1), silhouette);
        painter.drawImage(target.translated(-1, -1), image);
        return;
    }
    painter.drawImage(target, image);
}

// A menu-bar item is filled with the menu-bar colour; selected, it looks raised: a lighter bar with a
// frame and, at its right, a shadow that starts 7 pixels down and fades out in four darkened steps.
void TkvXPMenu::DrawMenuBarItem(const QStyleOptionMenuItem& item, QPainter& painter,
                                const QWidget* widget) const {
    const bool deep = IsDeepScreen(widget);
    const TXPColors colors = WorkingColors(deep);
    const QRect r = item.rect;
    const bool selected = item.state & State_Selected;
    const bool enabled = item.state & State_Enabled;
    TkvCanvas canvas(painter);
    // The whole item, shadow strip included, gets the menu-bar colour first.
    canvas.FillRect(r, colors.MenuBarSelect);

    constexpr int shadowSteps[] = {100, 60, 30, 10};
    constexpr int shadowWidth = static_cast<int>(std::size(shadowSteps));
    // The raised bar leaves the four rightmost pixels for the shadow columns.
    const QRect bar = r.adjusted(0, 0, -shadowWidth, 0);
    QColor textColor = enabled ? FFontColor : colors.DisabledText;
    if (selected && FDrawSelect) {
        canvas.FillRect(bar, colors.IconBack);
        canvas.FrameRect(bar.left(), bar.top(), bar.right() + 1, bar.bottom() + 1, colors.BorderOuter);
        int x = bar.right() + 1;
        for (int amount : shadowSteps) {
            canvas.FillRect(x, r.top() + 7, x + 1, r.bottom() + 1, Darken(colors.MenuBarSelect, amount));
            ++x;
        }
        if (enabled && FUseSystemColors) {
            // With system colours the text switches to the lightened icon background only when
            // that colour is still dark. Otherwise the normal text colour stays.
            const QColor lightened = Lighten(colors.IconBack, 90);
            const bool alreadyLight =
                (lightened.red() + lightened.blue()) / 2 > 150 || lightened.green() > 200;
            textColor = alreadyLight ? FFontColor : lightened;
        } else if (enabled) {
            textColor = colors.SelectFont;
        }
    }

    QRect textArea = bar;
    const int extent = ImageExtent(item);
    if (extent > 0) {
        item.icon.paint(&painter,
                        QRect(bar.left() + 2, bar.top() + (bar.height() - extent) / 2, extent, extent));
        // The text of a menu-bar item with an image starts 5 pixels earlier than after a drop-down's image.
        textArea.setLeft(bar.left() + extent + 4 - 5);
    }
    painter.setFont(FFont);
    painter.setPen(textColor);
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, CaptionOf(item));
}

// The border of a drop-down menu: a dark outer line 2 pixels in from the right and bottom edges, a
// 2-pixel band of the item background (or the gradient) inside it, and a 2-pixel shadow at the right and
// bottom whose two outer corners show the button face.
void TkvXPMenu::DrawFlatBorder(const QStyleOption& option, QPainter& painter, const QWidget* widget) const {
    const bool deep = IsDeepScreen(widget);
    const TXPColors colors = WorkingColors(deep);
    const QRect r = option.rect;
    const int w = r.width();
    const int h = r.height();
    TkvCanvas canvas(painter);
    // The inside leaves one pixel at the top and left and three at the right and bottom for the
    // outer line and the shadow.
    const QRect inside(r.left() + 1, r.top() + 1, w - 4, h - 4);
    if (deep && FGradient) {
        canvas.FillRect(inside, colors.IconBack);
        DrawGradient(painter, inside.adjusted(kMenuFrameWidth - 1, 0, 0, 0), colors.IconBack,
                     option.direction == Qt::RightToLeft);
    } else {
        canvas.FillRect(inside, colors.ItemBack);
    }
    // The outer line's right and bottom edges are exclusive, so it ends 2 pixels short of the
    // right and bottom.
    canvas.FrameRect(r.left(), r.top(), r.left() + w - 2, r.top() + h - 2, colors.BorderOuter);
    canvas.FillRect(r.left() + w - 2, r.top() + 2, r.left() + w, r.top() + h, colors.BorderShadow);
    canvas.FillRect(r.left() + 2, r.top() + h - 2, r.left() + w, r.top() + h, colors.BorderShadow);
    const QColor face = SystemColor(QPalette::Button);
    // The shadow strips start 2 pixels along, and these two squares paint the corners they leave
    // with the button face.
    canvas.FillRect(r.left() + w - 2, r.top(), r.left() + w, r.top() + 2, face);
    canvas.FillRect(r.left(), r.top() + h - 2, r.left() + 2, r.top() + h, face);
}

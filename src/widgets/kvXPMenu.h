// The menu styling component: a flat, light look for the menus of its owner window, with a tinted
// icon column, an optional gradient background, a framed selection bar, check marks in framed boxes,
// dimmed and greyed images, and an optional flat border with a shadow around drop-down menus.
//
// It is a style that the menus of the owner take while the component is active: the menu bar and its
// menus when xcMainMenu is among XPControls, the owner's other (pop-up) menus when xcPopupMenu is. A
// menu that already has a style of someone else's keeps it unless OverrideOwnerDraw is on; switching
// off gives back the platform's look only to the menus that have this one. While not active, the
// style measures and draws nothing itself.
//
// Colours are worked out again at every drawing: from the colour properties, or with UseSystemColors
// from the application's palette (button face, highlight, button shadow), lightened or darkened as a
// flat menu wants them. A screen of 15 bits per pixel or fewer gets plain colours and no gradient.
#pragma once

#include "kvZipTypes.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QProxyStyle>

#include <cstdint>
#include <vector>

class QMenu;
class QStyleOptionMenuItem;
class TkvCanvas;

enum class TXPControl {
    xcMainMenu,
    xcPopupMenu,
    xcCToolbar,
    xcCControlbar,
    xcCombo,
    xcEdit,
    xcCheckBox,
    xcRadioButton,
    xcButton
};
using TXPControls = TSet<TXPControl>;

// The colours one drawing works with.
struct TXPColors {
    QColor ItemBack;
    QColor IconBack;
    QColor SelectFill;
    QColor SelectFrame;
    QColor SelectFont;
    QColor MenuBarSelect;
    QColor DisabledText;
    QColor CheckFrame;
    QColor Separator;
    QColor CheckFill;
    QColor CheckFillSelected;
    QColor BorderOuter;
    QColor BorderShadow;
};

class TkvXPMenu : public QProxyStyle {
    Q_OBJECT
public:
    explicit TkvXPMenu(QWidget* owner);
    ~TkvXPMenu() override;

    // Per cent by which an image is lightened while its item is not selected.
    uint8_t DimLevel() const { return FDimLevel; }
    void SetDimLevel(uint8_t value) { FDimLevel = value; }
    // Brightness added when a disabled item's image turns grey.
    uint8_t GrayLevel() const { return FGrayLevel; }
    void SetGrayLevel(uint8_t value) { FGrayLevel = value; }
    QFont Font() const { return FFont; }
    void SetFont(const QFont& value);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& value) { FColor = value; }
    QColor IconBackColor() const { return FIconBackColor; }
    void SetIconBackColor(const QColor& value) { FIconBackColor = value; }
    QColor MenuBarColor() const { return FMenuBarColor; }
    void SetMenuBarColor(const QColor& value);
    QColor SelectColor() const { return FSelectColor; }
    void SetSelectColor(const QColor& value) { FSelectColor = value; }
    QColor SelectBorderColor() const { return FSelectBorderColor; }
    void SetSelectBorderColor(const QColor& value) { FSelectBorderColor = value; }
    QColor SelectFontColor() const { return FSelectFontColor; }
    void SetSelectFontColor(const QColor& value) { FSelectFontColor = value; }
    QColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(const QColor& value) { FDisabledColor = value; }
    QColor SeparatorColor() const { return FSeparatorColor; }
    void SetSeparatorColor(const QColor& value) { FSeparatorColor = value; }
    QColor CheckedColor() const { return FCheckedColor; }
    void SetCheckedColor(const QColor& value) { FCheckedColor = value; }
    int IconWidth() const { return FIconWidth; }
    void SetIconWidth(int value) { FIconWidth = value; }
    bool DrawSelect() const { return FDrawSelect; }
    void SetDrawSelect(bool value) { FDrawSelect = value; }
    bool UseSystemColors() const { return FUseSystemColors; }
    void SetUseSystemColors(bool value);
    bool OverrideOwnerDraw() const { return FOverrideOwnerDraw; }
    void SetOverrideOwnerDraw(bool value);
    bool Gradient() const { return FGradient; }
    void SetGradient(bool value) { FGradient = value; }
    bool FlatMenu() const { return FFlatMenu; }
    void SetFlatMenu(bool value) { FFlatMenu = value; }
    TXPControls XPControls() const { return FXPControls; }
    void SetXPControls(TXPControls value);
    bool Active() const { return FActive; }
    void SetActive(bool value);

    // The size an item asks for: its caption's width (with its shortcut and "WWW" as spacing after it)
    // plus the icon column and 10; the height 1.75 times the text's, at least the image's plus 6, and 4
    // for a separator. Items of the menu bar count their image's own width instead of the icon column.
    QSize MeasureItem(const QStyleOptionMenuItem& item, bool menuBarItem) const;
    // The colours of one drawing on a screen that is deep (more than 15 bits per pixel) or not.
    TXPColors WorkingColors(bool deep) const;

    // Each of red, green and blue `percent` per cent (at most 100) of the way to 255.
    static QColor Lighten(const QColor& color, int percent);
    // `amount` less red and blue and `amount` - 2 less green, within 0 and 255.
    static QColor Darken(const QColor& color, int amount);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    // Gives the style to the owner's menus chosen by XPControls, or takes it back.
    void Apply();
    void Remove();
    void RedrawMenuBar() const;

    void DrawMenuItem(const QStyleOptionMenuItem& item, QPainter& painter, const QWidget* widget) const;
    void DrawMenuBarItem(const QStyleOptionMenuItem& item, QPainter& painter, const QWidget* widget) const;
    void DrawCheckMark(TkvCanvas& canvas, const QStyleOptionMenuItem& item, const QRect& box, bool hasImage,
                       const TXPColors& colors) const;
    void DrawImage(QPainter& painter, const QStyleOptionMenuItem& item, const QPoint& at, int extent,
                   const TXPColors& colors, bool deep) const;
    void DrawFlatBorder(const QStyleOption& option, QPainter& painter, const QWidget* widget) const;
    // Columns from the near edge, quickly lighter over the icon column and 5 pixels beyond it, then
    // slowly, towards white.
    void DrawGradient(QPainter& painter, const QRect& rect, const QColor& iconBack, bool rightToLeft) const;
    int ImageExtent(const QStyleOptionMenuItem& item) const;

    uint8_t FDimLevel = 30;
    uint8_t FGrayLevel = 10;
    QFont FFont;
    QColor FFontColor;
    QColor FColor;
    QColor FIconBackColor;
    QColor FMenuBarColor;
    QColor FSelectColor;
    QColor FSelectBorderColor;
    QColor FSelectFontColor;
    QColor FDisabledColor;
    QColor FSeparatorColor;
    QColor FCheckedColor;
    int FIconWidth = 24;
    bool FDrawSelect = true;
    bool FUseSystemColors = true;
    bool FOverrideOwnerDraw = false;
    bool FGradient = false;
    bool FFlatMenu = false;
    TXPControls FXPControls;
    bool FActive = false;

    QPointer<QWidget> FOwner;
    // The menus and menu bar that took this style, as long as they exist.
    std::vector<QPointer<QWidget>> FStyled;
};

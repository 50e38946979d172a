// The program's painted group box: an etched frame, square or with rounded corners, with its caption
// in a gap of the top edge, and an optional face colour inside. It only paints; the controls it holds
// keep the places they are given.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

enum class TCapAlignment { caLeft, caCenter, caRight };

class TkvGroup : public QWidget {
    Q_OBJECT
public:
    // The caption's embossing; a type of its own, ordered differently from the check box's.
    enum class TTextStyle { txNone, txLowered, txRaised, txShadowed };

    explicit TkvGroup(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    TCapAlignment CapAlignment() const { return FCapAlignment; }
    void SetCapAlignment(TCapAlignment value);
    QColor Color_High() const { return FColor_High; }
    void SetColor_High(const QColor& value);
    QColor Color_Low() const { return FColor_Low; }
    void SetColor_Low(const QColor& value);
    // 0 draws square corners. Below 0 reads as 0; above 12 as 16.
    int CornerRadius() const { return FCornerRadius; }
    void SetCornerRadius(int value);
    // An invalid colour means no fill.
    QColor FaceColor() const { return FFaceColor; }
    void SetFaceColor(const QColor& value);
    TTextStyle TextStyle() const { return FTextStyle; }
    void SetTextStyle(TTextStyle value);
    // Off, the frame is one line in the window-frame colour instead of the two tones.
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool value);
    // The frame's top edge runs through the middle of the caption's line: controls placed in the
    // group start below it.
    int FrameTop() const;

    std::function<void(TkvGroup* Sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The left edge of the caption's box of width `boxWidth`.
    int CaptionLeft(int boxWidth) const;

    QString FCaption;
    TCapAlignment FCapAlignment = TCapAlignment::caLeft;
    QColor FColor_High;
    QColor FColor_Low;
    int FCornerRadius = 3;
    QColor FFaceColor;
    TTextStyle FTextStyle = TTextStyle::txRaised;
    bool FCtl3D = true;
};

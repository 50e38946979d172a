// Drawing for the program's painted widgets on their logical pixel grid, with the conventions their
// geometry is given in: a line from one point to another leaves out its end point, so the corners of a
// polyline are drawn once and in the colour of the segment that starts there; a rectangle given by
// left, top, right and bottom leaves out its right column and bottom row. Every logical pixel is filled
// as a whole square without antialiasing, so on a high-density screen the marks grow to whole device
// pixels and stay sharp; text is drawn by QPainter at the device's resolution.
#pragma once

#include <QColor>
#include <QPalette>
#include <QPoint>
#include <QString>

#include <initializer_list>

class QPainter;
class QRect;

// A colour given as the platform's colour value 0x00BBGGRR.
QColor ColorFromBgr(unsigned bgr);

// `caption` as it is shown: each "&" that marks an accelerator left out, "&&" shown as one "&".
QString StripAccelerator(const QString& caption);

// Stores `value` in `field` and tells whether it changed: look setters repaint only on a change.
template <class T> bool AssignChanged(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

class TkvCanvas {
public:
    explicit TkvCanvas(QPainter& painter);

    QPainter& Painter() const { return FPainter; }

    void Pixel(int x, int y, const QColor& color);
    // From `from` up to, not including, `to`.
    void Line(QPoint from, QPoint to, const QColor& color);
    // Consecutive lines through the points, the last point left out.
    void Polyline(std::initializer_list<QPoint> points, const QColor& color);
    void FillRect(int left, int top, int right, int bottom, const QColor& color);
    void FillRect(const QRect& rect, const QColor& color);
    // A one-pixel frame on the inside edge of the rectangle.
    void FrameRect(int left, int top, int right, int bottom, const QColor& color);
    // FrameRect without its four corner pixels: the smallest rounded rectangle.
    void FrameRoundedCorners(int left, int top, int right, int bottom, const QColor& color);
    // The outline of the rectangle with every other pixel set, starting at the top-left corner.
    void DottedFrame(int left, int top, int right, int bottom, const QColor& color);

    // Shapes that are not made of straight lines, drawn by QPainter with a one-pixel pen and without
    // antialiasing, within the same left, top, right, bottom convention. A null `fill` draws the
    // outline only.
    void Ellipse(int left, int top, int right, int bottom, const QColor& pen, const QColor& fill = {});
    void RoundRect(int left, int top, int right, int bottom, int radius, const QColor& pen,
                   const QColor& fill = {});
    // The arc of the ellipse from `startDegrees` counter-clockwise over `spanDegrees`; 0 is three o'clock.
    void Arc(int left, int top, int right, int bottom, int startDegrees, int spanDegrees, const QColor& pen);
    void Polygon(std::initializer_list<QPoint> points, const QColor& color);

private:
    void PrepareShape(const QColor& pen, const QColor& fill);

    QPainter& FPainter;
};

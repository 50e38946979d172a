/*
 * Implements the pixel-exact drawing helpers on a QPainter held by reference, which must outlive
 * the canvas. Lines, frames and filled rectangles are built from one-pixel squares or whole
 * rectangles, so end points and right and bottom edges are left out. Ellipses, rounded rectangles,
 * arcs and polygons go to QPainter after PrepareShape sets a one-pixel pen and a brush.
 * Antialiasing is switched off once, in the constructor.
 */
#include "kvCanvas.h"

#include <QPainter>
#include <QPolygon>
#include <QRect>

#include <cstdlib>
#include <utility>
#include <vector>

// The low byte is red and the third byte is blue; the top byte is ignored. For example, 0x688DA2
// gives red 0xA2, green 0x8D and blue 0x68.
QColor ColorFromBgr(unsigned bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QString StripAccelerator(const QString& caption) {
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // An ampersand is skipped and the character after it kept, so "&&" keeps one "&" and "Save
        // &As" gives "Save As"; a lone "&" at the end is dropped.
        if (caption[i] == QLatin1Char('&') && ++i == caption.size())
            break;
        shown += caption[i];
    }
    return shown;
}

TkvCanvas::TkvCanvas(QPainter& painter) : FPainter(painter) {
    FPainter.setRenderHint(QPainter::Antialiasing, false);
}

void TkvCanvas::Pixel(int x, int y, const QColor& color) {
    FPainter.fillRect(QRect(x, y, 1, 1), color);
}

// Straight runs are filled as one rectangle; other lines go pixel by pixel (Bresenham).
void TkvCanvas::Line(QPoint from, QPoint to, const QColor& color) {
    if (from == to)
        return;
    // The run from `a` towards `b` without `b`, as a half-open range.
    const auto run = [](int a, int b) { return a < b ? std::pair(a, b) : std::pair(b + 1, a + 1); };
    if (from.y() == to.y()) {
        const auto [left, right] = run(from.x(), to.x());
        FillRect(left, from.y(), right, from.y() + 1, color);
        return;
    }
    if (from.x() == to.x()) {
        const auto [top, bottom] = run(from.y(), to.y());
        FillRect(from.x(), top, from.x() + 1, bottom, color);
        return;
    }
    const int dx = std::abs(to.x() - from.x());
    // dy is kept negative so one error term serves both axes; a diagonal move steps x and y in the
    // same pass.
    const int dy = -std::abs(to.y() - from.y());
    const int sx = from.x() < to.x() ? 1 : -1;
    const int sy = from.y() < to.y() ? 1 : -1;
    int error = dx + dy;
    QPoint at = from;
    // The loop stops on reaching `to` without drawing it, so in a polyline each shared corner is
    // drawn once, by the segment that starts there.
    while (at != to) {
        Pixel(at.x(), at.y(), color);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            at.rx() += sx;
        }
        if (twice <= dx) {
            error += dx;
            at.ry() += sy;
        }
    }
}

void TkvCanvas::Polyline(std::initializer_list<QPoint> points, const QColor& color) {
    const QPoint* previous = nullptr;
    for (const QPoint& point : points) {
        if (previous)
            Line(*previous, point, color);
        // Points into the initializer list's backing array, which lives for the whole call.
        previous = &point;
    }
}

void TkvCanvas::FillRect(int left, int top, int right, int bottom, const QColor& color) {
    // An empty or inverted extent draws nothing, so zero-size shapes need no check by the caller.
    if (right > left && bottom > top)
        FPainter.fillRect(QRect(left, top, right - left, bottom - top), color);
}

void TkvCanvas::FillRect(const QRect& rect, const QColor& color) {
    if (rect.isValid())
        FPainter.fillRect(rect, color);
}

void TkvCanvas::FrameRect(int left, int top, int right, int bottom, const QColor& color) {
    Polyline({{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}},
             color);
}

void TkvCanvas::FrameRoundedCorners(int left, int top, int right, int bottom, const QColor& color) {
    // Each edge is shortened by one pixel at both ends. For left 0 and right 4, the top row covers
    // x 1 and 2 and leaves out both corners.
    FillRect(left + 1, top, right - 1, top + 1, color);
    FillRect(left + 1, bottom - 1, right - 1, bottom, color);
    FillRect(left, top + 1, left + 1, bottom - 1, color);
    FillRect(right - 1, top + 1, right, bottom - 1, color);
}

void TkvCanvas::DottedFrame(int left, int top, int right, int bottom, const QColor& color) {
    if (right <= left || bottom <= top)
        return;
    // The perimeter is collected clockwise, each pixel once. The guards on the bottom and left
    // runs stop a one-row or one-column rectangle from listing pixels twice, so the dots keep
    // alternating.
    std::vector<QPoint> outline;
    for (int x = left; x < right; ++x)
        outline.emplace_back(x, top);
    for (int y = top + 1; y < bottom; ++y)
        outline.emplace_back(right - 1, y);
    for (int x = right - 2; x >= left && bottom - 1 > top; --x)
        outline.emplace_back(x, bottom - 1);
    for (int y = bottom - 2; y > top && right - 1 > left; --y)
        outline.emplace_back(left, y);
    for (std::size_t i = 0; i < outline.size(); i += 2)
        Pixel(outline[i].x(), outline[i].y(), color);
}

void TkvCanvas::PrepareShape(const QColor& pen, const QColor& fill) {
    // An invalid colour, such as the default-constructed one, means no pen or no brush; this is
    // how a null fill draws the outline only.
    FPainter.setPen(pen.isValid() ? QPen(pen, 1) : QPen(Qt::NoPen));
    FPainter.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
}

// QPainter's one-pixel outline of a rectangle of width w covers w + 1 pixels; the shapes here cover
// the pixels from left to right - 1.
void TkvCanvas::Ellipse(int left, int top, int right, int bottom, const QColor& pen, const QColor& fill) {
    PrepareShape(pen, fill);
    FPainter.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void TkvCanvas::RoundRect(int left, int top, int right, int bottom, int radius, const QColor& pen,
                          const QColor& fill) {
    PrepareShape(pen, fill);
    const QRect rect(left, top, right - left - 1, bottom - top - 1);
    if (radius <= 0)
        FPainter.drawRect(rect);
    else
        FPainter.drawRoundedRect(rect, radius, radius);
}

void TkvCanvas::Arc(int left, int top, int right, int bottom, int startDegrees, int spanDegrees,
                    const QColor& pen) {
    PrepareShape(pen, {});
    // QPainter takes angles in sixteenths of a degree, so 90 becomes 1440.
    FPainter.drawArc(QRect(left, top, right - left - 1, bottom - top - 1), startDegrees * 16,
                     spanDegrees * 16);
}

void TkvCanvas::Polygon(std::initializer_list<QPoint> points, const QColor& color) {
    // One colour both outlines and fills the polygon.
    PrepareShape(color, color);
    FPainter.drawPolygon(QPolygon(QList<QPoint>(points)));
}

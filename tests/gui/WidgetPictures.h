// Renders widgets to images for the tests of the painted widgets: each widget on its parent's
// background, at a chosen device-pixel ratio, and a labelled sheet of such images written as a PNG file
// into the build tree's "pictures" folder, for people to look at.
#pragma once

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <utility>
#include <vector>

namespace pictures {

// `widget` as it paints itself over its parent's colour; ratio 2 renders it for a high-density screen.
inline QImage Render(QWidget* widget, qreal ratio = 1.0) {
    QImage image(widget->size() * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour of logical pixel (x, y) of an image rendered at ratio 1.
inline QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// The images one under another, each with its label at its left, as one sheet.
inline QImage Sheet(const std::vector<std::pair<QString, QImage>>& rows, int labelWidth = 200) {
    constexpr int gap = 6;
    int width = 0;
    int height = gap;
    for (const auto& [label, image] : rows) {
        width = std::max(width, labelWidth + int(image.width() / image.devicePixelRatio()) + 2 * gap);
        height += int(image.height() / image.devicePixelRatio()) + gap;
    }
    QImage sheet(width, height, QImage::Format_ARGB32);
    sheet.fill(QColor(0xEF, 0xEF, 0xEF));
    QPainter painter(&sheet);
    int y = gap;
    for (const auto& [label, image] : rows) {
        const int rowHeight = int(image.height() / image.devicePixelRatio());
        painter.setPen(Qt::black);
        painter.drawText(QRect(gap, y, labelWidth - gap, rowHeight), Qt::AlignVCenter | Qt::AlignLeft, label);
        painter.drawImage(QPoint(labelWidth, y), image);
        y += rowHeight + gap;
    }
    return sheet;
}

// Writes `image` as <build>/pictures/<name>.png and gives the path.
inline QString Save(const QImage& image, const QString& name) {
    const QDir folder(QStringLiteral(TOBOLAR_BIN_DIR "/../pictures"));
    folder.mkpath(QStringLiteral("."));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

} // namespace pictures

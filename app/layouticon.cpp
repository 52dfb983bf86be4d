#include "app/layouticon.h"

#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <vector>

namespace {

constexpr int iconWidth = 26;
constexpr int iconHeight = 20;
// Rectangles are designed in a 22 x 16 box and scaled to the icon.
constexpr double designWidth = 22.0;
constexpr double designHeight = 16.0;

const std::vector<std::vector<QRectF>> &layoutRects()
{
    static const std::vector<std::vector<QRectF>> rects = {
        {{0.5, 0.5, 21, 15}},
        {{0.5, 0.5, 9, 15}, {12.5, 0.5, 9, 15}},
        {{0.5, 0.5, 21, 6.5}, {0.5, 9, 21, 6.5}},
        {{0.5, 0.5, 9, 6.5}, {12.5, 0.5, 9, 6.5}, {0.5, 9, 21, 6.5}},
        {{0.5, 0.5, 21, 6.5}, {0.5, 9, 9, 6.5}, {12.5, 9, 9, 6.5}},
        {{0.5, 0.5, 9, 6.5}, {0.5, 9, 9, 6.5}, {12.5, 0.5, 9, 15}},
        {{0.5, 0.5, 9, 15}, {12.5, 0.5, 9, 6.5}, {12.5, 9, 9, 6.5}},
        {{0.5, 0.5, 9, 6.5}, {12.5, 0.5, 9, 6.5}, {0.5, 9, 9, 6.5}, {12.5, 9, 9, 6.5}},
    };
    return rects;
}

} // namespace

QIcon layoutIcon(int layout)
{
    if (layout < 0 || layout >= int(layoutRects().size()))
        layout = 0;
    QPixmap pixmap(iconWidth, iconHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(200, 200, 206), 1));
    painter.setBrush(QColor(44, 44, 51));
    const double sx = iconWidth / designWidth, sy = iconHeight / designHeight;
    for (const QRectF &r : layoutRects()[layout])
        painter.drawRect(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy));
    painter.end();
    return QIcon(pixmap);
}

#include "app/layouticon.h"

#include "charts/chartlayouts.h"

#include <QPainter>
#include <QPixmap>
#include <QRectF>

namespace {

constexpr int iconWidth = 26;
constexpr int iconHeight = 20;
// The layouts' preview rectangles are designed in a 22 x 16 box and scaled to the icon.
constexpr double designWidth = 22.0;
constexpr double designHeight = 16.0;

} // namespace

QIcon layoutIcon(int layout)
{
    // chartLayout gives layout 0 for an index outside the table.
    const ChartLayout &row = chartLayout(layout);
    QPixmap pixmap(iconWidth, iconHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(200, 200, 206), 1));
    painter.setBrush(QColor(44, 44, 51));
    const double sx = iconWidth / designWidth, sy = iconHeight / designHeight;
    for (int i = 0; i < row.charts; ++i) {
        const QRectF &r = row.preview[i];
        painter.drawRect(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy));
    }
    painter.end();
    return QIcon(pixmap);
}

/*
 * Paints the marker triangle with its number or delta sign and keeps one pixmap per distinct look.
 * A request is clamped, packed into a 64-bit key and looked up in a static hash; a miss paints the
 * badge and stores it.
 */
#include "charts/markerbadge.h"

#include <QHash>
#include <QPainter>
#include <QPolygonF>

namespace {

constexpr double triangleTop = 2.205771365940053;
constexpr double triangleLeft = 2.0;
constexpr double triangleRight = 20.0;
constexpr double triangleMidX = 11.0;
// The label sits in the upper 55 % of the triangle's height.
constexpr double labelHeight = 8.573651497465942;

// From bit 0 up: delta, active, number from bit 2, background from 6, fill from 30. Number 3,
// active, without delta gives 14 in the low six bits. Alpha is masked off, so colours that differ
// only in alpha share a badge.
quint64 badgeKey(int number, const QColor &fill, const QColor &background, bool active, bool delta)
{
    // 24 bits per colour, 4 for the number, one per flag.
    return (quint64(fill.rgb() & 0xffffff) << 30) | (quint64(background.rgb() & 0xffffff) << 6)
        | (quint64(number & 0xf) << 2) | (active ? 2u : 0u) | (delta ? 1u : 0u);
}

} // namespace

QPixmap drawMarkerBadge(int number, const QColor &fill, const QColor &background, bool active, bool delta)
{
    QPixmap pixmap(markerBadgeWidth, markerBadgeHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPolygonF triangle({QPointF(triangleLeft, triangleTop), QPointF(triangleRight, triangleTop),
                              QPointF(triangleMidX, markerBadgeTipY)});
    painter.setPen(QPen(fill, active ? 1.8 : 1.2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(active ? fill : background);
    painter.drawPolygon(triangle, Qt::OddEvenFill);

    QFont font = painter.font();
    font.setPixelSize(8);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(active ? background : fill);
    painter.drawText(QRectF(0, triangleTop, markerBadgeWidth, labelHeight), Qt::AlignCenter,
                     delta ? QStringLiteral("\u0394") : QString::number(number));
    return pixmap;
}

// Use or copy the result before the next call, since inserting another badge may move the hash's
// entries.
const QPixmap &markerBadgePixmap(int number, const QColor &fill, const QColor &background, bool active, bool delta)
{
    static QHash<quint64, QPixmap> cache;
    // Clamped before the key is built, which keeps four bits of the number: an unclamped 17 would
    // collide with 1.
    number = qBound(1, number, 8);
    const quint64 key = badgeKey(number, fill, background, active, delta);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, drawMarkerBadge(number, fill, background, active, delta));
    return it.value();
}

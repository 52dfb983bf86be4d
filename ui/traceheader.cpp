/*
 * Paints a header section itself when sectionColours holds a valid colour for its column, and
 * otherwise leaves it to QHeaderView. The style draws the bare section first, then the title goes
 * on top in the trace's colour.
 */
#include "ui/traceheader.h"

#include <QPainter>
#include <QStyleOptionHeader>

TraceHeader::TraceHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
}

void TraceHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // A column without an entry yields an invalid QColor, which selects the default painting.
    const QColor colour = sectionColours.value(logicalIndex);
    if (!colour.isValid() || rect.isEmpty()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.state |= QStyle::State_Enabled;
    option.text.clear();
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    const QRect labelRect = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);

    const QString text =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    // Keeps the pen and font set here from leaking into whatever is painted next.
    painter->save();
    painter->setPen(colour);
    painter->setFont(font());
    const QString elided = fontMetrics().elidedText(text, Qt::ElideRight, labelRect.width());
    painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter->restore();
}

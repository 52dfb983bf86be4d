// The marker table's horizontal header: columns that show a trace get their
// title in that trace's colour. GUI thread.
#pragma once

#include <QColor>
#include <QHash>
#include <QHeaderView>

class TraceHeader : public QHeaderView {
public:
    explicit TraceHeader(QWidget *parent = nullptr);

    QHash<int, QColor> sectionColours;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

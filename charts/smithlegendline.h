// One marker read-out line of the Smith views: its text and colour.
#pragma once

#include <QColor>
#include <QString>

struct SmithLegendLine {
    QString text;
    QColor colour;
};

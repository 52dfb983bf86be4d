// Small widgets every side-panel page builds alike. GUI thread.
#pragma once

#include <QLabel>

// A section heading of a page, styled by the "subHeader" rule.
inline QLabel *subHeader(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("subHeader"));
    return label;
}

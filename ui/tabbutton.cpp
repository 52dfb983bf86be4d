/*
 * Raises the push button's own height hint to 54 when it is lower.
 */
#include "ui/tabbutton.h"

namespace {
constexpr int tabButtonMinHintHeight = 54;
}

QSize TabButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    hint.setHeight(qMax(hint.height(), tabButtonMinHintHeight));
    return hint;
}

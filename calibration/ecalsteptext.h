// A user-visible text in translatable form: the English source text with
// "{0}"-style placeholders and its arguments. Translated on the GUI thread
// just before display.
#pragma once

#include <QString>
#include <QStringList>

namespace ecal {

struct StepText {
    QString text;
    QStringList args;
};

} // namespace ecal

// The start of the window checks on an X server: the program's own settings
// read as main reads them, and the window shown and connected to the
// simulator as "pelorix --sim" does.
#pragma once

#include "app/mainwindow.h"
#include "app/startup.h"

#include <QSettings>
#include <QTest>
#include <qcustomplot.h>

// The theme and language the settings hold, in force.
inline void applyStoredChoices()
{
    QSettings settings;
    applySavedTheme(settings);
    applySavedLanguage(settings);
}

// True once the shown window has drawn its first sweep from the simulator.
inline bool showWithSimulator(MainWindow &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000))
        return false;
    queueStartupCalls(&window, startupSlotNames({QStringLiteral("pelorix"), QStringLiteral("--sim")}, QString()));
    return QTest::qWaitFor(
        [&window] {
            auto *plot = window.findChild<QCustomPlot *>();
            return plot && plot->graph(0)->data()->size() > 0;
        },
        10000);
}

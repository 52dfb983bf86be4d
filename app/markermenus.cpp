/*
 * Shows a pop-up menu at the given point, waits for the choice and passes it to the markers model
 * as an addition or a deletion.
 */
#include "app/markermenus.h"

#include "i18n/uitr.h"
#include "workflow/models/markers.h"

#include <QMenu>

namespace {

// Gives "Delete M3" for marker 3, and null for a number below 1. The callers therefore test the
// chosen action first: a dismissed menu also gives null, which would otherwise equal the absent
// delete action.
QAction *addDeleteAction(QMenu &menu, int markerNumber)
{
    if (markerNumber < 1)
        return nullptr;
    return menu.addAction(uiTrArgs(QStringLiteral("Delete M{0}"), {QString::number(markerNumber)}));
}

} // namespace

void execChartMarkerMenu(Markers *markers, const QPoint &globalPos, int pointIndex, int markerNumber)
{
    QMenu menu;
    QAction *add = menu.addAction(QStringLiteral("Add marker"));
    QAction *remove = addDeleteAction(menu, markerNumber);
    QAction *chosen = menu.exec(globalPos);
    if (chosen && chosen == add)
        markers->addMarkerAtPoint(pointIndex);
    else if (chosen && chosen == remove)
        markers->deleteMarker(markerNumber);
}

void execTableMarkerMenu(Markers *markers, const QPoint &globalPos, int markerNumber)
{
    QMenu menu;
    QAction *add = menu.addAction(uiTr(QStringLiteral("Add marker")));
    QAction *remove = addDeleteAction(menu, markerNumber);
    QAction *chosen = menu.exec(globalPos);
    if (chosen && chosen == add)
        markers->addMarkerAtMiddle();
    else if (chosen && chosen == remove)
        markers->deleteMarker(markerNumber);
}

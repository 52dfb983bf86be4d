// The marker menus of the charts and of the marker table: "Add marker" and,
// over a marker, "Delete M<n>", acted on in the markers model. GUI thread.
#pragma once

#include <QPoint>

class Markers;

// Over a chart: a marker added at that sweep point of the last raw sweep.
void execChartMarkerMenu(Markers *markers, const QPoint &globalPos, int pointIndex, int markerNumber);
// Over the table: a marker added in the middle of the displayed sweep.
void execTableMarkerMenu(Markers *markers, const QPoint &globalPos, int markerNumber);

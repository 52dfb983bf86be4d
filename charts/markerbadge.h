// The 22 x 20 marker badge every chart draws: a downward triangle whose tip
// sits on the data point, with the marker number or "Δ". Drawn once per
// combination of inputs and kept for the life of the process. GUI thread only.
#pragma once

#include <QColor>
#include <QPixmap>

constexpr int markerBadgeWidth = 22;
constexpr int markerBadgeHeight = 20;
// Distance from the badge's top edge to the triangle's tip.
constexpr double markerBadgeTipY = 17.794228634059948;

// The cached badge; the number is clamped to 1..8.
const QPixmap &markerBadgePixmap(int number, const QColor &fill, const QColor &background, bool active, bool delta);
// A freshly drawn badge (the cache's only source).
QPixmap drawMarkerBadge(int number, const QColor &fill, const QColor &background, bool active, bool delta);

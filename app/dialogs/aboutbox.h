// The about box: the version, the supported devices, calibration and firmware
// update in a few lines, and the build stamp. GUI thread.
#pragma once

#include <QString>

class QWidget;

// "yyyy-MM-dd HH:mm:ss" of the build, from CMake.
QString buildTimestamp();
// The about box's HTML text in the current interface language.
QString aboutHtml();
// Shows the about box over `parent`; returns when it is closed.
void showAboutBox(QWidget *parent);

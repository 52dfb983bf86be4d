// A screen capture of an analyser as a plain value: made by the device
// worker, shown by the window.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <cstdint>

// RGB888 pixels, rows top to bottom; width 0 means no image.
struct Screenshot {
    int32_t width = 0;
    int32_t height = 0;
    QByteArray pixels;
};

Q_DECLARE_METATYPE(Screenshot)

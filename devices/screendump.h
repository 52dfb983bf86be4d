// Helpers for the screen dumps that serial analysers send: format detection
// and RGB565 to RGB888 conversion. Pure functions, callable on any thread.
#pragma once

#include <QByteArray>

struct ScreenDumpFormat {
    enum Value : int {
        Raw = 0, // raw pixel data
        Bmp = 1,
        Tiff = 2,
        Empty = 3,
    };
};

// The format of a dump from its first bytes (a ScreenDumpFormat value).
int detectScreenshotFormat(const QByteArray &head);

// Big-endian RGB565 pixels to RGB888 (R, G, B); a missing low byte is a black
// pixel. A pixel count of 0 or less gives an empty array.
QByteArray rgb565ToRgb888(const QByteArray &data, int pixelCount);

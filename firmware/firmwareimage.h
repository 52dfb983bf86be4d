// Firmware as address-tagged byte segments, and the loader that picks the
// reader by file extension (.dfu, .hex, anything else raw). Plain values.
#pragma once

#include "core/boundedread.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct FirmwareSegment {
    quint32 address = 0;
    QByteArray data;
};

struct FirmwareImage {
    QList<FirmwareSegment> segments; // in file order, neither sorted nor merged
};

// Firmware files larger than this are refused unread.
constexpr qint64 MaxFirmwareFileBytes = MaxReadFileBytes;

// Reads a firmware file; a raw image is placed at rawBase. On failure
// returns false with the reason in `error`; on success `error` is untouched.
bool loadFirmwareImage(const QString &path, FirmwareImage *image, QString *error, quint32 rawBase);

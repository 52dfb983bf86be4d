// Reader of ST's DfuSe firmware files with the DFU 1.1 suffix. Pure functions.
#pragma once

#include "firmware/firmwareimage.h"

// The DFU 1.1 suffix CRC: reflected CRC-32 (0xEDB88320) preset to all ones,
// without the final inversion.
quint32 dfuSuffixCrc(const QByteArray &bytes);

// Appends every element of every target to the image.
bool parseDfuSeFile(const QByteArray &bytes, FirmwareImage *image, QString *error);

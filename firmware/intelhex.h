// Reader of Intel HEX firmware files (data, end, extended segment and
// extended linear address records). Pure function.
#pragma once

#include "firmware/firmwareimage.h"

// Appends the data records to the image, joining records that continue the
// previous segment without a gap.
bool parseIntelHex(const QByteArray &bytes, FirmwareImage *image, QString *error);

// The common CRC-32 (reflected polynomial 0xEDB88320), shared by the device
// packet formats and the firmware file formats. Reentrant.
#pragma once

#include <QByteArrayView>
#include <cstdint>

// Chainable: the register starts as the inverted seed and the result is the
// inverted register, so crc32(b, crc32(a)) == crc32(a + b) and a seed of 0
// gives the usual CRC-32 (register preset to all ones, result inverted).
uint32_t crc32(QByteArrayView bytes, uint32_t seed = 0);

#!/bin/sh
# Rebuilds the firmware fixtures with tools nobody here wrote: dfuse-pack
# (dfu-util), srec_cat (srecord) and objcopy (binutils). The quirky .dfu
# variants are patched copies of the dfuse-pack file with the suffix CRC
# recomputed by Python's zlib. Run from this folder; the outputs are committed.
set -e

python3 - <<'PY'
import random
r = random.Random(12)
open('app.bin', 'wb').write(bytes(r.randrange(256) for _ in range(5000)))
open('boot.bin', 'wb').write(bytes(r.randrange(256) for _ in range(700)))
PY

# Two targets (alternate settings 0 and 1), one element each.
dfuse-pack -b 0x08000000@0:app.bin -b 0x08020000@1:boot.bin two_targets.dfu

# 32-bit linear addressing (type 04) across a 64 KiB boundary, start address (05).
srec_cat app.bin -binary -offset 0x0800FF00 -execution-start-address 0x08010001 \
    -o srec_linear.hex -intel
# 20-bit segment addressing (type 02) across a boundary, start address (03).
srec_cat boot.bin -binary -offset 0x1FF00 -execution-start-address 0x1F000 \
    -o srec_segment.hex -intel -address-length=3
# Two blocks with a gap between them.
srec_cat app.bin -binary -offset 0x08000000 boot.bin -binary -offset 0x08010000 \
    -o srec_gap.hex -intel
objcopy -I binary -O ihex --change-addresses 0x08000000 app.bin objcopy.hex

python3 - <<'PY'
import struct, zlib
good = open('two_targets.dfu', 'rb').read()

def suffix_crc(data):        # DFU 1.1: CRC-32 register without final inversion
    return 0xFFFFFFFF & ~zlib.crc32(data)

def resuffix(body, crc=suffix_crc):
    body = body[:-4]
    return body + struct.pack('<I', crc(body))

first_target = 11
first_element = first_target + 274
second_target = first_element + 8 + 5000

# CRC computed with the final inversion: a common mistake.
open('crc_final_inversion.dfu', 'wb').write(resuffix(good, zlib.crc32))
# The first element claims more bytes than the file holds.
b = bytearray(good)
struct.pack_into('<I', b, first_element + 4, 0xFFFFFFF0)
open('element_past_end.dfu', 'wb').write(resuffix(bytes(b)))
# The second target announces an element whose header is missing.
b = bytearray(good)
struct.pack_into('<I', b, second_target + 270, 2)
open('element_header_missing.dfu', 'wb').write(resuffix(bytes(b)))
# Three targets announced, two present.
b = bytearray(good)
b[10] = 3
open('target_missing.dfu', 'wb').write(resuffix(bytes(b)))
# No targets at all.
b = bytearray(good)
b[10] = 0
open('no_targets.dfu', 'wb').write(resuffix(bytes(b)))
PY

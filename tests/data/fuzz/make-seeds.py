#!/usr/bin/env python3
# Writes the seed inputs of the fuzz targets (tests/fuzz), one folder per
# target. Each seed is a small well-formed or nearly well-formed input named
# for what it shows; the binary ones carry their real checksums. Run from
# anywhere; the outputs are committed.
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(here, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('utf-8')
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


u8 = lambda v: struct.pack('<B', v)
u16 = lambda v: struct.pack('<H', v)
u32 = lambda v: struct.pack('<I', v)
u64 = lambda v: struct.pack('<Q', v)

# ---- Touchstone and CSV text ------------------------------------------------
put('touchstone', 'one_port_ri.s1p', '! comment\n# MHz S RI R 50\n1 0.1 -0.2\n2 0.3 0.4 ! tail\n3 0.5 0.6\n')
put('touchstone', 'two_port_ma_75.s2p',
    '# GHz S MA R 75\n1 0.9 -10 0.1 20 0.1 20 0.8 -5\n2 0.8 -20 0.2 30 0.2 30 0.7 -15\n')
put('touchstone', 'two_port_db_12_21.s2p',
    '[Version] 2.0\n# Hz S DB R 50\n[Two-Port Data Order] 12_21\n[Network Data]\n'
    '1e6 -3 45 -20 90 -21 91 -4 44\n2e6 -3.5 40 -19 80 -22 81 -4.5 39\n[End]\n')
put('touchstone', 'noise_block.s2p',
    '# GHz S RI R 50\n1 .1 .2 .3 .4 .5 .6 .7 .8\n2 .1 .2 .3 .4 .5 .6 .7 .8\n1 1.5 .5 40 .2\n')
put('touchstone', 'csv_export.csv',
    'Frequency Hz,S11 Re,S11 Im,S21 Re,S21 Im\n1000000,0.1,0.2,0.3,0.4\n2000000,0.1,0.2,0.3,0.4\n')
put('touchstone', 'fixed_frequency.s1p', '# Hz S RI\n5 1 0\n5 0.5 0.5\n')
put('touchstone', 'unordered.s1p', '# Hz S RI\n2 1 0\n1 1 0\n')
put('touchstone', 'z_parameters.s2p', '# GHz Z RI R 50\n1 1 1 1 1 1 1 1 1\n')
put('touchstone', 'not_a_number.s1p', '# Hz S RI\n1 x 0\n')

# ---- typed frequencies --------------------------------------------------------
for i, text in enumerate(['1.5 GHz', '433.92M', '-12.5e3 khz', '+.5', '1e99999 hz', '7',
                          '  2 mhz  ', '1.2.3', 'abc', '1E-3K', '0.000001g', '']):
    put('frequencytext', 'text_%02d.txt' % i, text)

# ---- calibration slot ---------------------------------------------------------
kit = ('{"name":"Ideal","open":{"c0":0,"cFirst":true,"r":50},"short":{"l0":1},'
       '"load":{"r":50,"lPh":1,"cParallel":0.5},"thru":{"delayPs":10}}')
put('calslot', 'one_port.json',
    '{"version":1,"name":"Slot 1","enhanced":false,"freqs":[1e6,2e6],"kit":%s,'
    '"open":[1,0,1,0],"short":[-1,0,-1,0],"load":[0,0,0,0],'
    '"correction":{"s11Delay":1e-12,"s21OffsetDb":0.5}}' % kit)
terms = ','.join('"%s":[1,0,1,0]' % k for k in
                 ['directivity', 'sourceMatch', 'reflectionTracking', 'loadMatch',
                  'transmissionTracking', 'isolation'])
put('calslot', 'twelve_term.json',
    '{"version":1,"name":"2-port","enhanced":true,"freqs":[1e6,2e6],"kit":%s,'
    '"thru":[1,0,1,0],"thru11":[0,0,0,0],'
    '"twelveTerm":{"freqs":[1e6,2e6],"forward":{%s},"reverse":{%s}}}' % (kit, terms, terms))
put('calslot', 'ecal_missing_load.json',
    '{"freqs":[1e6],"kit":{},"stdOpen":[1,0],"stdShort":[-1,0]}')
put('calslot', 'unordered_freqs.json', '{"freqs":[2e6,1e6],"kit":{}}')
put('calslot', 'odd_list.json', '{"freqs":[1e6],"kit":{},"open":[1]}')
put('calslot', 'not_json.json', '{"freqs":[1e6],')

# ---- calibration kit ----------------------------------------------------------
def std(kind, params):
    return '{"type":"%s","params":{%s}}' % (kind, params)

single = ('{"Description":"My kit","standards":[%s,%s,%s,%s]}' % (
    std('Open', '"name":"Default","C0":1.5,"C1":0,"delay":10,"loss":0.5'),
    std('Short', '"name":"Default","L0":2.5,"delay":11'),
    std('Load', '"name":"Default","resistance":49.9,"Cparallel":1e-13,"Lseries":2e-12,"Cfirst":false'),
    std('Through', '"name":"Default","delay":30')))
put('calkit', 'single.calkit', single)
pair = ('{"standards":[%s,%s,%s,%s,%s,%s]}' % (
    std('Open', '"name":"Open male","C0":1'), std('Open', '"name":"Open female","C0":2'),
    std('Short', '"name":"Short male","L0":1'), std('Short', '"name":"Short Female","L0":2'),
    std('Load', '"name":"Load male"'), std('Load', '"name":"Load female"')))
put('calkit', 'male_female_pair.calkit', pair)
put('calkit', 'no_load.calkit', '{"standards":[%s,%s]}' % (std('Open', ''), std('Short', '')))
put('calkit', 'no_standards.calkit', '{"Description":"x"}')
put('calkit', 'trailing_comma.calkit', '{"standards":[1,],}')

# ---- Fennix replies -----------------------------------------------------------
put('fennix', 'one_port_ri.txt', 'START\n! P1_OPEN\n# GHz S RI R 50\n1 0.9 0.1\n2 0.8 0.2\nEND\n')
put('fennix', 'two_port_ma.txt',
    '# MHz S MA R 50\n100 1 0 0.1 10 0.1 10 1 0\n200 1 5 0.1 20 0.1 20 1 5\nEND\n')
put('fennix', 'three_values_db.txt', '# Hz S DB R 50\n1e6,-1,0,-20,90,-20,90\nEND\n')
put('fennix', 'option_after_data.txt', '# GHz S RI\n1 0 0\n# MHz S RI\n2 0 0\nEND\n')
put('fennix', 'negative_magnitude.txt', '# GHz S MA\n1 -1 0\nEND\n')
put('fennix', 'port_answer.txt', 'THROUGH 2\nTHROUGH 2\n')
put('fennix', 'port_open.txt', 'OPEN\nopen\n')

# ---- Keldor stream, payloads and firmware --------------------------------------
def frame(kind, payload, crc=None):
    body = b'\x5a' + u16(len(payload) + 8) + u8(kind) + payload
    return body + u32(zlib.crc32(body) if crc is None else crc)

def device_info(protocol=14, hw=0xFE, rev=ord('B')):
    if protocol <= 9:
        p = u16(protocol) + bytes([1, 2, 3, rev]) + bytes(4)
    else:
        p = u16(protocol) + bytes([1, 2, 3, hw, rev])
    p += u64(100000) + u64(6000000000) + u32(10) + u32(50000) + u16(10001) + u16(0xF830 & 0xFFFF) + u16(0)
    size = 57 if protocol <= 9 else 55
    return p + bytes(size - len(p))

def datapoint(index, freq, values, descriptors):
    re = b''.join(struct.pack('<f', v.real) for v in values)
    im = b''.join(struct.pack('<f', v.imag) for v in values)
    return u64(freq) + u16(0) + u16(index) + re + im + bytes(descriptors)

# Stage 0: reference, port 1, port 2; stage 1 the same.
sample = datapoint(0, 1000000, [1 + 0j, 0.5 + 0.1j, 0.2 - 0.3j, 1 + 1j, 0.1j, 0.7 + 0j],
                   [0x10, 0x01, 0x02, 0x30, 0x21, 0x22])
put('keldorstream', 'ack_info_datapoint.bin',
    b'\x03\x01\x07\xc0' + frame(7, b'') + frame(5, device_info()) + frame(27, sample))
put('keldorstream', 'datapoint_without_crc.bin', b'\x00' + frame(27, sample, crc=0))
put('keldorstream', 'garbage_then_frame.bin', b'\x02\x05\x3f' + b'\x00\x5a\xff\xff\x5a' + frame(25, b'\x01\x28'))
put('keldorstream', 'bad_crc_then_frame.bin', b'\x01\x00' + frame(7, b'', crc=1) + frame(10, b''))
put('keldorstream', 'cut_frame.bin', b'\x01\x08' + frame(5, device_info())[:40])

put('keldorpayload', 'info_protocol_14.bin', b'\x01' + device_info())
put('keldorpayload', 'info_protocol_9.bin', b'\x01' + device_info(protocol=9))
put('keldorpayload', 'info_short.bin', b'\x01' + device_info()[:30])
put('keldorpayload', 'datapoint.bin', b'\x00' + sample)
put('keldorpayload', 'datapoint_zero_reference.bin', b'\x00' + datapoint(
    3, 2000000, [0j, 1 + 0j, 1 + 0j, 0j, 1 + 0j, 1 + 0j], [0x10, 0x01, 0x02, 0x30, 0x21, 0x22]))
put('keldorpayload', 'datapoint_two_samples.bin', b'\x00' + sample[:12 + 18])

def keldor_file(magic, fpga_size=100, cpu_size=60, total=256):
    fpga = bytes((i * 7) & 0xFF for i in range(fpga_size))
    cpu = bytes((i * 13 + 1) & 0xFF for i in range(cpu_size))
    crc = zlib.crc32(cpu, zlib.crc32(fpga, 0xFFFFFFFF))
    head = magic + u32(24) + u32(fpga_size) + u32(24 + fpga_size) + u32(cpu_size) + u32(crc)
    body = head + fpga + cpu
    return (body + bytes(max(0, total - len(body))))[:max(total, 0)]

put('keldorfirmware', 'valid_vnap2.bin', b'\xfe\x42\x00' + keldor_file(b'VNP2'))
put('keldorfirmware', 'valid_skip_magic.bin', b'\x00\x43\x01' + keldor_file(b'XXXX', 300, 200, 768))
put('keldorfirmware', 'revision_a.bin', b'\x01\x41\x00' + keldor_file(b'VNA!'))
put('keldorfirmware', 'wrong_magic.bin', b'\x01\x42\x02' + keldor_file(b'VNP2'))
put('keldorfirmware', 'not_whole_pages.bin', b'\xff\x42\x02' + keldor_file(b'VNPT')[:200])
put('keldorfirmware', 'truncated_cpu.bin', b'\xff\x42\x02' + keldor_file(b'VNPT', 200, 100, 256)[:256])

# ---- Tamsel replies -------------------------------------------------------------
def tamsel(start, stop, points, bandwidth, replies):
    return u32(start) + u32(stop) + u16(points) + u32(bandwidth) + 'ch>'.join(replies).encode()

put('tamsel', 'sweep_method.txt', tamsel(1000000, 3000000, 3, 1000, [
    'info\r\nTamsel-Q 2.8\r\nBoard: rev 3\r\n', 'version\r\n1.2.3\r\n',
    'bandwidth\r\nbandwidth 3 (1000Hz)\r\n', 'vbat\r\n4012 mV\r\n',
    'frequencies\r\n1000000\r\n2000000\r\n3000000\r\n',
    'data 0\r\n0.1 0.2\r\n0.3 0.4\r\n0.5 0.6\r\n', 'data 1\r\n0.01 0.02\r\n0.03 0.04\r\n']))
put('tamsel', 'mask_method_q7.txt', tamsel(50000, 900000000, 4, 500, [
    'info\r\nTamsel-Q7 v1\r\n', 'version\r\n7.1.0\r\n', 'bandwidth\r\nbandwidth 1 (4000Hz)\r\n',
    'vbat\r\n3.95V\r\n', '50000\r\n300000000\r\n600000000\r\n',
    '0.1 0.2 0.3 0.4\r\n0.5 0.6\r\n1e-3 -2e-3 nan inf\r\n']))
put('tamsel', 'bandwidth_overflowing_int.txt', tamsel(0, 0, 0, 0, [
    'info\r\n', 'version\r\n2.0\r\n', 'bandwidth 1 (2000000000Hz)\r\n', 'vbat\r\n99999\r\n']))
put('tamsel', 'no_replies.txt', tamsel(5, 1, 65535, 0, []))

# ---- Orvane FIFO records and screen headers -------------------------------------
def orvane_checksum(b):
    s = 0x46
    for c in b[:31]:
        s = ((s ^ (((s << 1) | 1) & 0xFF)) ^ c) & 0xFF
    return s

def record(index, incident, reflected, transmitted, good=True):
    b = bytearray(struct.pack('<iiiiii', incident[0], incident[1], reflected[0], reflected[1],
                              transmitted[0], transmitted[1]) + u16(index) + bytes(6))
    b[31] = orvane_checksum(b) if good else orvane_checksum(b) ^ 1
    return bytes(b)

def fifo(start, span, points, max_points, flags, records):
    return u32(start) + u32(span) + u16(points) + u16(max_points) + u8(flags) + b''.join(records)

put('orvanefifo', 'complete_sweep.bin', fifo(1000000, 3000000, 4, 1024, 0, [
    record(i, (1000, -200), (300 + i, 40), (-5, 600 - i)) for i in range(4)]))
put('orvanefifo', 'gaps_and_repeats.bin', fifo(1000000, 9000000, 10, 1024, 0, [
    record(2, (1000, 0), (100, 100), (5, 5)), record(2, (1000, 0), (1, 1), (1, 1)),
    record(7, (-500, 7), (100, -100), (0, 0)), record(1, (0, 0), (1, 1), (1, 1)),
    record(3, (9, 9), (1, 1), (1, 1), good=False), record(400, (9, 9), (1, 1), (1, 1))]))
put('orvanefifo', 'stale_index.bin', fifo(0, 200000, 200, 1024, 0, [
    record(150, (7, 7), (1, 2), (3, 4)), record(0, (7, 7), (1, 2), (3, 4))]))
put('orvanefifo', 'cw_sealed.bin', fifo(433000000, 0, 3, 16, 3, [bytes(range(32)), bytes(range(32, 64))]))
put('orvanefifo', 'bad_range.bin', fifo(5, 0xFFFFFFFF, 65535, 1, 1, []))

put('orvanescreen', 'q_screen.bin', u16(320) + u16(240) + u8(16) + bytes(range(64)))
put('orvanescreen', 'eight_bits.bin', u16(320) + u16(240) + u8(8))
put('orvanescreen', 'zero_width.bin', u16(0) + u16(240) + u8(16))
put('orvanescreen', 'too_tall.bin', u16(10) + u16(4097) + u8(16))
put('orvanescreen', 'short_header.bin', b'\x40\x01\xf0')
put('orvanescreen', 'battery_serial.bin', u16(4012) + u32(0x12345678) + u32(0) + u32(0xDEADBEEF))

# ---- screen dumps -----------------------------------------------------------
put('screendump', 'raw_pixels.bin', u16(5) + bytes([0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0xFF, 0xFF, 0x12]))
put('screendump', 'bmp.bin', u16(4) + b'BM\x36\x00\x00\x00')
put('screendump', 'tiff_le.bin', u16(4) + b'II*\x00\x08\x00')
put('screendump', 'tiff_be.bin', u16(4) + b'MM\x00*')
put('screendump', 'empty.bin', u16(3))
put('screendump', 'no_pixels.bin', u16(0) + b'\x01\x02')

# ---- firmware files ---------------------------------------------------------
def dfuse(targets):
    body = b''
    for alt, elements in targets:
        elems = b''.join(u32(a) + u32(len(d)) + d for a, d in elements)
        name = b'ST'.ljust(255, b'\0')
        body += b'Target' + u8(alt) + u32(1) + name + u32(len(elems)) + u32(len(elements)) + elems
    prefix = b'DfuSe' + u8(1) + u32(11 + len(body)) + u8(len(targets))
    data = prefix + body
    suffix = u16(0xFFFF) + u16(0xDF11) + u16(0x0483) + u16(0x011A) + b'UFD' + u8(16)
    data += suffix
    return data + u32(0xFFFFFFFF & ~zlib.crc32(data))

app = bytes((i * 31 + 7) & 0xFF for i in range(40))
one = dfuse([(0, [(0x08000000, app)])])
put('dfuse', 'one_element.dfu', b'\x00' + one)
put('dfuse', 'two_targets.dfu', b'\x00' + dfuse([(0, [(0x08000000, app[:16])]),
                                                  (1, [(0x1FFF0000, app[16:]), (0x1FFF8000, b'')])]))
put('dfuse', 'no_elements.dfu', b'\x00' + dfuse([(0, [])]))
put('dfuse', 'element_past_end_sealed.dfu', b'\x01' + one[:11 + 274 + 4] + u32(0xFFFFFFF0) + one[11 + 274 + 8:])
put('dfuse', 'bad_crc.dfu', b'\x00' + one[:-1] + b'\x00')

def hex_record(kind, offset, data):
    b = u8(len(data)) + struct.pack('>H', offset) + u8(kind) + data
    return ':' + (b + u8((-sum(b)) & 0xFF)).hex().upper()

hex_text = '\n'.join([hex_record(4, 0, b'\x08\x00'), hex_record(0, 0xFFF0, app[:16]),
                      hex_record(0, 0, app[16:32]), hex_record(2, 0, b'\x10\x00'),
                      hex_record(0, 0x10, app[32:]), hex_record(5, 0, b'\x08\x00\x01\x00'),
                      hex_record(1, 0, b'')]) + '\n'
put('intelhex', 'linear_and_segment.hex', b'\x00' + hex_text.encode())
put('intelhex', 'crlf_blank_lines.hex', b'\x00' + hex_text.replace('\n', '\r\n\r\n').encode())
put('intelhex', 'checksum_error.hex', b'\x00' + (hex_record(0, 0, b'\x01\x02')[:-1] + '0\n').encode())
put('intelhex', 'end_only.hex', b'\x00' + (hex_record(1, 0, b'') + '\n').encode())
put('intelhex', 'no_colon.hex', b'\x00' + b'1000000000\n')
# Records to be written out by the target: type, offset, length, data.
put('intelhex', 'records.bin', b'\x01' + b'\x05\x00\x00\x02\x08\x00' + b'\x00\xf0\xff\x10' + app[:16]
    + b'\x80\x00\x00\x10' + app[16:32] + b'\x04\x00\x00\x02\x10\x00' + b'\x03\x00\x00\x00')

put('rawfirmware', 'raw.bin', b'\x00' + u32(0x08000000) + app)
put('rawfirmware', 'intel.hex', b'\x01' + u32(0) + hex_text.encode())
put('rawfirmware', 'dfuse.dfu', b'\x02' + u32(0) + one)
put('rawfirmware', 'empty_raw.bin', b'\x04' + u32(0x08004000))
put('rawfirmware', 'hex_named_bin.bin', b'\x06' + u32(0x1000) + hex_text.encode())

def layout(probe, text):
    return u32(probe) + text.encode()

put('flashlayout', 'one_group.txt', layout(0x08000801, '@Internal Flash  /0x08000000/64*002Kg'))
put('flashlayout', 'three_groups.txt', layout(0x08012345, '@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg'))
put('flashlayout', 'megabytes.txt', layout(0x90100000, '@Big / 0x90000000 / 2 * 1 Mg'))
put('flashlayout', 'two_regions.txt', layout(0x1FFF0000, '@F /0x08000000/01*001Kg/0x1FFF0000/01*002Ka'))
put('flashlayout', 'top_of_address_space.txt', layout(0xFFFFFFFF, '@F /0xFFFF0000/64*002Kg'))
put('flashlayout', 'base_beyond_32_bits.txt', layout(0, '@F /0x123456789/01*001Kg'))
put('flashlayout', 'empty_group.txt', layout(0x08000000, '@F /0x08000000/00*064Kg,02*001K'))
put('flashlayout', 'no_layout.txt', layout(0, 'DFU in FS Mode'))

#!/usr/bin/env python3
"""Writes the decoder test corpus into a folder: original data, streams
made with Python's zlib and lzma modules and the zstd and xz tools, and
malformed streams.  Each line of MANIFEST reads
    KIND EXPECT COMPRESSED ORIGINAL [OUTPUT-SIZE]
with KIND zlib, zstd or xz and EXPECT ok or fail."""
import lzma
import os
import random
import struct
import subprocess
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
manifest = []
rng = random.Random(1234)


def write(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
    return name


raw_names = {}


def add(kind, expect, name, comp, raw, size=None):
    c = write(name + '.' + kind, comp)
    r = raw_names.get(raw)
    if r is None:
        r = write('original%d.raw' % len(raw_names), raw)
        raw_names[raw] = r
    line = '%s %s %s %s' % (kind, expect, c, r)
    if size is not None:
        line += ' %d' % size
    manifest.append(line)


def words(n):
    vocab = [bytes(''.join(rng.choice('abcdefghijklmnopqrstuvwxyz_')
                           for _ in range(rng.randint(2, 12))), 'ascii')
             for _ in range(500)]
    seps = [b' ', b'\n', b'(', b');', b'::']
    picks = rng.choices(vocab, k=n // 6 + 16)
    glue = rng.choices(seps, k=len(picks))
    return b''.join(w + g for w, g in zip(picks, glue))[:n]


data = {
    'empty': b'',
    'one': b'x',
    'short': b'hello, hello, hello, debug sections\n',
    'random64k': rng.randbytes(65536),
    'text300k': words(300000),
    'runs1m': b''.join(bytes([rng.choice(b'ab\0')]) * rng.randint(1, 4000)
                       for _ in range(400))[:1 << 20],
    'mixed2m': b''.join(words(20000) + rng.randbytes(3000) for _ in range(90))[:2 << 20],
    'zeros1m': bytes(1 << 20),
}

# zlib: levels (0 gives stored blocks), window sizes, strategies (fixed
# codes, Huffman only, run lengths).
for name, raw in data.items():
    variants = [('l0', 0, 15, zlib.Z_DEFAULT_STRATEGY), ('l1', 1, 15, zlib.Z_DEFAULT_STRATEGY),
                ('l9', 9, 15, zlib.Z_DEFAULT_STRATEGY), ('fixed', 6, 15, zlib.Z_FIXED),
                ('huff', 6, 15, zlib.Z_HUFFMAN_ONLY), ('rle', 6, 15, zlib.Z_RLE),
                ('w9', 6, 9, zlib.Z_DEFAULT_STRATEGY)]
    if len(raw) > 400000:
        variants = variants[2:4]
    for tag, level, wbits, strategy in variants:
        c = zlib.compressobj(level, zlib.DEFLATED, wbits, 9, strategy)
        add('zlib', 'ok', '%s-%s' % (name, tag), c.compress(raw) + c.flush(), raw)

# zstd: levels and a window large enough for a single-segment frame; with
# and without the content checksum.
def zstd(raw, *args):
    src = os.path.join(out, 'zstd-input')
    with open(src, 'wb') as f:
        f.write(raw)
    r = subprocess.run(['zstd', '-q', '-c', '--single-thread', *args, src],
                       stdout=subprocess.PIPE, check=True)
    os.unlink(src)
    return r.stdout


for name, raw in data.items():
    levels = ['-1', '-3', '-19'] if len(raw) <= 65536 else ['-1', '-9'] if len(raw) <= 400000 \
        else ['-3']
    for level in levels:
        add('zstd', 'ok', '%s-zstd%s' % (name, level),
            zstd(raw, level, '--zstd=wlog=23'), raw)
    add('zstd', 'ok', name + '-zstd-nocheck', zstd(raw, '-5', '--no-check', '--zstd=wlog=23'),
        raw)

# zstd frames as the tool writes them for piped input (no content size,
# a window descriptor instead of a single segment), several frames back to
# back, and skippable frames before, between and after them.
def zstd_piped(raw, *args):
    r = subprocess.run(['zstd', '-q', '-c', '--single-thread', *args], input=raw,
                       stdout=subprocess.PIPE, check=True)
    return r.stdout


def skippable(n, payload):
    return struct.pack('<II', 0x184D2A50 + n, len(payload)) + payload


for name, raw in data.items():
    if len(raw) > 400000 and name != 'mixed2m':
        continue
    add('zstd', 'ok', name + '-piped', zstd_piped(raw, '-3'), raw)
    half = len(raw) // 2
    parts = zstd(raw[:half], '-1') + zstd_piped(raw[half:], '-5', '--no-check')
    add('zstd', 'ok', name + '-two-frames', parts, raw)
    add('zstd', 'ok', name + '-skippable',
        skippable(0, b'') + zstd_piped(raw[:half], '-1') + skippable(15, b'note' * 9) +
        zstd(raw[half:], '-3') + skippable(7, b'x'), raw)
    # Many small frames.
    if not raw:
        continue
    pieces = [raw[i:i + 7000] for i in range(0, min(len(raw), 70000), 7000)]
    add('zstd', 'ok', name + '-many-frames', b''.join(zstd_piped(p, '-1') for p in pieces),
        b''.join(pieces))

# xz: python's lzma with each check, presets and unusual lc/lp/pb, and the
# xz tool with one thread.
for name, raw in data.items():
    preset = 6 if len(raw) <= 65536 else 1
    add('xz', 'ok', name + '-crc32', lzma.compress(raw, check=lzma.CHECK_CRC32, preset=preset),
        raw)
    if len(raw) <= 400000:
        add('xz', 'ok', name + '-crc64', lzma.compress(raw, check=lzma.CHECK_CRC64, preset=preset),
            raw)
        add('xz', 'ok', name + '-none', lzma.compress(raw, check=lzma.CHECK_NONE, preset=preset),
            raw)
        add('xz', 'ok', name + '-lp1', lzma.compress(
            raw, check=lzma.CHECK_CRC32,
            filters=[{'id': lzma.FILTER_LZMA2, 'preset': preset, 'lc': 0, 'lp': 1, 'pb': 0}]),
            raw)
        add('xz', 'ok', name + '-pb4', lzma.compress(
            raw, check=lzma.CHECK_CRC32,
            filters=[{'id': lzma.FILTER_LZMA2, 'preset': preset, 'lc': 4, 'lp': 0,
                      'pb': 4}]), raw)
    if len(raw) <= 400000 or name == 'runs1m':
        r = subprocess.run(['xz', '-c', '-T1', '--check=crc32', '-6' if len(raw) <= 65536 else '-2'],
                           input=raw,
                           stdout=subprocess.PIPE, check=True)
        add('xz', 'ok', name + '-xztool', r.stdout, raw)
    # Streams of several blocks, as xz --block-size writes them.
    if len(raw) > 1000 and (len(raw) <= 400000 or name == 'runs1m'):
        for check, size in (('crc32', 9000), ('crc64', 100000), ('none', 33333)):
            r = subprocess.run(['xz', '-c', '-T1', '-3', '--check=' + check,
                                '--block-size=%d' % size], input=raw, stdout=subprocess.PIPE,
                               check=True)
            add('xz', 'ok', '%s-blocks-%s' % (name, check), r.stdout, raw)

# ---------------------------------------------------------------------------
# Malformed streams.

raw = data['text300k'][:20000]
good_zlib = zlib.compress(raw, 6)


def zlib_header(cmf, flg):
    flg &= 0xe0
    flg |= 31 - ((cmf << 8) | flg) % 31 if ((cmf << 8) | flg) % 31 else 0
    return bytes([cmf, flg])


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):  # least significant bit first
        for i in range(n):
            self.bits.append((value >> i) & 1)

    def code(self, value, n):  # Huffman code, most significant bit first
        for i in reversed(range(n)):
            self.bits.append((value >> i) & 1)

    def bytes(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(b[i + j] << j for j in range(8)) for i in range(0, len(b), 8))


def fixed_block(symbols):
    """A final fixed-code block; SYMBOLS are (kind, value, extra, nextra)."""
    w = Bits()
    w.put(1, 1)
    w.put(1, 2)
    for kind, value, extra, nextra in symbols:
        if kind == 'lit':
            if value < 144:
                w.code(0x30 + value, 8)
            elif value < 256:
                w.code(0x190 + value - 144, 9)
            elif value < 280:
                w.code(value - 256, 7)
            else:
                w.code(0xc0 + value - 280, 8)
        else:
            w.code(value, 5)
        w.put(extra, nextra)
    return zlib_header(0x78, 0) + w.bytes()


def dynamic_header(cl_lengths, hlit, hdist, body):
    """A dynamic block header with code-length code CL_LENGTHS (symbol ->
    length) and BODY a list of (symbol, extra, nextra) coded with it."""
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
    w = Bits()
    w.put(1, 1)
    w.put(2, 2)
    w.put(hlit - 257, 5)
    w.put(hdist - 1, 5)
    hclen = max(order.index(s) for s in cl_lengths) + 1
    hclen = max(hclen, 4)
    w.put(hclen - 4, 4)
    for s in order[:hclen]:
        w.put(cl_lengths.get(s, 0), 3)
    # canonical codes
    codes, code = {}, 0
    for length in range(1, 8):
        for s in sorted(k for k, v in cl_lengths.items() if v == length):
            codes[s] = (code, length)
            code += 1
        code <<= 1
    for sym, extra, nextra in body:
        if sym is None:  # bits after the tables
            w.put(extra, nextra)
            continue
        c, n = codes[sym]
        w.code(c, n)
        w.put(extra, nextra)
    return zlib_header(0x78, 0) + w.bytes() + bytes(8)


def stored(payload, nlen=None):
    w = Bits()
    w.put(1, 1)
    w.put(0, 2)
    b = w.bytes()
    n = len(payload)
    return zlib_header(0x78, 0) + b + struct.pack('<HH', n, (~n if nlen is None else nlen) & 0xffff) + payload


bad_zlib = {
    'preset-dictionary': zlib_header(0x78, 0x20) + good_zlib[2:],
    'window-8': zlib_header(0x88, 0) + good_zlib[2:],
    'method-7': zlib_header(0x77, 0) + good_zlib[2:],
    'header-check': bytes([0x78, good_zlib[1] ^ 1]) + good_zlib[2:],
    'block-type-3': zlib_header(0x78, 0) + bytes([0x07, 0, 0, 0]),
    'stored-nlen': stored(raw[:100], nlen=1234) + struct.pack('>I', zlib.adler32(raw[:100])),
    'stored-short': stored(raw[:100])[:50],
    'truncated': good_zlib[:len(good_zlib) // 2],
    'wrong-adler': good_zlib[:-4] + struct.pack('>I', zlib.adler32(raw) ^ 1),
    'distance-before-start': fixed_block([('lit', 65, 0, 0), ('lit', 257, 0, 0), ('dist', 1, 0, 0),
                                          ('lit', 256, 0, 0)]),
    'literal-286': fixed_block([('lit', 65, 0, 0), ('lit', 286, 0, 0), ('lit', 256, 0, 0)]),
    'distance-30': fixed_block([('lit', 65, 0, 0), ('lit', 257, 0, 0), ('dist', 30, 0, 0),
                                ('lit', 256, 0, 0)]),
    'hlit-287': dynamic_header({0: 1, 18: 1}, 287, 1, [(18, 127, 7)] * 3),
    'hdist-31': dynamic_header({0: 1, 18: 1}, 257, 31, [(18, 127, 7)] * 3),
    'repeat-without-previous': dynamic_header({0: 1, 16: 1}, 257, 1, [(16, 0, 2)]),
    'repeat-past-end': dynamic_header({0: 1, 18: 1}, 257, 1, [(18, 127, 7), (18, 127, 7)]),
    'no-end-of-block': dynamic_header({0: 1, 18: 1}, 257, 1, [(18, 127, 7), (18, 109, 7)]),
    'oversubscribed': dynamic_header({16: 1, 17: 1, 18: 1}, 257, 1, [(17, 0, 3)]),
}
for name, comp in bad_zlib.items():
    add('zlib', 'fail', 'bad-' + name, comp, raw)
add('zlib', 'fail', 'bad-output-too-small', good_zlib, raw, len(raw) - 1)
add('zlib', 'fail', 'bad-output-too-large', good_zlib, raw, len(raw) + 1)
# The decoder's own stored-block path, and a match right at the start.
add('zlib', 'ok', 'handmade-stored', stored(raw[:100]) + struct.pack('>I', zlib.adler32(raw[:100])),
    raw[:100])
# A valid dynamic block made the same way as the broken ones above: 'A' and
# end-of-block with one-bit codes, one distance code.
add('zlib', 'ok', 'handmade-dynamic',
    dynamic_header({1: 1, 0: 2, 18: 2}, 257, 1,
                   [(18, 54, 7), (1, 0, 0), (18, 127, 7), (18, 41, 7), (1, 0, 0), (1, 0, 0),
                    (None, 0, 1), (None, 1, 1)])[:-8] + struct.pack('>I', zlib.adler32(b'A')),
    b'A')
add('zlib', 'ok', 'handmade-fixed-match',
    fixed_block([('lit', 65, 0, 0), ('lit', 258, 0, 0), ('dist', 0, 0, 0), ('lit', 256, 0, 0)]) +
    struct.pack('>I', zlib.adler32(b'AAAAA')), b'AAAAA')

zraw = data['text300k'][:50000]
good_zstd = zstd(zraw, '-3', '--zstd=wlog=23')
good_zstd_nocheck = zstd(zraw, '-3', '--no-check', '--zstd=wlog=23')
fhd = good_zstd[4]
# Frames that were refused once and are valid: no single segment (a large
# input with a small window), skippable frames, frames back to back, a
# dictionary id field holding 0 (no dictionary named).
add('zstd', 'ok', 'not-single-segment', zstd(data['mixed2m'], '-3', '--zstd=wlog=17'),
    data['mixed2m'])
add('zstd', 'ok', 'skippable-frame',
    b'\x50\x2a\x4d\x18' + struct.pack('<I', 4) + b'abcd' + good_zstd, zraw)
add('zstd', 'ok', 'two-frames', good_zstd_nocheck + good_zstd_nocheck, zraw + zraw)
add('zstd', 'ok', 'dictionary-id-0', good_zstd[:4] + bytes([fhd | 1]) + b'\0' + good_zstd[5:],
    zraw)
add('zstd', 'ok', 'only-skippable', skippable(3, b'abc'), b'')

piped = zstd_piped(zraw, '-3')
assert piped[4] & 0xe0 == 0  # no content size, no single segment
# The first frame of two states one byte more than it holds.
sized = zstd(zraw[:1000], '-3', '--no-check')
assert sized[4] & 0xe0 == 0x60 and sized[4] & 3 == 0  # 2-byte content size, single segment
fcs_wrong = sized[:5] + struct.pack('<H', 1000 - 256 + 1) + sized[7:]
bad_zstd = {
    'dictionary-id': good_zstd[:4] + bytes([fhd | 1]) + b'\x07' + good_zstd[5:],
    'reserved-bit': good_zstd[:4] + bytes([fhd | 8]) + good_zstd[5:],
    'truncated': good_zstd[:len(good_zstd) // 2],
    'trailing-bytes': good_zstd + b'\0',
    'trailing-partial-magic': good_zstd + b'\x28\xb5\x2f',
    'reserved-block-type': good_zstd[:6] + b'\x07\x00\x00',
    'bad-magic': b'\x28\xb5\x2f\xfe' + good_zstd[4:],
    'skippable-truncated': good_zstd + skippable(1, b'abcdef')[:-1],
    'skippable-size-short': skippable(2, b'')[:6],
    'piped-truncated': piped[:-5],
    'frame-states-more': fcs_wrong + zstd(zraw[1000:], '-3'),
    'empty-input': b'',
}
for name, comp in bad_zstd.items():
    add('zstd', 'fail', 'bad-' + name, comp, zraw)
add('zstd', 'fail', 'bad-content-size', good_zstd, zraw, len(zraw) + 1)
# The compression header's size decides: output beyond it, or short of it,
# fails for frames with and without a stated content size.
add('zstd', 'fail', 'bad-piped-output-too-small', piped, zraw, len(zraw) - 1)
add('zstd', 'fail', 'bad-piped-output-too-large', piped, zraw, len(zraw) + 1)
add('zstd', 'fail', 'bad-two-frames-output-too-small', good_zstd_nocheck + piped, zraw + zraw,
    2 * len(zraw) - 1)
add('zstd', 'ok', 'wrong-checksum', good_zstd[:-4] + bytes(b ^ 0x55 for b in good_zstd[-4:]), zraw)
# Corrupted compressed bytes must fail or decode, never crash.
for i in range(8):
    c = bytearray(good_zstd_nocheck)
    pos = rng.randrange(20, len(c) - 1)
    c[pos] ^= 1 << rng.randrange(8)
    add('zstd', 'any', 'flip%d' % i, bytes(c), zraw)


def xz_container(chunks, check=1, crc=None, block_flags=0, props=0x16, records=None):
    """An xz stream around raw LZMA2 data, with room to break each part."""
    raw_out = crc
    header = b'\xfd7zXZ\x00' + bytes([0, check])
    header += struct.pack('<I', zlib.crc32(header[6:8]))
    bh = bytes([block_flags, 0x21, 1, props])
    bh = bytes([0]) + bh  # size byte placeholder
    while (len(bh) + 4) % 4:
        bh += b'\0'
    bh = bytes([(len(bh) + 4) // 4 - 1]) + bh[1:]
    bh += struct.pack('<I', zlib.crc32(bh))
    check_bytes = {0: b'', 1: struct.pack('<I', raw_out or 0), 4: bytes(8), 10: bytes(32)}[check]
    unpadded = len(bh) + len(chunks) + len(check_bytes)
    block = bh + chunks + bytes(-(len(bh) + len(chunks)) % 4) + check_bytes
    return header, block, unpadded


def xz_stream(header, block, recs, check):
    def vli(n):
        b = b''
        while n >= 0x80:
            b += bytes([(n & 0x7f) | 0x80])
            n >>= 7
        return b + bytes([n])
    index = b'\0' + vli(len(recs)) + b''.join(vli(u) + vli(s) for u, s in recs)
    index += bytes(-len(index) % 4)
    index += struct.pack('<I', zlib.crc32(index))
    footer = struct.pack('<I', len(index) // 4 - 1) + bytes([0, check])
    footer = struct.pack('<I', zlib.crc32(footer)) + footer + b'YZ'
    return header + block + index + footer


xraw = data['text300k'][:30000]
lz = lzma.compress(xraw, format=lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_LZMA2, 'preset': 6}])
h, b, unp = xz_container(lz, check=1, crc=zlib.crc32(xraw))
add('xz', 'ok', 'handmade', xz_stream(h, b, [(unp, len(xraw))], 1), xraw)
good_xz = lzma.compress(xraw, check=lzma.CHECK_CRC32)


def first_props_changed(value):
    c = bytearray(lz)
    assert c[0] >= 0xe0
    c[5] = value
    return bytes(c)


h2, b2, unp2 = xz_container(first_props_changed(225), check=1, crc=zlib.crc32(xraw))
h3, b3, unp3 = xz_container(first_props_changed(13), check=1, crc=zlib.crc32(xraw))
h4, b4, unp4 = xz_container(lz, check=10, crc=0)
h5, b5, unp5 = xz_container(lz, check=1, crc=zlib.crc32(xraw) ^ 1)
h6, b6, unp6 = xz_container(lz, check=1, crc=zlib.crc32(xraw), props=41)
two_blocks = subprocess.run(['xz', '-c', '-T1', '--block-size=10000', '--check=crc32'],
                            input=xraw, stdout=subprocess.PIPE, check=True).stdout
add('xz', 'ok', 'three-blocks', two_blocks, xraw)


def lzma2_chunks(stream):
    """Splits a raw LZMA2 stream into its chunks (the end mark dropped)."""
    chunks, p = [], 0
    while stream[p] != 0:
        c = stream[p]
        if c < 0x80:
            n = 3 + ((stream[p + 1] << 8) | stream[p + 2]) + 1
            unpacked = n - 3
        else:
            unpacked = ((c & 0x1f) << 16) + (stream[p + 1] << 8) + stream[p + 2] + 1
            n = 5 + (1 if c >= 0xc0 else 0) + ((stream[p + 3] << 8) | stream[p + 4]) + 1
        chunks.append((stream[p:p + n], unpacked))
        p += n
    return chunks


def xz_blocks(blocks, check=1):
    """An xz stream of several blocks, each (raw LZMA2 data, its output)."""
    header = b''
    body = b''
    recs = []
    for lz2, out_bytes in blocks:
        h, b, unp = xz_container(lz2, check=check, crc=zlib.crc32(out_bytes))
        header = h
        body += b
        recs.append((unp, len(out_bytes)))
    return xz_stream(header, body, recs, check)


def lzma2_raw(raw, preset=6):
    return lzma.compress(raw, format=lzma.FORMAT_RAW,
                         filters=[{'id': lzma.FILTER_LZMA2, 'preset': preset}])


# Two blocks made by hand: fine; with the second block's check broken, or
# the index's records exchanged, it fails.
xa, xb = xraw[:12000], xraw[12000:]
two = [(lzma2_raw(xa), xa), (lzma2_raw(xb), xb)]
add('xz', 'ok', 'handmade-two-blocks', xz_blocks(two), xraw)
hb, bb, ub = xz_container(two[1][0], check=1, crc=zlib.crc32(xb) ^ 1)
ha, ba, ua = xz_container(two[0][0], check=1, crc=zlib.crc32(xa))
bad_second_check = xz_stream(ha, ba + bb, [(ua, len(xa)), (ub, len(xb))], 1)
swapped_records = xz_stream(ha, ba + xz_container(two[1][0], check=1, crc=zlib.crc32(xb))[1],
                            [(ua, len(xb)), (ub, len(xa))], 1)
# One LZMA2 stream cut between its chunks into two blocks: the second
# block starts without a dictionary reset and must fail.
big = data['text300k']
chunks = lzma2_chunks(lzma2_raw(big, 1))
assert len(chunks) >= 2
first = chunks[0][0] + b'\0'
rest = b''.join(c for c, _ in chunks[1:]) + b'\0'
cut = chunks[0][1]
cut_stream = xz_blocks([(first, big[:cut]), (rest, big[cut:])])
bad_xz = {
    'props-225': xz_stream(h2, b2, [(unp2, len(xraw))], 1),
    'lc-plus-lp-5': xz_stream(h3, b3, [(unp3, len(xraw))], 1),
    'sha256': xz_stream(h4, b4, [(unp4, len(xraw))], 10),
    'crc32-mismatch': xz_stream(h5, b5, [(unp5, len(xraw))], 1),
    'dictionary-code-41': xz_stream(h6, b6, [(unp6, len(xraw))], 1),
    'two-records': xz_stream(h, b, [(unp, len(xraw)), (unp, len(xraw))], 1),
    'index-size-disagrees': xz_stream(h, b, [(unp, len(xraw) + 1)], 1),
    'second-block-check': bad_second_check,
    'records-exchanged': swapped_records,
    'block-without-dictionary-reset': cut_stream,
    'one-record-for-two-blocks': xz_stream(ha, ba + bb, [(ua, len(xa))], 1),
    'bad-magic': b'\xfd7zXY' + good_xz[5:],
    'header-crc': good_xz[:8] + bytes([good_xz[8] ^ 1]) + good_xz[9:],
    'footer-magic': good_xz[:-2] + b'ZY',
    'footer-flags': good_xz[:-4] + bytes([0, 4]) + b'YZ',
    'truncated': good_xz[:-13],
    'too-short': good_xz[:12] + good_xz[-11:],
}
for name, comp in bad_xz.items():
    add('xz', 'fail', 'bad-' + name, comp, xraw)
for i in range(8):
    c = bytearray(good_xz)
    pos = rng.randrange(24, len(c) - 40)
    c[pos] ^= 1 << rng.randrange(8)
    add('xz', 'any', 'xzflip%d' % i, bytes(c), xraw)

with open(os.path.join(out, 'MANIFEST'), 'w') as f:
    f.write('\n'.join(manifest) + '\n')

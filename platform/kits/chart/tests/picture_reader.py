#!/usr/bin/env python3
"""Reads the pictures the chart kit writes - uncompressed 24-bit BMP and baseline JFIF - with the
standard library alone, so that tests judge the files by a reader independent of the writer.

Command line (colours are 0xBBGGRR in hexadecimal, as the window system writes them; points are
top-down pixel coordinates; rectangles are left top right bottom, right and bottom exclusive):
  picture_reader.py header FILE
      BMP:  file-size bytes-read data-offset info-size width height planes bits compression
            image-size rows-times-height
      JPEG: precision width height components (the SOF0 frame; anything else is an error)
  picture_reader.py size FILE                      width height
  picture_reader.py pixels FILE X Y [X Y ...]      the colour at each point
  picture_reader.py count FILE COLOUR:TOLERANCE[:LEFT,TOP,RIGHT,BOTTOM] ...
      for each query, how many pixels in the rectangle (the whole picture without one) are
      within TOLERANCE of COLOUR in every channel
  picture_reader.py batch
      reads such commands (without the program name; no blanks in paths), one a line, from
      standard input and prints each one's output line in turn - one start for many files
Errors (a damaged file, an unsupported layout, a point outside the picture) exit non-zero with a
message on stderr.

As a module: load(path) gives a Picture with width, height and rgb(x, y) -> (r, g, b).
"""

import math
import struct
import sys


class Picture:
    """Pixels as rows of (r, g, b) tuples, top row first."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def rgb(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise ValueError('point %d,%d outside the %dx%d picture' % (x, y, self.width, self.height))
        return self.rows[y][x]

    def count(self, colour, tolerance, left=0, top=0, right=None, bottom=None):
        want = ((colour & 0xFF), (colour >> 8) & 0xFF, (colour >> 16) & 0xFF)
        right = self.width if right is None else min(right, self.width)
        bottom = self.height if bottom is None else min(bottom, self.height)
        n = 0
        for y in range(max(top, 0), bottom):
            row = self.rows[y]
            for x in range(max(left, 0), right):
                p = row[x]
                if (abs(p[0] - want[0]) <= tolerance and abs(p[1] - want[1]) <= tolerance
                        and abs(p[2] - want[2]) <= tolerance):
                    n += 1
        return n


def colour_of(rgb):
    r, g, b = rgb
    return (b << 16) | (g << 8) | r


# ---------------------------------------------------------------------------------------------
# BMP


def bmp_header(data):
    magic, file_size, _, offset = struct.unpack_from('<2sIII', data, 0)
    if magic != b'BM':
        raise ValueError('not a BMP file')
    hsize, w, h, planes, bpp, comp, image_size = struct.unpack_from('<IiiHHII', data, 14)
    row = (w * bpp // 8 + 3) // 4 * 4
    return [file_size, len(data), offset, hsize, w, h, planes, bpp, comp, image_size, row * abs(h)]


def read_bmp(data):
    fields = bmp_header(data)
    offset, w, h, bpp, comp = fields[2], fields[4], fields[5], fields[7], fields[8]
    if bpp != 24 or comp != 0:
        raise ValueError('only uncompressed 24-bit BMP is read')
    row = (w * 3 + 3) // 4 * 4
    if offset + row * abs(h) > len(data):
        raise ValueError('BMP pixel data is cut short')
    rows = []
    for y in range(abs(h)):
        # Positive heights store the bottom row first.
        stored = abs(h) - 1 - y if h > 0 else y
        base = offset + stored * row
        rows.append([(data[base + 3 * x + 2], data[base + 3 * x + 1], data[base + 3 * x])
                     for x in range(w)])
    return Picture(w, abs(h), rows)


# ---------------------------------------------------------------------------------------------
# Baseline JPEG (sequential DCT, Huffman coded, 8-bit), as the kit's writer produces it


ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
    20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58,
    59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]

# IDCT basis: COS[x][u] = C(u) * cos((2x + 1) u pi / 16) / 2
COS = [[(math.sqrt(0.5) if u == 0 else 1.0) * math.cos((2 * x + 1) * u * math.pi / 16) / 2
        for u in range(8)] for x in range(8)]


def jpeg_segments(data):
    """Yields (marker, payload) up to and including the start of scan, whose payload is followed
    by the entropy-coded data (returned as the third item of SOS)."""
    if data[:2] != b'\xff\xd8':
        raise ValueError('no SOI')
    if data[-2:] != b'\xff\xd9':
        raise ValueError('no EOI')
    i = 2
    while i < len(data):
        if data[i] != 0xFF:
            raise ValueError('marker expected at %d' % i)
        marker = data[i + 1]
        if marker == 0xFF:  # fill byte
            i += 1
            continue
        length = struct.unpack_from('>H', data, i + 2)[0]
        payload = data[i + 4:i + 2 + length]
        if marker == 0xDA:
            yield marker, payload, i + 2 + length
            return
        yield marker, payload, None
        i += 2 + length
    raise ValueError('no scan')


def jpeg_header(data):
    for marker, payload, _ in jpeg_segments(data):
        if marker == 0xC0:
            return list(struct.unpack_from('>BHHB', payload, 0))
        if marker in (0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF):
            raise ValueError('not a baseline JPEG (SOF%d)' % (marker - 0xC0))
    raise ValueError('scan before SOF0')


class Huffman:
    def __init__(self, counts, symbols):
        # code -> symbol, per code length
        self.lookup = {}
        code, k = 0, 0
        for length in range(1, 17):
            for _ in range(counts[length - 1]):
                self.lookup[(length, code)] = symbols[k]
                code += 1
                k += 1
            code <<= 1


class BitReader:
    def __init__(self, data, pos):
        self.data = data
        self.pos = pos
        self.acc = 0
        self.bits = 0

    def bit(self):
        if self.bits == 0:
            if self.pos >= len(self.data):
                raise ValueError('entropy-coded data cut short')
            byte = self.data[self.pos]
            if byte == 0xFF:
                following = self.data[self.pos + 1]
                if following == 0x00:
                    self.pos += 2
                else:
                    raise ValueError('marker FF%02X inside the scan' % following)
            else:
                self.pos += 1
            self.acc = byte
            self.bits = 8
        self.bits -= 1
        return (self.acc >> self.bits) & 1

    def receive(self, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | self.bit()
        return v

    def decode(self, table):
        code, length = 0, 0
        while length < 16:
            code = (code << 1) | self.bit()
            length += 1
            symbol = table.lookup.get((length, code))
            if symbol is not None:
                return symbol
        raise ValueError('bad Huffman code')

    def restart(self):
        """Skips to the byte after the next RSTn marker."""
        self.bits = 0
        while self.pos + 1 < len(self.data):
            if self.data[self.pos] == 0xFF and 0xD0 <= self.data[self.pos + 1] <= 0xD7:
                self.pos += 2
                return
            self.pos += 1
        raise ValueError('restart marker missing')


def extend(v, n):
    return v - (1 << n) + 1 if n and v < (1 << (n - 1)) else v


def idct(coefficients):
    """8x8 block of dequantised coefficients (natural order) -> 8x8 samples, level shifted."""
    if not any(coefficients[1:]):
        v = coefficients[0] / 8 + 128
        return [[v] * 8 for _ in range(8)]
    rows = []
    for v in range(8):  # across u for each frequency row v
        c = coefficients[8 * v:8 * v + 8]
        rows.append([sum(COS[x][u] * c[u] for u in range(8)) for x in range(8)])
    out = []
    for y in range(8):
        cy = COS[y]
        out.append([sum(cy[v] * rows[v][x] for v in range(8)) + 128 for x in range(8)])
    return out


def read_jpeg(data):
    quant = {}
    huffman = {}
    frame = None
    restart_interval = 0
    scan = None
    for marker, payload, scan_start in jpeg_segments(data):
        if marker == 0xDB:
            i = 0
            while i < len(payload):
                pq, tq = payload[i] >> 4, payload[i] & 15
                if pq:
                    values = struct.unpack_from('>64H', payload, i + 1)
                    i += 129
                else:
                    values = payload[i + 1:i + 65]
                    i += 65
                table = [0] * 64
                for k in range(64):
                    table[ZIGZAG[k]] = values[k]
                quant[tq] = table
        elif marker == 0xC4:
            i = 0
            while i < len(payload):
                tc, th = payload[i] >> 4, payload[i] & 15
                counts = list(payload[i + 1:i + 17])
                total = sum(counts)
                huffman[(tc, th)] = Huffman(counts, list(payload[i + 17:i + 17 + total]))
                i += 17 + total
        elif marker == 0xDD:
            restart_interval = struct.unpack_from('>H', payload, 0)[0]
        elif marker == 0xC0:
            precision, h, w, n = struct.unpack_from('>BHHB', payload, 0)
            if precision != 8:
                raise ValueError('only 8-bit samples are read')
            components = []
            for k in range(n):
                cid, sampling, tq = struct.unpack_from('>BBB', payload, 6 + 3 * k)
                components.append({'id': cid, 'h': sampling >> 4, 'v': sampling & 15, 'tq': tq})
            frame = (w, h, components)
        elif 0xC1 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            raise ValueError('not a baseline JPEG (SOF%d)' % (marker - 0xC0))
        elif marker == 0xDA:
            scan = (payload, scan_start)
    if frame is None or scan is None:
        raise ValueError('no frame or no scan')
    w, h, components = frame
    payload, start = scan
    if payload[0] != len(components):
        raise ValueError('only single interleaved scans are read')
    for k in range(payload[0]):
        cid, tables = payload[1 + 2 * k], payload[2 + 2 * k]
        comp = next(c for c in components if c['id'] == cid)
        comp['dc'], comp['ac'] = huffman[(0, tables >> 4)], huffman[(1, tables & 15)]

    hmax = max(c['h'] for c in components)
    vmax = max(c['v'] for c in components)
    mcus_x = (w + 8 * hmax - 1) // (8 * hmax)
    mcus_y = (h + 8 * vmax - 1) // (8 * vmax)
    for c in components:
        c['width'] = mcus_x * c['h'] * 8
        c['height'] = mcus_y * c['v'] * 8
        c['plane'] = [[0.0] * c['width'] for _ in range(c['height'])]
        c['pred'] = 0

    reader = BitReader(data, start)
    single = len(components) == 1
    if single:  # a lone component is not interleaved: its blocks run in plain raster order
        c = components[0]
        units = [(bx, by) for by in range((h + 7) // 8) for bx in range((w + 7) // 8)]
    else:
        units = [(mx, my) for my in range(mcus_y) for mx in range(mcus_x)]
    for index, (ux, uy) in enumerate(units):
        if restart_interval and index and index % restart_interval == 0:
            reader.restart()
            for c in components:
                c['pred'] = 0
        for c in components:
            blocks = [(ux, uy)] if single else [
                (ux * c['h'] + bx, uy * c['v'] + by) for by in range(c['v']) for bx in range(c['h'])]
            q = quant[c['tq']]
            for bx, by in blocks:
                coefficients = [0] * 64
                t = reader.decode(c['dc'])
                c['pred'] += extend(reader.receive(t), t)
                coefficients[0] = c['pred'] * q[0]
                k = 1
                while k < 64:
                    rs = reader.decode(c['ac'])
                    r, s = rs >> 4, rs & 15
                    if s == 0:
                        if r != 15:
                            break
                        k += 16
                        continue
                    k += r
                    if k > 63:
                        raise ValueError('coefficient index past the block')
                    coefficients[ZIGZAG[k]] = extend(reader.receive(s), s) * q[ZIGZAG[k]]
                    k += 1
                samples = idct(coefficients)
                plane = c['plane']
                for y in range(8):
                    plane[by * 8 + y][bx * 8:bx * 8 + 8] = samples[y]

    def clamp(v):
        return 0 if v < 0 else 255 if v > 255 else int(v + 0.5)

    rows = []
    for y in range(h):
        if len(components) == 1:
            plane = components[0]['plane'][y]
            rows.append([(clamp(plane[x]),) * 3 for x in range(w)])
            continue
        # Each component is stretched to the full size by repeating its samples.
        lines = [c['plane'][y * c['v'] // vmax] for c in components]
        steps = [(c['h'], hmax) for c in components]
        row = []
        for x in range(w):
            yy, cb, cr = (lines[k][x * steps[k][0] // steps[k][1]] for k in range(3))
            cb -= 128
            cr -= 128
            row.append((clamp(yy + 1.402 * cr), clamp(yy - 0.344136 * cb - 0.714136 * cr),
                        clamp(yy + 1.772 * cb)))
        rows.append(row)
    return Picture(w, h, rows)


# ---------------------------------------------------------------------------------------------


def load(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] == b'BM':
        return read_bmp(data)
    if data[:2] == b'\xff\xd8':
        return read_jpeg(data)
    raise ValueError('%s is neither BMP nor JPEG' % path)


def header(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] == b'\xff\xd8':
        return jpeg_header(data)
    return bmp_header(data)


def main(argv):
    if len(argv) == 2 and argv[1] == 'batch':
        for line in sys.stdin:
            if line.strip():
                main([argv[0]] + line.split())
        return
    if len(argv) < 3:
        raise ValueError('usage: picture_reader.py header|size|pixels|count FILE ... | batch')
    command, path, rest = argv[1], argv[2], argv[3:]
    if command == 'header':
        print(' '.join(str(v) for v in header(path)))
        return
    picture = load(path)
    if command == 'size':
        print(picture.width, picture.height)
    elif command == 'pixels':
        if len(rest) % 2:
            raise ValueError('pixels takes X Y pairs')
        print(' '.join('%06x' % colour_of(picture.rgb(int(rest[i]), int(rest[i + 1])))
                       for i in range(0, len(rest), 2)))
    elif command == 'count':
        counts = []
        for query in rest:
            parts = query.split(':')
            if len(parts) not in (2, 3):
                raise ValueError('count takes COLOUR:TOLERANCE[:LEFT,TOP,RIGHT,BOTTOM] queries')
            box = [int(v) for v in parts[2].split(',')] if len(parts) == 3 else []
            if len(box) not in (0, 4):
                raise ValueError('a rectangle is LEFT,TOP,RIGHT,BOTTOM')
            counts.append(picture.count(int(parts[0], 16), int(parts[1]), *box))
        print(' '.join(str(n) for n in counts))
    else:
        raise ValueError('unknown command %s' % command)


if __name__ == '__main__':
    try:
        main(sys.argv)
    except (ValueError, OSError, struct.error, IndexError, KeyError, StopIteration) as error:
        sys.stderr.write('picture_reader: %s\n' % error)
        sys.exit(1)

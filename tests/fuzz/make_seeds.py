#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/<target>/); each input's layout is
described at the top of its target's source."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def units(text):
    """Little-endian 16-bit units of a str (code points above 0xFFFF as surrogate pairs)."""
    return text.encode('utf-16-le', 'surrogatepass')


def raw_units(values):
    return b''.join(struct.pack('<H', v) for v in values)


def write(target, name, data):
    d = os.path.join(HERE, 'corpus', target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


def charmap():
    def seed(name, text, file, missing=False):
        head = (0x80 if missing else 0) | len(text)
        write('charmap', name, bytes([head]) + raw_units(text) + file)
    seed('one-entry', [0x4E2D, ord('x'), 0x4E2D], b'{ 4E2D , 41 }')
    seed('high-code', [ord('a'), 0xFF0C, ord('b')], b'{FF0C,2C}')
    seed('first-wins', [0xFF0C], b'{FF0C,2C}\n{FF0C,2D}\n')
    seed('prefix-case', [0x4E2D, 0x4E2E], b'{0x4E2D,0x41}{4e2e,42}')
    seed('no-comma', [0x4E2D], b'junk {4E2D')
    seed('no-brace', [0x4E2D], b'{4E2D,41')
    seed('zero-and-nul', [0, 0x41], b'{41,0}{4\x001,42}{,}{}')
    seed('missing-file', [0x4E2D], b'{4E2D,41}', missing=True)
    many = b''.join(b'{%X,%X}\n' % (0x100 + i, 0x21 + i % 90) for i in range(130))
    seed('130-entries', [0x100, 0x17F, 0x181], many)


def text():
    def seed(name, mode, body, customize=False, use_map=False, setting=160, repeat=1,
             length_sel=0, gsm=True, compress=False):
        flags = mode | (8 if customize else 0) | (16 if use_map else 0) | (length_sel << 5)
        head = bytes([flags]) + struct.pack('<h', setting) + bytes([repeat - 1])
        head += bytes([(1 if gsm else 0) | (2 if compress else 0)])
        data = body if isinstance(body, bytes) else units(body)
        write('text', name, head + data)
    seed('gsm-160', 0, 'a' * 160)
    seed('gsm-161', 0, 'a' * 161)
    seed('ext-160-septets', 0, 'a' * 80 + '{' * 40)
    seed('ext-161-septets', 1, 'a' * 81 + '{' * 40)
    seed('customize-156', 0, 'a' * 154 + '[', customize=True)
    seed('ucs2-71', 2, '\u4e2d' + 'a' * 70, compress=True)
    seed('ucs2-134', 0, '\u4e2d' * 134, gsm=False)
    seed('operator-103', 3, 'a' * 103)
    seed('operator-ext', 6, '{' * 65)
    seed('operator-ucs2', 3, '\u4e2d' * 50)
    seed('page-200', 4, 'a' * 200)
    seed('page-1600', 4, 'a' * 160, repeat=10)
    seed('page-8bit', 4, '\u00e9' + 'a' * 150)
    seed('page-limit-300', 5, '\u4e2d' * 200, setting=300)
    seed('page-limit-6', 4, 'abcdefghij' * 3, setting=6)
    seed('page-negative', 5, 'x' * 170, setting=-5)
    seed('single-ucs2', 7, '\u4e2d' * 75)
    seed('single-gsm', 7, 'b' * 170, customize=True)
    seed('mapped', 0, '\u4e2d\uff0cA\u20ac{', use_map=True)
    seed('surrogates', 0, raw_units([0xD800, 0x41, 0xDC00, 0xFFFF, 0xD83D, 0xDE00]))
    seed('zero-inside', 0, raw_units([0x41, 0x42, 0, 0x43]), length_sel=0)
    seed('recipients', 0, '+4912,;;0171 2;x,', length_sel=3)
    seed('too-many-parts', 0, '\u4e2d' * 300, repeat=64)
    seed('long-gsm', 1, 'abc{' * 250, repeat=40)


TARGETS = {'charmap': charmap, 'text': text}

if __name__ == '__main__':
    for name in sys.argv[1:] or TARGETS:
        TARGETS[name]()

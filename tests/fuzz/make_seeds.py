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


def read_record(status=0, en_type=0, year=2000, date=(1, 5, 9, 3, 7), mr=0, total=0, pack=0,
                number=b'+123', content='Hi', priority=2, msg_class=4, fill=None):
    """An SMReadRecord of 740 bytes; fill replaces the text fields' bytes (no terminators)."""
    r = bytearray(740)
    struct.pack_into('<H5B', r, 4, year, *date)
    struct.pack_into('<ii3B', r, 12, en_type, status, mr, total, pack)
    r[23:23 + 33] = (fill * 33 if fill else number.ljust(33, b'\0'))[:33]
    text = (fill * 322) if fill else units(content).ljust(322, b'\0')
    r[78:78 + 322] = text[:322]
    struct.pack_into('<ii', r, 728, priority, msg_class)
    return bytes(r)


def sms_param(status=3, en_type=0, year=2001, date=(2, 3, 4, 5, 6), mr=9, total=3, pack=2,
              number=b'+4912', content='part', priority=3, fill=None):
    """An SMS_PARAM of 408 bytes."""
    p = bytearray(408)
    struct.pack_into('<Ii', p, 0, len(content), status)
    p[8:8 + 33] = (fill * 33 if fill else number.ljust(33, b'\0'))[:33]
    struct.pack_into('<3BH5B', p, 41, mr, total, pack, year, *date)
    text = (fill * 322) if fill else units(content).ljust(322, b'\0')
    p[52:52 + 322] = text[:322]
    struct.pack_into('<ii', p, 396, priority, en_type)
    return bytes(p)


def records():
    def seed(name, kind, mode, record, part, log_id=3, no_id=False, before=(7,) * 10):
        head = struct.pack('<bBiB', kind, mode, log_id, 1 if no_id else 0)
        head += struct.pack('<10i', *before)
        write('records', name, head + record + part)
    seed('inbox-local', 2, 1, read_record(mr=7, total=2, pack=1, msg_class=0), sms_param())
    seed('sim-unread', 0, 0, read_record(), sms_param(status=0))
    seed('me-sent', 1, 2, read_record(status=3), sms_param(status=2, en_type=1, priority=9))
    seed('status-5', 2, 0xFF, read_record(status=5, msg_class=9), sms_param(status=7))
    seed('report-empty', 2, 1, read_record(en_type=1, content=''), sms_param(en_type=1, content=''))
    seed('report-sim', 0, 1, read_record(en_type=1), sms_param(en_type=1))
    seed('voice-mail', 2, 1, read_record(en_type=3, priority=7), sms_param(en_type=3))
    seed('broadcast', 2, 0, read_record(en_type=4, status=7), sms_param(en_type=4))
    seed('no-terminators', 2, 1, read_record(fill=b'\xff', year=65535, date=(255,) * 5,
                                             mr=255, total=255, pack=255, priority=-1,
                                             msg_class=-1),
         sms_param(fill=b'\xd8', year=65535, date=(255,) * 5, priority=-1), no_id=True)
    seed('odd-kind', -5, 7, read_record(en_type=-1, status=-1), sms_param(en_type=99),
         log_id=-2147483648)
    seed('short', 2, 1, b'\x01\x02', b'')


def events():
    def cbs(reference, number, total, page, text, count=None):
        body = units(text)
        n = len(body) // 2 if count is None else count
        return struct.pack('<IiBB', reference, number, total, page) + bytes([n]) + body

    def seed(name, mode, *evs):
        write('events', name, bytes([mode]) + b''.join(evs))
    REPORT, REPORT2, NEW, CBS, FULL, MO, NET, ANY = range(8)
    QUENLO, NULL, STORED = 8, 16, 32
    seed('report', 1, bytes([REPORT]) + read_record(en_type=1, content='delivered'))
    seed('report-quenlo', 1, bytes([REPORT2 | QUENLO]) + read_record(en_type=1, content=''))
    seed('new-local', 1, bytes([NEW | STORED]) + struct.pack('<ii', 1, 0) + read_record())
    seed('new-device', 0, bytes([NEW | STORED]) + struct.pack('<ii', 0, 3) + read_record(status=1))
    seed('new-missing', 1, bytes([NEW]) + struct.pack('<ii', 7, -1))
    seed('broadcast', 1, bytes([CBS]) + cbs(0x41, -5, 3, 2, 'page two'))
    seed('broadcast-long', 1, bytes([CBS]) + cbs(0, 12, 1, 1, 'x' * 200))
    seed('concatenated', 1,
         bytes([REPORT]) + read_record(mr=9, total=2, pack=2, content='world', msg_class=1),
         bytes([REPORT]) + read_record(mr=9, total=2, pack=1, content='hello ', msg_class=1))
    seed('odd-parts', 1,
         bytes([REPORT]) + read_record(mr=3, total=2, pack=0, content='a'),
         bytes([REPORT]) + read_record(mr=3, total=2, pack=5, content='b'),
         bytes([REPORT]) + read_record(mr=3, total=0, pack=1, content='c'),
         bytes([REPORT]) + read_record(mr=3, total=255, pack=255, fill=b'\xff'))
    seed('null-data', 1, bytes([REPORT | NULL]), bytes([NEW | NULL]), bytes([CBS | NULL]),
         bytes([FULL | NULL]), bytes([MO | NULL]), bytes([NET | NULL]))
    seed('integers', 3, bytes([FULL]) + struct.pack('<i', 2), bytes([MO]) + struct.pack('<i', 7),
         bytes([NET | QUENLO]) + struct.pack('<i', 2))
    seed('unknown-ids', 2, bytes([ANY]) + struct.pack('<I', 20405) + bytes(16),
         bytes([ANY | QUENLO]) + struct.pack('<I', 20410) + bytes(16))


def localstore():
    NULL = b'\x00'

    def text(b):
        b = b if isinstance(b, bytes) else b.encode('utf-8')
        return b'\x01' + bytes([len(b)]) + b

    def integer(v):
        return b'\x02' + struct.pack('<q', v)

    def real(v):
        return b'\x03' + struct.pack('<d', v)

    def blob(b):
        return b'\x04' + bytes([len(b)]) + b

    def text16(values):
        return b'\x05' + bytes([len(values)]) + raw_units(values)

    def digits(n, seed=0):
        return b'\x06' + bytes([n, seed])

    def shape(order=None, types=None, lower=()):
        perm = bytes(range(12)) if order is None else bytes(order)
        kinds = types or [0] * 12
        return perm + bytes((kinds[k] << 1) | (1 if k in lower else 0) for k in range(12))

    def row(id_cell, *cells):
        return id_cell + b''.join(cells)

    def plain(number, content, time, unread=1, position=1, result=0, kind=0, ref=0, total=0,
              pack=0, initial=1, priority=4):
        return [text(number), text(content), text(time)] + [text(str(v)) for v in (
            unread, position, result, kind, ref, total, pack, initial, priority)]

    def seed(name, columns, id_kind, cleanup, actions, rows, shape_bytes=None, days=None,
             garbage=None):
        head = bytes([columns | (id_kind << 4) | (64 if garbage is not None else 0), cleanup,
                      actions])
        if days is not None:
            head += struct.pack('<i', days)
        if garbage is not None:
            write('localstore', name, head + garbage)
            return
        write('localstore', name, head + (shape_bytes or shape()) + b''.join(rows))

    seed('three-rows', 12, 0, 0, 0x1F, [
        row(NULL, *plain('+4912', 'hello', '20240101120000')),
        row(NULL, *plain('+4913', 'sent', '20240102120000', unread=0, position=0, initial=0)),
        row(NULL, *plain('+4914', 'draft', '20240103120000', unread=0, position=2, initial=2))])
    seed('older-build', 9, 0, 0, 0x07, [
        row(NULL, *plain('+1', 'old', '20100101000000')[:9]),
        row(NULL, *plain('+2', 'older', '20090101000000')[:9])])
    seed('shuffled-integers', 12, 1, 0, 0x0F, [
        row(integer(7), text('abc'), text(' 12x'), text('99999999999999'), text('-5'),
            integer(2 ** 40), real(1e300), text(''), NULL, text('+'), integer(-1), text('4'),
            text('-2147483649')),
        row(integer(9), *plain('+5', 'x', '2024', unread=7))],
        shape_bytes=shape(order=[5, 3, 11, 0, 7, 2, 9, 1, 4, 10, 6, 8],
                          types=[1, 0, 2, 3, 4, 1, 0, 1, 2, 0, 4, 3], lower=(1, 4, 7)))
    seed('broadcast-cleanup', 12, 0, 3, 0x1F, [
        row(NULL, *plain('0', 'old page', '20000101000000', position=10, initial=10, kind=4)),
        row(NULL, *plain('0', 'short time', '2020010112000', position=10, initial=10, kind=4)),
        row(NULL, *plain('0', 'bad date', '19991399000000', position=10, initial=10, kind=4)),
        row(NULL, *plain('0', 'moved', '20000101000000', position=10, initial=1, kind=4))])
    seed('huge-cleanup', 12, 0, 2, 0x03, [
        row(NULL, *plain('0', 'page', '19000101000000', position=10, initial=10))], days=2147483647)
    seed('negative-cleanup', 12, 0, 2, 0x03, [
        row(NULL, *plain('0', 'page', '19000101000000', position=10, initial=10))], days=-3)
    seed('odd-ids', 12, 2, 0, 0x1F, [
        row(integer(5), *plain('+1', 'five', '20240101000000')),
        row(integer(5), *plain('+1', 'five again', '20240101000000')),
        row(NULL, *plain('+1', 'null id', '20240101000000')),
        row(integer(2 ** 32 + 5), *plain('+1', 'wraps to five', '20240101000000')),
        row(integer(2 ** 40 + 3), *plain('+1', 'huge', '20240101000000')),
        row(integer(-1), *plain('+1', 'minus one', '20240101000000')),
        row(integer(0), *plain('+1', 'zero', '20240101000000')),
        row(text('abc'), *plain('+1', 'text id', '20240101000000'))])
    seed('no-id-column', 12, 3, 0, 0x1F, [row(b'', *plain('+1', 'no id', '20240101000000'))])
    seed('no-columns', 0, 0, 0, 0x1F, [row(NULL), row(NULL)])
    seed('garbage-header', 0, 0, 0, 0x1F, [], garbage=b'SQLite format 3\x00' + bytes(range(200)))
    seed('garbage-text', 0, 0, 0, 0x1F, [], garbage=b'not a database at all\n' * 40)
    seed('parts-to-join', 12, 0, 0, 0x10, [
        row(NULL, *plain('+4912', 'first ', '20240101120000', ref=7, total=3, pack=1)),
        row(NULL, *plain('+4912', 'second ', '20240101120001', ref=7, total=3, pack=2)),
        row(NULL, *plain('+4912', 'third', '20240101120002', ref=7, total=3, pack=3)),
        row(NULL, *plain('+4912', 'other', '20240101120002', ref=8, total=2, pack=2)),
        row(NULL, *plain('+4912', 'odd', '20240101120002', ref=8, total=2, pack=0))])
    seed('odd-texts', 12, 0, 0, 0x1F, [
        row(NULL, blob(b'\xff\xfe\x00\x01'), text16([0xD800, 0x41, 0xDC00, 0xFFFF]),
            text(b'\xed\xa0\x80\xc3'), digits(13, 1), digits(23, 9), blob(b'1\x002'),
            text(b'\x00'), text16([0x31, 0xD83D]), real(float('nan')), real(-0.0), text('1e3'),
            text(' \t7'))])


TARGETS = {'charmap': charmap, 'text': text, 'records': records, 'events': events,
           'localstore': localstore}

if __name__ == '__main__':
    for name in sys.argv[1:] or TARGETS:
        TARGETS[name]()

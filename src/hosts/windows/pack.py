#!/usr/bin/env python3
"""pack.py IMAGE.exe OUT.cpp — tuscabi.exe's program, compressed for src/hosts/windows/unpack.cpp.

IMAGE.exe is the linked program. Its sections are laid out as they lie in memory (the image from its
first section to its end, with the zeros of uninitialised data), the call instructions' targets are
made absolute (calls to one function then repeat the same four bytes), and the whole is compressed:
LZ77 with an adaptive binary range coder, every decision with a probability learned from what came
before. OUT.cpp holds the compressed stream and the image's layout (where its entry, imports,
relocations, unwind table and sections are), `packed` and `packedStream` of unpack.hpp.

The format, as unpack.cpp decodes it. Probabilities are 12-bit (of 4096), moved by 1/32 of the
distance after each bit; the range coder keeps 32 bits and takes a byte when its range drops below 2^24.
A token is a literal or a match, told by a bit in the context of the two tokens before it. A literal's
eight bits, high first, each in the context of the bits so far and of the byte before's top three bits.
A match after a literal first says whether it repeats the last distance; a new distance d is coded as
the number d + 1, and every match's length (at least 2) as a number. A number n >= 2 is Elias-gamma
coded with adaptive bits: for its bit-length k, k - 2 'more' bits of 1 and a 0 (each in its own
context by position), then its bits below the top, high first (each in its own context by position).
"""
import math
import struct
import sys

PROB_BITS = 12
MOVE = 5
TOP = 1 << 24
MIN_MATCH = 2

# Probability contexts, by offset in one array of 16-bit values (unpack.cpp mirrors these).
KIND = 0            # 4: by the kinds of the two tokens before
REPEAT = 4          # 4: the same
LC = 3
LITERAL = 8         # 8 x 256: by the byte before's top three bits, and the bits so far
DISTANCE = LITERAL + (1 << LC) * 256   # 64: a number's contexts, 'more' bits at 2i, bits at 2i + 1
LENGTH = DISTANCE + 64         # 64
CONTEXTS = LENGTH + 64


class encoder:
    def __init__(self):
        self.low = 0
        self.range = 0xFFFFFFFF
        self.cache = 0
        self.cache_size = 1
        self.out = bytearray()
        self.p = [1 << (PROB_BITS - 1)] * CONTEXTS

    def shift_low(self):
        if self.low < 0xFF000000 or self.low >= 1 << 32:
            carry = self.low >> 32
            temp = self.cache
            while True:
                self.out.append((temp + carry) & 0xFF)
                temp = 0xFF
                self.cache_size -= 1
                if self.cache_size == 0:
                    break
            self.cache = (self.low >> 24) & 0xFF
        self.cache_size += 1
        self.low = (self.low & 0x00FFFFFF) << 8

    def bit(self, ctx, b):
        p = self.p[ctx]
        bound = (self.range >> PROB_BITS) * p
        if b:
            self.low += bound
            self.range -= bound
            self.p[ctx] = p - (p >> MOVE)
        else:
            self.range = bound
            self.p[ctx] = p + (((1 << PROB_BITS) - p) >> MOVE)
        while self.range < TOP:
            self.range = (self.range << 8) & 0xFFFFFFFF
            self.shift_low()

    def number(self, base, n):
        k = n.bit_length()
        for i in range(k - 2):
            self.bit(base + 2 * i, 1)
        self.bit(base + 2 * (k - 2), 0)
        for i in range(k - 2, -1, -1):
            self.bit(base + 2 * i + 1, (n >> i) & 1)

    def finish(self):
        for _ in range(5):
            self.shift_low()
        return bytes(self.out)


def find_matches(data):
    """For each position, the earlier matches worth taking: each the longest within its distance, the
    nearest first, found through chains of positions sharing their next three bytes (a bounded number
    of them)."""
    n = len(data)
    heads = {}
    prev = [-1] * n
    found = [()] * n
    depth = 128
    for i in range(n - 2):
        key = data[i:i + 3]
        j = heads.get(key, -1)
        prev[i] = j
        heads[key] = i
        longest = 0
        pairs = []
        tries = depth
        limit = min(n - i, 273)
        while j >= 0 and tries > 0:
            if longest == 0 or data[j + longest:j + longest + 1] == data[i + longest:i + longest + 1]:
                k = 0
                while k < limit and data[j + k] == data[i + k]:
                    k += 1
                if k > longest:
                    longest = k
                    pairs.append((k, i - j))
                    if k >= limit:
                        break
            j = prev[j]
            tries -= 1
        found[i] = tuple(pairs)
    return found


def match_length(data, i, distance):
    k = 0
    n = len(data)
    while i + k < n and data[i + k - distance] == data[i + k]:
        k += 1
    return k


def parse(data, found, price_literal, price_match):
    """The cheapest way through data by a price of each literal and match (a shortest path)."""
    n = len(data)
    cost = [0.0] * (n + 1)
    step = [None] * (n + 1)
    for i in range(n - 1, -1, -1):
        best = price_literal + cost[i + 1]
        choice = None
        for length, distance in found[i] if i < n - 2 else ():
            # Shorter lengths at the same distance too, where the remainder parses better.
            for l in range(length, max(MIN_MATCH, length - 8) - 1, -1):
                c = price_match(l, distance) + cost[i + l]
                if c < best:
                    best, choice = c, (l, distance)
        cost[i] = best
        step[i] = choice
    return step


def compress(data):
    found = find_matches(data)
    # Prices in bits, from a first encoding: a literal's average, a number's by its bit-length.
    price = {'literal': 6.5, DISTANCE: {k: 1.6 * k for k in range(1, 40)},
             LENGTH: {k: 1.2 * k for k in range(1, 40)}}

    def price_match(length, distance):
        return 1.5 + price[DISTANCE][(distance + 1).bit_length()] + price[LENGTH][length.bit_length()]

    for _ in range(3):
        steps = parse(data, found, price['literal'], price_match)
        e, price = encode(data, steps)
    return e


def encode(data, steps):
    e = encoder()
    history = 0          # the kinds of the last two tokens, one bit each: 1 for a match
    last = 0             # the last match's distance
    previous = 0         # the byte before
    i = 0
    n = len(data)
    literal_bits = literals = 0
    number_bits = {DISTANCE: {}, LENGTH: {}}

    def spent(before):
        return len(e.out) * 8 + (32 - math.log2(e.range)) - before

    while i < n:
        choice = steps[i]
        repeat = match_length(data, i, last) if last and i >= last and (history & 1) == 0 else 0
        if repeat >= MIN_MATCH and (choice is None or repeat + 1 >= choice[0]):
            choice = (repeat, last)
        if choice:
            length, distance = choice
            e.bit(KIND + history, 1)
            if (history & 1) == 0:
                e.bit(REPEAT + history, 1 if distance == last else 0)
            if distance != last or (history & 1):
                at = spent(0)
                e.number(DISTANCE, distance + 1)
                number_bits[DISTANCE].setdefault((distance + 1).bit_length(), []).append(spent(at))
            at = spent(0)
            e.number(LENGTH, length)
            number_bits[LENGTH].setdefault(length.bit_length(), []).append(spent(at))
            last = distance
            i += length
            previous = data[i - 1]
            history = ((history << 1) | 1) & 3
        else:
            at = spent(0)
            e.bit(KIND + history, 0)
            ctx = LITERAL + (previous >> (8 - LC)) * 256
            node = 1
            b = data[i]
            for k in range(7, -1, -1):
                bit = (b >> k) & 1
                e.bit(ctx + node, bit)
                node = node * 2 + bit
            literal_bits += spent(at)
            literals += 1
            previous = b
            i += 1
            history = (history << 1) & 3
    stats = {'literal': literal_bits / max(1, literals)}
    for group, bits in number_bits.items():
        stats[group] = {k: (sum(bits[k]) / len(bits[k]) if k in bits else 2.0 * k + 2) for k in range(1, 40)}
    return e.finish(), stats


def expand(stream, size):
    """The stream decoded as unpack.cpp decodes it: the check that the packing can be undone."""
    p = [1 << (PROB_BITS - 1)] * CONTEXTS
    state = {'code': int.from_bytes(stream[:5], 'big'), 'range': 0xFFFFFFFF, 'at': 5}

    def bit(ctx):
        q = p[ctx]
        bound = (state['range'] >> PROB_BITS) * q
        if state['code'] < bound:
            state['range'] = bound
            p[ctx] = q + (((1 << PROB_BITS) - q) >> MOVE)
            b = 0
        else:
            state['code'] -= bound
            state['range'] -= bound
            p[ctx] = q - (q >> MOVE)
            b = 1
        if state['range'] < TOP:
            state['range'] = (state['range'] << 8) & 0xFFFFFFFF
            byte = stream[state['at']] if state['at'] < len(stream) else 0
            state['code'] = ((state['code'] << 8) | byte) & 0xFFFFFFFF
            state['at'] += 1
        return b

    def number(base):
        i = 0
        while bit(base + 2 * i):
            i += 1
        n = 1
        for k in range(i, -1, -1):
            n = (n << 1) | bit(base + 2 * k + 1)
        return n

    out = bytearray()
    history = last = 0
    while len(out) < size:
        if bit(KIND + history):
            if (history & 1) or not bit(REPEAT + history):
                last = number(DISTANCE) - 1
            for _ in range(number(LENGTH)):
                out.append(out[-last])
            history = ((history << 1) | 1) & 3
        else:
            ctx = LITERAL + ((out[-1] if out else 0) >> (8 - LC)) * 256
            node = 1
            while node < 256:
                node = node * 2 + bit(ctx + node)
            out.append(node & 0xFF)
            history = (history << 1) & 3
    return bytes(out)


def absolute_calls(code, start, end, origin):
    """Each call's 32-bit displacement in code[start:end] made absolute: the RVA of the call's end added,
    code[0] being at RVA origin."""
    out = bytearray(code)
    i = start
    while i + 5 <= end:
        if out[i] == 0xE8:
            rel = struct.unpack_from('<i', out, i + 1)[0]
            struct.pack_into('<I', out, i + 1, (rel + origin + i + 5) & 0xFFFFFFFF)
            i += 5
        else:
            i += 1
    return bytes(out)


def main():
    image_path, out_path = sys.argv[1:3]
    pe = open(image_path, 'rb').read()
    at = struct.unpack_from('<I', pe, 0x3C)[0]
    assert pe[at:at + 4] == b'PE\0\0'
    sections, optional_size = struct.unpack_from('<HxxxxxxxxxxxxH', pe, at + 6)
    opt = at + 24
    assert struct.unpack_from('<H', pe, opt)[0] == 0x20B, 'a 64-bit image'
    entry = struct.unpack_from('<I', pe, opt + 16)[0]
    base = struct.unpack_from('<Q', pe, opt + 24)[0]
    size_of_image = struct.unpack_from('<I', pe, opt + 56)[0]
    directories = [struct.unpack_from('<II', pe, opt + 112 + 8 * k) for k in range(16)]
    assert directories[9][1] == 0, 'no thread-local storage: nothing would run its callbacks'
    layout = []
    for k in range(sections):
        h = opt + optional_size + 40 * k
        name = pe[h:h + 8].rstrip(b'\0').decode()
        vsize, va, raw_size, raw_at = struct.unpack_from('<IIII', pe, h + 8)
        flags = struct.unpack_from('<I', pe, h + 36)[0]
        layout.append((name, va, vsize, raw_size, raw_at, flags))
    first = min(va for name, va, *rest in layout)
    image = bytearray(size_of_image - first)
    text = (first, first)
    for name, va, vsize, raw_size, raw_at, flags in layout:
        n = min(vsize, raw_size)
        image[va - first:va - first + n] = pe[raw_at:raw_at + n]
        if name == '.text':
            text = (va, va + vsize)
    # No trailing zeros in the stream: the unpacker's memory starts zeroed.
    used = len(image.rstrip(b'\0'))
    filtered = absolute_calls(bytes(image[:used]), text[0] - first, min(text[1] - first, used), first)
    packed = compress(filtered)
    if expand(packed, used) != filtered:
        sys.exit(f'pack.py: {image_path} does not come back from its packing')

    # Page protections, section by section: code runs, data is written, the rest is only read.
    def protection(flags):
        if flags & 0x20000000:
            return 0x20   # PAGE_EXECUTE_READ
        if flags & 0x80000000:
            return 0x04   # PAGE_READWRITE
        return 0x02       # PAGE_READONLY
    pages = [(va, (vsize + 0xFFF) & ~0xFFF, protection(flags))
             for name, va, vsize, raw_size, raw_at, flags in layout if vsize]
    assert len(pages) <= 8
    pages += [(0, 0, 0)] * (8 - len(pages))
    imports, unwind, relocations = directories[1], directories[3], directories[5]
    with open(out_path, 'w') as s:
        s.write(f'// {image_path.split("/")[-1]}, packed by pack.py: {used} bytes in {len(packed)}.\n')
        s.write('#include "unpack.hpp"\n\n')
        s.write('extern const packedImage packed = {\n')
        s.write(f'    {base:#x}, {first:#x}, {len(image)}, {used}, {len(packed)}, {entry:#x},\n')
        s.write(f'    {{{text[0]:#x}, {text[1] - text[0]}}}, {{{imports[0]:#x}, {imports[1]}}}, ')
        s.write(f'{{{unwind[0]:#x}, {unwind[1]}}}, {{{relocations[0]:#x}, {relocations[1]}}},\n')
        s.write('    {' + ', '.join(f'{{{va:#x}, {size:#x}, {protect:#x}}}' for va, size, protect in pages) + '}};\n\n')
        s.write(f'extern const std::uint8_t packedStream[{len(packed)}] = {{\n')
        for k in range(0, len(packed), 24):
            s.write('    ' + ' '.join(f'{b:#04x},' for b in packed[k:k + 24]) + '\n')
        s.write('};\n')


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Generates infra/util/CollationTables.cpp from the ICU collation data (the
CLDR root collation and the locales' tailorings) of the system's libicu-dev.

Python cannot read the ICU data, so the script compiles dump_collation.cpp
beside it with g++ against ICU and runs it for the locales of the locale table
in infra/util/Collation.cpp. Locales whose tailoring rules agree share one
collation; collation 0 is the root.

The elements of a code point are the non-ignorable 32-bit values ICU's
element iterator gives for it alone; those of a contraction the values it
gives for the whole sequence. A prefix mapping (a character weighed by what
precedes it, as the middle dot after l) becomes a contraction of the prefix
and the character.

Layout:
  elementData      byte stream. From offset 0 the root: for each of the 8704
                   blocks of 128 code points a varint byte length and the
                   block's stream. At a tailored collation's offset: a varint
                   block count, then per block its varint number, a varint
                   byte length and its stream, blocks ascending.
  block stream     per code point, in order, one of
                     0x00-0x3F  n + 1 code points with their base elements:
                                for the root the unassigned-code-point
                                elements (unassigned_elements below), for a
                                tailoring the root's elements
                     0x40-0x7F  n + 1 code points predicted: the previous
                                list plus the last step, element by element
                     0x80-0xFF  a list of n & 0x7F elements, each a zigzag
                                varint of its difference to the element at the
                                same index of the previous list (0 past its
                                end), both with their 16-bit halves swapped
                   The previous list and the step start empty in each block;
                   a list of another length than the previous resets the step
                   to zero, base code points touch neither.
  contractionData  at a collation's offset, for the root: a varint count and
                   the contractions; for a tailoring: a varint count of root
                   contractions it drops and their code points, then a varint
                   count of the contractions it adds or changes. Contractions
                   go in code point order; each is a varint code point count,
                   its first code point as the zigzag varint difference to the
                   previous contraction's first, the other code points as
                   varints, a varint element count and the elements as in a
                   list of a block stream, against the previous contraction's.
  collations       per collation the offsets into elementData and contractionData
  localeCollations per locale of the locale table, its collation
Both byte streams are committed as base64 text (no padding) with their sizes.

Usage: generate_collation_tables.py [--out DIR] [--cxx g++]
"""

import argparse
import base64
import os
import re
import subprocess
import sys
import tempfile

SCRIPT = "infra/util/gen/generate_collation_tables.py"
BLOCK = 128
BLOCKS = 0x110000 // BLOCK
MASK = 0xFFFFFFFF


def unassigned_elements(code):
    """The elements of a code point without data: a four-byte implicit primary."""
    c = code + 1
    primary = 2 + (c % 18) * 14
    c //= 18
    primary |= (2 + c % 254) << 8
    c //= 254
    primary |= (4 + c % 251) << 16
    primary |= 0xFE << 24
    return [(primary & 0xFFFF0000) | 0x0505, ((primary & 0xFFFF) << 16) | 0xC0]


def read_locale_names(source):
    """The names of the locale table, in table order."""
    with open(source) as f:
        text = f.read()
    m = re.search(r"localeNames\[collation::localeCount\] = \{(.*?)\};", text, re.S)
    return re.findall(r'"([^"]+)"', m.group(1))


def parse_elements(text):
    return [] if text == "-" else [int(x, 16) for x in text.split(",")]


def run_dump(names, cxx):
    """The collations: locale -> collation, per collation its differing code
    points (all for the root) and its contractions."""
    here = os.path.dirname(os.path.abspath(__file__))
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "icu-i18n", "icu-uc"], text=True).split()
    with tempfile.TemporaryDirectory() as tmp:
        binary = os.path.join(tmp, "dump_collation")
        subprocess.check_call([cxx, "-O2", "-std=c++20", "-o", binary, os.path.join(here, "dump_collation.cpp")] + flags)
        output = subprocess.run([binary], input="\n".join(["root"] + names) + "\n", capture_output=True, text=True, check=True).stdout
    locale_collation, elements, contractions = {}, [], []
    for line in output.splitlines():
        kind, rest = line[0], line[2:]
        if kind == "L":
            name, collation = rest.split()
            locale_collation[name] = int(collation)
        elif kind == "C":
            elements.append({})
            contractions.append({})
        elif kind == "E":
            code, values = rest.split()
            elements[-1][int(code, 16)] = parse_elements(values)
        elif kind == "X":
            codes, values = rest.split(" : ")
            contractions[-1][tuple(int(x, 16) for x in codes.split())] = parse_elements(values)
    return locale_collation, elements, contractions


def varint(value, out):
    while value >= 0x80:
        out.append(value & 0x7F | 0x80)
        value >>= 7
    out.append(value)


def rotate(value):
    """An element with its halves swapped: the primary weight comes low, so
    that neighbouring primaries differ in few bits."""
    return ((value << 16) | (value >> 16)) & MASK


def zigzag(difference):
    difference = (difference + 0x80000000) % 0x100000000 - 0x80000000
    return difference << 1 if difference >= 0 else ((-difference) << 1) - 1


def encode_block(lists, bases):
    """The stream of a block's 128 element lists against their base lists."""
    out = bytearray()
    previous, step = [], []
    runs = [None, 0]

    def flush():
        kind, count = runs
        while count:
            n = min(count, 64)
            out.append((0x40 if kind == "predicted" else 0) | (n - 1))
            count -= n
        runs[:] = [None, 0]

    def extend(kind):
        if runs[0] != kind:
            flush()
            runs[0] = kind
        runs[1] += 1

    for values, base in zip(lists, bases):
        if values == base:
            extend("base")
            continue
        predicted = [(p + d) & MASK for p, d in zip(previous, step)]
        if values == predicted:
            extend("predicted")
            previous = predicted
            continue
        flush()
        if len(values) > 0x7F:
            raise ValueError("expansion too long")
        out.append(0x80 | len(values))
        for index, value in enumerate(values):
            varint(zigzag(rotate(value) - (rotate(previous[index]) if index < len(previous) else 0)), out)
        step = [(v - p) & MASK for v, p in zip(values, previous)] if len(values) == len(previous) else [0] * len(values)
        previous = values
    flush()
    return out


def encode_contractions(entries, out):
    """Contractions sorted by code points: the first code point as the zigzag
    difference to the previous contraction's, the elements as in a list of a
    block stream against the previous contraction's elements."""
    varint(len(entries), out)
    previous_code, previous = 0, []
    for codes, values in entries:
        varint(len(codes), out)
        varint(zigzag(codes[0] - previous_code), out)
        for code in codes[1:]:
            varint(code, out)
        varint(len(values), out)
        for index, value in enumerate(values):
            varint(zigzag(rotate(value) - (rotate(previous[index]) if index < len(previous) else 0)), out)
        previous_code, previous = codes[0], values


def build(elements, contractions):
    """elementData, contractionData and the offsets of each collation."""
    root = elements[0]
    element_data, contraction_data, offsets = bytearray(), bytearray(), []
    for collation, changed in enumerate(elements):
        offsets.append((len(element_data), len(contraction_data)))
        if collation == 0:
            for block in range(BLOCKS):
                codes = range(block * BLOCK, (block + 1) * BLOCK)
                stream = encode_block([root[c] for c in codes], [unassigned_elements(c) for c in codes])
                varint(len(stream), element_data)
                element_data += stream
            encode_contractions(sorted(contractions[0].items()), contraction_data)
            continue
        blocks = sorted({code // BLOCK for code in changed})
        varint(len(blocks), element_data)
        for block in blocks:
            codes = range(block * BLOCK, (block + 1) * BLOCK)
            stream = encode_block([changed.get(c, root[c]) for c in codes], [root[c] for c in codes])
            varint(block, element_data)
            varint(len(stream), element_data)
            element_data += stream
        own = contractions[collation]
        dropped = sorted(codes for codes in contractions[0] if codes not in own)
        varint(len(dropped), contraction_data)
        for codes in dropped:
            varint(len(codes), contraction_data)
            for code in codes:
                varint(code, contraction_data)
        added = sorted((codes, values) for codes, values in own.items() if contractions[0].get(codes) != values)
        encode_contractions(added, contraction_data)
    return element_data, contraction_data, offsets


def emit_bytes(out, name, data):
    """A byte blob as a base64 string literal (no padding) and its size."""
    text = base64.b64encode(bytes(data)).decode("ascii").rstrip("=")
    out.write("constinit const std::uint32_t %sSize = %d;\n" % (name, len(data)))
    out.write("constinit const char %s[] =\n" % name)
    for index in range(0, len(text), 120):
        out.write("\"%s\"\n" % text[index:index + 120])
    out.write(";\n")


def write_tables(path, names, locale_collation, element_data, contraction_data, offsets, version):
    with open(path, "w") as out:
        out.write("// Generated by %s from ICU %s; do not edit.\n" % (SCRIPT, version))
        out.write("#include \"infra/util/CollationTables.hpp\"\n")
        out.write("//---------------------------------------------------------------------------\n")
        out.write("namespace talvo::collationtables {\n")
        out.write("//---------------------------------------------------------------------------\n")
        out.write("constinit const unsigned collationCount = %d;\n" % len(offsets))
        out.write("constinit const CollationOffsets collations[%d] = {\n" % len(offsets))
        for index in range(0, len(offsets), 8):
            out.write("".join("{%d,%d}," % pair for pair in offsets[index:index + 8]) + "\n")
        out.write("};\n")
        out.write("constinit const std::uint8_t localeCollations[%d] = {\n" % len(names))
        collations = [locale_collation[name] for name in names]
        for index in range(0, len(collations), 32):
            out.write(",".join(str(c) for c in collations[index:index + 32]) + ",\n")
        out.write("};\n")
        emit_bytes(out, "elementData", element_data)
        emit_bytes(out, "contractionData", contraction_data)
        out.write("//---------------------------------------------------------------------------\n")
        out.write("}\n")
        out.write("//---------------------------------------------------------------------------\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, ".."))
    parser.add_argument("--cxx", default="g++")
    args = parser.parse_args()
    names = read_locale_names(os.path.join(here, "..", "Collation.cpp"))
    locale_collation, elements, contractions = run_dump(names, args.cxx)
    if len(elements[0]) != BLOCKS * BLOCK or locale_collation.get("root") != 0:
        raise ValueError("the root collation must come first and cover every code point")
    if len(elements) > 255:
        raise ValueError("too many collations")
    element_data, contraction_data, offsets = build(elements, contractions)
    version = subprocess.check_output(["pkg-config", "--modversion", "icu-i18n"], text=True).strip()
    write_tables(os.path.join(args.out, "CollationTables.cpp"), names, locale_collation, element_data, contraction_data, offsets, version)
    print("%s: %d locales, %d collations, %d element bytes, %d contraction bytes" % (
        SCRIPT, len(names), len(elements), len(element_data), len(contraction_data)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Generates infra/util/Utf8Tables.hpp and Utf8Tables.cpp from the Unicode
Character Database: the simple case mappings of UnicodeData.txt and the
property Alphabetic of DerivedCoreProperties.txt.

Layout (all u32):
  case table:   [0] = 0, then one block of 128 mapped code points per
                128-code-point block that has a mapping, then the lower-case
                directory and the upper-case directory (one entry per block up
                to the last block with a mapping: the block's start index, or
                0 when every code point of the block maps to itself).
  letter table: [0] = 0, then one bitmap of 4 words per block that holds a
                letter (bit c % 32 of word (c / 32) % 4), then the directory
                (one entry per block up to the last block with a letter: the
                bitmap's start index, or 0 when the block has no letter).

Usage: generate_utf8_tables.py [--data DIR] [--out DIR]
"""

import argparse
import os
import re
import sys

BLOCK = 128
WORDS_PER_BITMAP = BLOCK // 32
SCRIPT = "infra/util/gen/generate_utf8_tables.py"


def read_case_mappings(path):
    """Returns (lower, upper): dicts code point -> mapped code point."""
    lower, upper = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            code = int(fields[0], 16)
            if fields[12]:
                upper[code] = int(fields[12], 16)
            if fields[13]:
                lower[code] = int(fields[13], 16)
    return lower, upper


def read_alphabetic(path):
    """Returns (version, set of code points with the property Alphabetic)."""
    version = None
    letters = set()
    pattern = re.compile(r"^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*Alphabetic\s*(#|$)")
    with open(path, encoding="utf-8") as f:
        for line in f:
            if version is None:
                m = re.match(r"^#\s*DerivedCoreProperties-([0-9.]+)\.txt", line)
                if m:
                    version = m.group(1)
            m = pattern.match(line)
            if m:
                first = int(m.group(1), 16)
                last = int(m.group(2) or m.group(1), 16)
                letters.update(range(first, last + 1))
    if not letters:
        sys.exit(f"{path}: no Alphabetic entries found")
    return version or "unknown", letters


def round_up_to_block(code):
    """The last code point of code's block."""
    return (code // BLOCK + 1) * BLOCK - 1


def build_case_table(lower, upper):
    limit = round_up_to_block(max(max(lower), max(upper)))
    block_count = (limit + 1) // BLOCK
    table = [0]
    directories = []
    block_counts = []
    for mapping in (lower, upper):
        directory = [0] * block_count
        used = 0
        for block in range(block_count):
            start = block * BLOCK
            if not any(start + i in mapping for i in range(BLOCK)):
                continue
            directory[block] = len(table)
            table.extend(mapping.get(start + i, start + i) for i in range(BLOCK))
            used += 1
        directories.append(directory)
        block_counts.append(used)
    lower_offset = len(table)
    table.extend(directories[0])
    upper_offset = len(table)
    table.extend(directories[1])
    return table, limit, lower_offset, upper_offset, block_counts


def build_letter_table(letters):
    limit = round_up_to_block(max(letters))
    block_count = (limit + 1) // BLOCK
    table = [0]
    directory = [0] * block_count
    for block in range(block_count):
        start = block * BLOCK
        words = [0] * WORDS_PER_BITMAP
        for i in range(BLOCK):
            if start + i in letters:
                words[i // 32] |= 1 << (i % 32)
        if any(words):
            directory[block] = len(table)
            table.extend(words)
    offset = len(table)
    table.extend(directory)
    return table, limit, offset


def format_array(values, per_line, digits):
    lines = []
    for i in range(0, len(values), per_line):
        chunk = values[i:i + per_line]
        lines.append("    " + ", ".join(f"0x{v:0{digits}X}" for v in chunk) + ",")
    return "\n".join(lines)


BANNER = "//" + "-" * 75


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="/usr/share/unicode", help="directory of the Unicode Character Database")
    parser.add_argument("--out", default=os.path.dirname(here), help="directory to write the tables to")
    args = parser.parse_args()

    lower, upper = read_case_mappings(os.path.join(args.data, "UnicodeData.txt"))
    version, letters = read_alphabetic(os.path.join(args.data, "DerivedCoreProperties.txt"))
    case_table, case_limit, lower_offset, upper_offset, (lower_blocks, upper_blocks) = build_case_table(lower, upper)
    letter_table, letter_limit, letter_offset = build_letter_table(letters)

    generated = (f"// Generated by {SCRIPT} from the Unicode Character Database {version}\n"
                 "// (UnicodeData.txt, DerivedCoreProperties.txt). Do not edit.")

    header = f"""#pragma once
{generated}
{BANNER}
#include <cstdint>
{BANNER}
namespace talvo {{
{BANNER}
/// The last code point that the case table covers; all above map to themselves
inline constexpr uint32_t unicodeCaseLimit = 0x{case_limit:X};
/// Index of the lower-case directory in unicodeCaseTable ({lower_blocks} mapped blocks)
inline constexpr uint32_t unicodeLowerDirectory = {lower_offset};
/// Index of the upper-case directory in unicodeCaseTable ({upper_blocks} mapped blocks)
inline constexpr uint32_t unicodeUpperDirectory = {upper_offset};
/// Size of unicodeCaseTable
inline constexpr uint32_t unicodeCaseTableSize = {len(case_table)};
/// The last code point that the letter table covers; none above is a letter
inline constexpr uint32_t unicodeLetterLimit = 0x{letter_limit:X};
/// Index of the directory in unicodeLetterTable
inline constexpr uint32_t unicodeLetterDirectory = {letter_offset};
/// Size of unicodeLetterTable
inline constexpr uint32_t unicodeLetterTableSize = {len(letter_table)};
{BANNER}
/// Blocks of 128 mapped code points, then the lower- and upper-case directories
extern const uint32_t unicodeCaseTable[unicodeCaseTableSize];
/// Bitmaps of 128 bits per block with a letter, then the directory
extern const uint32_t unicodeLetterTable[unicodeLetterTableSize];
{BANNER}
}}
{BANNER}
"""

    source = f"""{generated}
{BANNER}
#include "infra/util/Utf8Tables.hpp"
{BANNER}
namespace talvo {{
{BANNER}
const uint32_t unicodeCaseTable[unicodeCaseTableSize] = {{
{format_array(case_table[:1], 1, 5)}
    // mapped blocks
{format_array(case_table[1:lower_offset], 8, 5)}
    // lower-case directory
{format_array(case_table[lower_offset:upper_offset], 8, 5)}
    // upper-case directory
{format_array(case_table[upper_offset:], 8, 5)}
}};
{BANNER}
const uint32_t unicodeLetterTable[unicodeLetterTableSize] = {{
{format_array(letter_table[:1], 1, 8)}
    // bitmaps
{format_array(letter_table[1:letter_offset], WORDS_PER_BITMAP, 8)}
    // directory
{format_array(letter_table[letter_offset:], 8, 5)}
}};
{BANNER}
}}
{BANNER}
"""

    for name, text in (("Utf8Tables.hpp", header), ("Utf8Tables.cpp", source)):
        with open(os.path.join(args.out, name), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()

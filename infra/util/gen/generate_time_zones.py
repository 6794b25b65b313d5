#!/usr/bin/env python3
"""Generates infra/util/TimeZoneTables.cpp from the compiled zoneinfo tree of
the system's tzdata package (/usr/share/zoneinfo): every zone and link name,
the "Etc" zones, "posixrules", "Factory", and "localtime" as UTC.

Each zone keeps the 64-bit transitions and time types of its zoneinfo file
(version 2 or later data block) and the POSIX TZ footer, broken into the
offsets and yearly rules that hold after the last transition. A file without
transitions gets one at -2^59 to its first type, so that every zone has at
least one.

Layout:
  transitionTimes  i64, Unix seconds, the zones' runs back to back
  transitionTypes  u8, parallel to transitionTimes
  timeTypes        i32, (UTC offset east positive) * 2 + 1 when daylight time
  zones            one record per name, sorted by hash bucket, then by name,
                   with the footer text and whether the name is a link
  bucketStarts     1025 u16: the zones of bucket b are [bucketStarts[b], bucketStarts[b + 1])
Zones with identical data (links) share their runs.

Usage: generate_time_zones.py [--zoneinfo DIR] [--out DIR]
"""

import argparse
import os
import re
import struct
import sys

SCRIPT = "infra/util/gen/generate_time_zones.py"
BUCKET_BITS = 10
BIG_BANG = -(1 << 59)
MASK = (1 << 64) - 1


def name_hash(name):
    """The zone-name hash: 8-byte little-endian words of the lower-cased name."""
    data = name.lower().encode("ascii")
    data += b"\0" * (-len(data) % 8)
    h = 0xCBF29CE484222325
    for offset in range(0, len(data), 8):
        word = int.from_bytes(data[offset:offset + 8], "little")
        rotated = ((h << 17) | (h >> 47)) & MASK
        h = ((word ^ rotated) * 0x2545F4914F6CDD1D) & MASK
    return h


def read_tzif(path):
    """The transitions, types (offset, isdst) and footer of a zoneinfo file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"TZif":
        return None

    def header(at):
        return struct.unpack(">6l", data[at + 20:at + 44])

    isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt = header(0)
    if data[4] < ord("2"):
        raise ValueError(path + ": version 1 data only")
    at = 44 + timecnt * 5 + typecnt * 6 + charcnt + leapcnt * 8 + isstdcnt + isutcnt
    isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt = header(at)
    at += 44
    times = list(struct.unpack(">%dq" % timecnt, data[at:at + timecnt * 8]))
    at += timecnt * 8
    indices = list(data[at:at + timecnt])
    at += timecnt
    types = []
    for index in range(typecnt):
        offset, isdst, _ = struct.unpack(">lBB", data[at + index * 6:at + index * 6 + 6])
        types.append((offset, isdst))
    at += typecnt * 6 + charcnt + leapcnt * 12 + isstdcnt + isutcnt
    footer = data[at:].split(b"\n")[1].decode("ascii")
    if not times:
        times, indices = [BIG_BANG], [0]
    return times, indices, types, footer


def parse_time(text):
    """Seconds of [+-]hh[:mm[:ss]]."""
    sign = -1 if text.startswith("-") else 1
    parts = [int(p) for p in text.lstrip("+-").split(":")]
    parts += [0] * (3 - len(parts))
    return sign * (parts[0] * 3600 + parts[1] * 60 + parts[2])


def parse_rule(text):
    """(kind, month or day, week, weekday, time) of a POSIX rule."""
    date, _, time = text.partition("/")
    seconds = parse_time(time) if time else 7200
    if date.startswith("M"):
        month, week, weekday = (int(p) for p in date[1:].split("."))
        return (ord("M"), month, week, weekday, seconds)
    if date.startswith("J"):
        return (ord("J"), int(date[1:]), 0, 0, seconds)
    return (0, int(date), 0, 0, seconds)


FOOTER = re.compile(r"^(<[^>]*>|[A-Za-z]+)([+-]?[0-9:]+)(?:(<[^>]*>|[A-Za-z]+)([+-]?[0-9:]+)?(?:,([^,]+),([^,]+))?)?$")
NO_RULE = (0, 0, 0, 0, 0)


def parse_footer(footer):
    """(standard offset, daylight offset, start rule, end rule), POSIX sign."""
    match = FOOTER.match(footer)
    if not match:
        raise ValueError("unsupported footer " + repr(footer))
    _, std, dst_name, dst, start, end = match.groups()
    standard = parse_time(std)
    if not dst_name:
        return standard, standard, NO_RULE, NO_RULE
    daylight = parse_time(dst) if dst else standard - 3600
    if not start:
        start, end = "M3.2.0", "M11.1.0"
    return standard, daylight, parse_rule(start), parse_rule(end)


def zone_names(root):
    """Every name of the tree that is a zoneinfo file, outside posix/ and right/."""
    names = []
    for directory, subdirectories, files in os.walk(root, followlinks=False):
        relative = os.path.relpath(directory, root)
        if relative == ".":
            subdirectories[:] = [d for d in subdirectories if d not in ("posix", "right")]
        for file in files:
            name = file if relative == "." else relative + "/" + file
            if name == "localtime":
                continue
            path = os.path.join(root, name)
            if os.path.isfile(path) and open(path, "rb").read(4) == b"TZif":
                names.append(name)
    return sorted(names)


def read_version(root):
    """The release named by the tree's tzdata.zi, else unknown."""
    try:
        with open(os.path.join(root, "tzdata.zi")) as f:
            first = f.readline()
        return first.split()[-1]
    except OSError:
        return "unknown"


def emit_numbers(out, ctype, name, values, per_line):
    out.write("const %s %s[] = {\n" % (ctype, name))
    for start in range(0, len(values), per_line):
        out.write(",".join(str(v) for v in values[start:start + per_line]) + ",\n")
    out.write("};\n")


def rule_text(rule):
    return "{%d,%d,%d,%d,%d}" % rule


def generate(root, out_dir, links):
    names = zone_names(root)
    zones = {name: read_tzif(os.path.join(root, name)) for name in names}
    zones["localtime"] = read_tzif(os.path.join(root, "Etc/UTC"))
    names = sorted(zones)

    times, indices, types = [], [], []
    runs, type_runs = {}, {}
    records = []
    for name in names:
        zone_times, zone_indices, zone_types, footer = zones[name]
        encoded = [offset * 2 + (1 if isdst else 0) for offset, isdst in zone_types]
        if len(zone_times) > 65535 or len(encoded) > 255:
            raise ValueError(name + ": too many transitions or types")
        key = (tuple(zone_times), tuple(zone_indices))
        if key not in runs:
            runs[key] = len(times)
            times += zone_times
            indices += zone_indices
        type_key = tuple(encoded)
        if type_key not in type_runs:
            type_runs[type_key] = len(types)
            types += encoded
        standard, daylight, start, end = parse_footer(footer)
        bucket = name_hash(name) >> (64 - BUCKET_BITS)
        records.append((bucket, name.lower(), name, runs[key], type_runs[type_key], len(zone_times), len(encoded), standard, daylight, start, end, footer))
    records.sort()

    bucket_starts = [0] * ((1 << BUCKET_BITS) + 1)
    for record in records:
        bucket_starts[record[0] + 1] += 1
    for index in range(1, len(bucket_starts)):
        bucket_starts[index] += bucket_starts[index - 1]

    path = os.path.join(out_dir, "TimeZoneTables.cpp")
    with open(path, "w") as out:
        out.write("// Generated by %s from tzdata %s; do not edit.\n" % (SCRIPT, read_version(root)))
        out.write("#include \"infra/util/TimeZoneTables.hpp\"\n")
        out.write("//---------------------------------------------------------------------------\n")
        out.write("namespace talvo::timezonetables {\n")
        out.write("//---------------------------------------------------------------------------\n")
        out.write("namespace {\n")
        emit_numbers(out, "std::int64_t", "T", [str(t) if t != -(1 << 63) else "INT64_MIN" for t in times], 16)
        emit_numbers(out, "std::uint8_t", "Y", indices, 48)
        emit_numbers(out, "std::int32_t", "P", types, 24)
        out.write("}\n")
        out.write("//---------------------------------------------------------------------------\n")
        out.write("constinit const TimeZone zones[] = {\n")
        for bucket, _, name, run, type_run, count, type_count, standard, daylight, start, end, footer in records:
            out.write("TimeZone(\"%s\",\"%s\",T+%d,Y+%d,P+%d,%d,%d,%d,%d,%s,%s,%s),\n" % (
                name, footer, run, run, type_run, count, type_count, standard, daylight, rule_text(start), rule_text(end),
                "true" if name in links else "false"))
        out.write("};\n")
        emit_numbers(out, "std::uint16_t", "bucketStarts", bucket_starts, 32)
        out.write("//---------------------------------------------------------------------------\n")
        out.write("}\n")
        out.write("//---------------------------------------------------------------------------\n")
    return len(records)


def read_links(root):
    """The names that tzdata.zi lists as links, plus the tree's own aliases."""
    links = {"localtime", "posixrules"}
    try:
        with open(os.path.join(root, "tzdata.zi")) as f:
            for line in f:
                fields = line.split()
                if fields and fields[0] == "L":
                    links.add(fields[2])
    except OSError:
        pass
    return links


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zoneinfo", default="/usr/share/zoneinfo")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    count = generate(args.zoneinfo, args.out, read_links(args.zoneinfo))
    print("%s: %d zones" % (SCRIPT, count))
    return 0


if __name__ == "__main__":
    sys.exit(main())

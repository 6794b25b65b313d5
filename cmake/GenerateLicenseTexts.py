#!/usr/bin/env python3
"""Writes the library licence block of the program as a C++ source.

Every library is given as "<name>=<Debian package>"; its licence is taken
from the package's machine-readable copyright file (/usr/share/doc/<package>/
copyright): the Copyright lines of the upstream "Files: *" stanza and the text
of its licence. A licence that only refers to a file under
/usr/share/common-licenses gets that file's text appended.

The block begins with a line break and holds one section per library, in the
order given, separated by an empty line:

    <name>
    ======

    Copyright <owner>
    ...

    <licence text>

When a section holds several licence texts, each is headed by its name framed
above and below by a line of 78 '='. The block does not end with a line break.
"""

import argparse
import os
import re
import sys

COPYRIGHT_DIR = "/usr/share/doc"
COMMON_LICENSES_DIR = "/usr/share/common-licenses"
COMMON_LICENSE_REFERENCE = re.compile(re.escape(COMMON_LICENSES_DIR) + r"/([A-Za-z0-9][A-Za-z0-9.+_-]*)")
FRAME = "=" * 78


class GeneratorError(Exception):
    pass


def parse_paragraphs(text):
    """Splits a DEP-5 file into paragraphs, each a dict of field name to
    (first line value, continuation lines)."""
    paragraphs = []
    fields = {}
    current = None
    for line in text.splitlines():
        if not line.strip():
            if fields:
                paragraphs.append(fields)
            fields = {}
            current = None
        elif line[0] in " \t":
            if current is not None:
                # One leading blank marks the continuation; " ." is an empty line.
                body = line[1:].rstrip()
                fields[current][1].append("" if body == "." else body)
        elif ":" in line:
            name, value = line.split(":", 1)
            current = name.strip().lower()
            fields[current] = (value.strip(), [])
    if fields:
        paragraphs.append(fields)
    return paragraphs


def trim_blank_lines(lines):
    """Drops the empty lines at both ends."""
    start, end = 0, len(lines)
    while start < end and not lines[start].strip():
        start += 1
    while end > start and not lines[end - 1].strip():
        end -= 1
    return lines[start:end]


def owner_notice(entry):
    """One Copyright entry as a notice line."""
    if re.match(r"(copyright\b|\(c\)|©)", entry, re.IGNORECASE):
        return entry
    return "Copyright " + entry


def library_section(name, package):
    path = os.path.join(COPYRIGHT_DIR, package, "copyright")
    try:
        with open(path, encoding="utf-8") as f:
            paragraphs = parse_paragraphs(f.read())
    except OSError as e:
        raise GeneratorError(f"cannot read the copyright file of the Debian package {package} ({path}): {e.strerror}; "
                             "install the package (scripts/install-deps)")

    upstream = next((p for p in paragraphs if "files" in p and p["files"][0].split() == ["*"]), None)
    if upstream is None or "license" not in upstream:
        raise GeneratorError(f"{path} has no 'Files: *' stanza with a License field")

    owners = [upstream["copyright"][0]] + upstream["copyright"][1] if "copyright" in upstream else []
    owners = [owner_notice(o.strip()) for o in owners if o.strip()]

    license_name, license_lines = upstream["license"]
    if not trim_blank_lines(license_lines):
        # The stanza only names the licence: its text is a standalone paragraph.
        standalone = next((p for p in paragraphs
                           if "files" not in p and "license" in p and p["license"][0] == license_name
                           and trim_blank_lines(p["license"][1])), None)
        if standalone is None:
            raise GeneratorError(f"{path} has no text for the licence '{license_name}'")
        license_lines = standalone["license"][1]
    license_lines = trim_blank_lines(license_lines)

    texts = [(license_name, license_lines)]
    dependencies = [path]
    for reference in COMMON_LICENSE_REFERENCE.findall("\n".join(license_lines)):
        reference = reference.rstrip(".")
        common_path = os.path.join(COMMON_LICENSES_DIR, reference)
        if any(title == reference for title, _ in texts):
            continue
        try:
            with open(common_path, encoding="utf-8") as f:
                texts.append((reference, trim_blank_lines([l.rstrip() for l in f.read().splitlines()])))
        except OSError as e:
            raise GeneratorError(f"cannot read {common_path}, named by {path}: {e.strerror}")
        dependencies.append(common_path)

    lines = [name, "=" * len(name), ""]
    if owners:
        lines += owners + [""]
    if len(texts) == 1:
        lines += texts[0][1]
    else:
        for index, (title, body) in enumerate(texts):
            if index:
                lines.append("")
            lines += [FRAME, title, FRAME, ""] + body
    return "\n".join(lines), dependencies


def write_file(path, text):
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def cpp_source(text):
    """A C++ source defining libraryLicenses as the zero-terminated bytes of text. A
    brace initializer avoids the compilers' limits on string literal length."""
    data = text.encode("utf-8")
    if b"\0" in data:
        raise GeneratorError("the licence texts contain a zero byte")
    values = [str(b - 256 if b > 127 else b) for b in data] + ["0"]
    rows = [",".join(values[i:i + 24]) for i in range(0, len(values), 24)]
    return ("// Generated at build time from the installed packages' copyright files; do not edit.\n"
            "namespace talvo {\n"
            "extern const char libraryLicenses[] = {\n" + ",\n".join(rows) + "};\n"
            "}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True, help="the C++ source to write")
    parser.add_argument("--depfile", help="a make-style dependency file listing every file read")
    parser.add_argument("libraries", nargs="+", metavar="NAME=PACKAGE")
    args = parser.parse_args()

    sections = []
    dependencies = [os.path.abspath(__file__)]
    try:
        for library in args.libraries:
            name, sep, package = library.partition("=")
            if not sep or not name or not package:
                raise GeneratorError(f"'{library}' is not of the form NAME=PACKAGE")
            section, files = library_section(name, package)
            sections.append(section)
            dependencies += files
        write_file(args.output, cpp_source("\n" + "\n\n".join(sections)))
    except GeneratorError as e:
        print(f"{os.path.basename(__file__)}: error: {e}", file=sys.stderr)
        return 1

    if args.depfile:
        escaped = [d.replace(" ", "\\ ") for d in dict.fromkeys(dependencies)]
        write_file(args.depfile, args.output.replace(" ", "\\ ") + ": " + " \\\n  ".join(escaped) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

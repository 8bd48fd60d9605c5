#!/usr/bin/env python3
"""Turns a module's strings.tsv into a C++ source holding the string table and registering it.

Usage: string_table.py <table.tsv> <output.cpp>

The table has one string per line, "id<TAB>text"; lines starting with '#' and blank lines are
ignored. The text may use the escapes \\n, \\t, \\r and \\\\; ids are unique numbers 0..65535.
Any other line is an error that names the file and line, and nothing is written.
"""
import os
import sys

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\"}


class TableError(Exception):
    pass


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(text) or text[i + 1] not in ESCAPES:
            raise TableError(f"{where}: unknown escape in text (use \\n, \\t, \\r or \\\\)")
        out.append(ESCAPES[text[i + 1]])
        i += 2
    return "".join(out)


def parse(path):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            lines = f.read().split("\n")
    except UnicodeDecodeError as e:
        raise TableError(f"{path}: not UTF-8 ({e})")
    strings = {}
    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        line = line.rstrip("\r")
        if not line.strip() or line.startswith("#"):
            continue
        if "\t" not in line:
            raise TableError(f"{where}: expected 'id<TAB>text'")
        key, text = line.split("\t", 1)
        if not key.isdigit() or not key.isascii():
            raise TableError(f"{where}: id '{key}' is not a number")
        ident = int(key)
        if ident > 0xFFFF:
            raise TableError(f"{where}: id {ident} is above 65535")
        if ident in strings:
            raise TableError(f"{where}: id {ident} appears twice (first on line {strings[ident][0]})")
        strings[ident] = (number, unescape(text, where))
    return {ident: text for ident, (_, text) in strings.items()}


def literal(text):
    """A wide literal that needs no particular source or execution character set."""
    out = ['L"']
    for c in text:
        code = ord(c)
        if c == '"' or c == "\\":
            out.append("\\" + c)
        elif 0x20 <= code < 0x7F and c != "?":  # '?' could start a trigraph
            out.append(c)
        elif code < 0xA0:
            out.append("\\%03o" % code)
        else:
            out.append("\\U%08X" % code)
    out.append('"')
    return "".join(out)


def unit_namespace(output_path):
    """The namespace a generated source keeps its names in, after its own file name: the source
    joins its module's unity unit, where another generated source may hold the same names."""
    stem = os.path.splitext(os.path.basename(output_path))[0]
    return "generated_" + "".join(c if c.isalnum() else "_" for c in stem)


def generate(table_path, strings, output_path):
    name = os.path.basename(table_path)
    rows = "\n".join(f"    {{{ident}, {literal(text)}}}," for ident, text in sorted(strings.items()))
    if not rows:
        return (f"// Generated from {name}; edit the table, not this file. (It has no strings.)\n")
    return f"""// Generated from {name}; edit the table, not this file.
#include "lumarc/resources.h"

namespace {{
namespace {unit_namespace(output_path)} {{

const ::lumarc::win::StringResource kStrings[] = {{
{rows}
}};

const ::lumarc::win::StringTableRegistration
    kRegistration(kStrings, sizeof kStrings / sizeof kStrings[0]);

}} // namespace {unit_namespace(output_path)}
}} // namespace
"""


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    table_path, output_path = argv[1], argv[2]
    try:
        source = generate(table_path, parse(table_path), output_path)
    except (TableError, OSError) as e:
        print(f"string_table: {e}", file=sys.stderr)
        return 1
    # Rewrite only on change, so an unchanged table does not rebuild its module.
    try:
        with open(output_path, encoding="utf-8") as f:
            if f.read() == source:
                return 0
    except OSError:
        pass
    with open(output_path, "w", encoding="utf-8") as f:
        f.write(source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

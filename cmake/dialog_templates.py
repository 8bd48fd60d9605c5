#!/usr/bin/env python3
"""Turns a module's dialog templates file into a C++ source that registers them.

Usage: dialog_templates.py <templates.dlg> <output.cpp>

The file format is described in platform/mfc/include/lumarc/mfc/dialog_template.h. The build
checks it here, so that a malformed file fails the build (naming file and line) rather than the
module's loading; the generated source carries the text, which platmfc parses at load.
"""
import os
import re
import sys

NUMBER = re.compile(r"^-?(0[xX][0-9a-fA-F]+|[0-9]+)$")


class TemplateError(Exception):
    pass


def number(field, where, what):
    if not NUMBER.match(field):
        raise TemplateError(f"{where}: bad {what} '{field}'")
    return int(field, 0)


def check_text(field, where):
    i = 0
    while i < len(field):
        if field[i] == "\\":
            if i + 1 >= len(field) or field[i + 1] not in "ntr\\":
                raise TemplateError(f"{where}: unknown escape (use \\n, \\t, \\r or \\\\)")
            i += 2
        else:
            i += 1


def check(path, text):
    open_dialog = False
    ids = {}
    for n, line in enumerate(text.split("\n"), 1):
        where = f"{path}:{n}"
        line = line.rstrip("\r")
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        kind = fields[0]
        if kind == "dialog":
            if open_dialog:
                raise TemplateError(f"{where}: 'dialog' before the previous one's 'end'")
            if len(fields) != 4:
                raise TemplateError(f"{where}: expected 'dialog<TAB>id<TAB>style<TAB>caption'")
            ident = number(fields[1], where, "id")
            if not 1 <= ident <= 0xFFFF:
                raise TemplateError(f"{where}: dialog id out of 1..65535")
            if ident in ids:
                raise TemplateError(f"{where}: dialog id {ident} appears twice (line {ids[ident]})")
            ids[ident] = n
            number(fields[2], where, "style")
            check_text(fields[3], where)
            open_dialog = True
        elif kind == "control":
            if not open_dialog:
                raise TemplateError(f"{where}: 'control' outside a dialog")
            if len(fields) != 5:
                raise TemplateError(
                    f"{where}: expected 'control<TAB>id<TAB>class<TAB>style<TAB>text'")
            if not -1 <= number(fields[1], where, "id") <= 0xFFFF:
                raise TemplateError(f"{where}: control id out of -1..65535")
            if not fields[2]:
                raise TemplateError(f"{where}: empty control class")
            number(fields[3], where, "style")
            check_text(fields[4], where)
        elif kind == "end":
            if not open_dialog or len(fields) != 1:
                raise TemplateError(f"{where}: 'end' without a dialog")
            open_dialog = False
        else:
            raise TemplateError(f"{where}: unknown record '{kind}'")
    if open_dialog:
        raise TemplateError(f"{path}: the last dialog has no 'end'")


def literal(text):
    """A wide literal that needs no particular source or execution character set."""
    out = ['L"']
    for c in text:
        code = ord(c)
        if c == '"' or c == "\\":
            out.append("\\" + c)
        elif 0x20 <= code < 0x7F and c != "?":
            out.append(c)
        elif code < 0xA0:
            out.append("\\%03o" % code)
        else:
            out.append("\\U%08X" % code)
    out.append('"')
    return "".join(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, output = argv[1], argv[2]
    try:
        with open(source, encoding="utf-8", newline="") as f:
            text = f.read()
        check(source, text)
    except (TemplateError, UnicodeDecodeError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    lines = text.split("\n")
    body = "\n".join("    " + literal(line + ("\n" if i + 1 < len(lines) else ""))
                     for i, line in enumerate(lines))
    result = (f"// Generated from {os.path.basename(source)} by dialog_templates.py; do not edit.\n"
              "#include \"lumarc/mfc/dialog_template.h\"\n\n"
              "namespace {\n"
              "const lumarc::mfc::DialogTemplateRegistration registration(\n"
              f"{body});\n"
              "} // namespace\n")
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(result)
    os.replace(tmp, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

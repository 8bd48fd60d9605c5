#!/usr/bin/env python3
"""Turns a module's dialog templates file into a C++ source that registers them.

Usage: dialog_templates.py <templates.dlg> <output.cpp>

The file format is described in platform/mfc/include/lumarc/mfc/dialog_template.h. The build
checks it here, so that a malformed file fails the build (naming file and line) rather than the
module's loading; the generated source carries the text, which platmfc parses at load.
"""
import sys

sys.dont_write_bytecode = True  # the generator runs from the source tree
from template_reader import TemplateError, check_text, main, number, records  # noqa: E402


def check(path, text):
    open_dialog = False
    ids = {}
    for where, n, fields in records(path, text):
        kind = fields[0]
        if kind == "dialog":
            if open_dialog:
                raise TemplateError(f"{where}: 'dialog' before the previous one's 'end'")
            if len(fields) != 4:
                raise TemplateError(f"{where}: expected 'dialog<TAB>id<TAB>style<TAB>caption'")
            ident = number(fields[1], where, "id", signed=True)
            if not 1 <= ident <= 0xFFFF:
                raise TemplateError(f"{where}: dialog id out of 1..65535")
            if ident in ids:
                raise TemplateError(f"{where}: dialog id {ident} appears twice (line {ids[ident]})")
            ids[ident] = n
            number(fields[2], where, "style", signed=True)
            check_text(fields[3], where)
            open_dialog = True
        elif kind == "control":
            if not open_dialog:
                raise TemplateError(f"{where}: 'control' outside a dialog")
            if len(fields) != 5:
                raise TemplateError(
                    f"{where}: expected 'control<TAB>id<TAB>class<TAB>style<TAB>text'")
            if not -1 <= number(fields[1], where, "id", signed=True) <= 0xFFFF:
                raise TemplateError(f"{where}: control id out of -1..65535")
            if not fields[2]:
                raise TemplateError(f"{where}: empty control class")
            number(fields[3], where, "style", signed=True)
            check_text(fields[4], where)
        elif kind == "end":
            if not open_dialog or len(fields) != 1:
                raise TemplateError(f"{where}: 'end' without a dialog")
            open_dialog = False
        else:
            raise TemplateError(f"{where}: unknown record '{kind}'")
    if open_dialog:
        raise TemplateError(f"{path}: the last dialog has no 'end'")


if __name__ == "__main__":
    sys.exit(main(sys.argv, __doc__, check, "lumarc/mfc/dialog_template.h",
                  "lumarc::mfc::DialogTemplateRegistration"))

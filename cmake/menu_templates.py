#!/usr/bin/env python3
"""Turns a module's menu resources file into a C++ source that registers them.

Usage: menu_templates.py <menus.mnu> <output.cpp>

The file format is described in platform/mfc/include/lumarc/mfc/menu_template.h. The build
checks it here, so that a malformed file fails the build (naming file and line) rather than the
module's loading; the generated source carries the text, which platmfc parses at load.
"""
import sys

sys.dont_write_bytecode = True  # the generator runs from the source tree
from template_reader import TemplateError, check_text, main, number, records  # noqa: E402

# MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_DEFAULT, MF_MENUBREAK: the kind of an item comes from
# its record, so only the state bits may be given.
STATE_FLAGS = 0x1 | 0x2 | 0x8 | 0x1000 | 0x40


def flags(field, where):
    value = number(field, where, "flags")
    if value & ~STATE_FLAGS:
        raise TemplateError(f"{where}: flags may hold only MF_GRAYED, MF_DISABLED, MF_CHECKED, "
                            "MF_DEFAULT, MF_MENUBREAK")


def check(path, text):
    depth = 0
    ids = {}
    for where, n, fields in records(path, text):
        kind = fields[0]
        if kind == "menu":
            if depth:
                raise TemplateError(f"{where}: 'menu' before the previous one's 'end'")
            if len(fields) != 2:
                raise TemplateError(f"{where}: expected 'menu<TAB>id'")
            ident = number(fields[1], where, "id")
            if not 1 <= ident <= 0xFFFF:
                raise TemplateError(f"{where}: menu id out of 1..65535")
            if ident in ids:
                raise TemplateError(f"{where}: menu id {ident} appears twice (line {ids[ident]})")
            ids[ident] = n
            depth = 1
        elif not depth:
            raise TemplateError(f"{where}: '{kind}' outside a menu")
        elif kind == "popup":
            if len(fields) != 3:
                raise TemplateError(f"{where}: expected 'popup<TAB>flags<TAB>text'")
            flags(fields[1], where)
            check_text(fields[2], where)
            depth += 1
        elif kind == "item":
            if len(fields) != 4:
                raise TemplateError(f"{where}: expected 'item<TAB>id<TAB>flags<TAB>text'")
            if not 1 <= number(fields[1], where, "id") <= 0xFFFF:
                raise TemplateError(f"{where}: item id out of 1..65535")
            flags(fields[2], where)
            check_text(fields[3], where)
        elif kind in ("separator", "end"):
            if len(fields) != 1:
                raise TemplateError(f"{where}: expected '{kind}' alone")
            if kind == "end":
                depth -= 1
        else:
            raise TemplateError(f"{where}: unknown record '{kind}'")
    if depth:
        raise TemplateError(f"{path}: the last menu or popup has no 'end'")


if __name__ == "__main__":
    sys.exit(main(sys.argv, __doc__, check, "lumarc/mfc/menu_template.h",
                  "lumarc::mfc::MenuTemplateRegistration"))

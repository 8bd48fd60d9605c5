"""The reader and writer shared by the resource template generators (dialog_templates.py,
menu_templates.py): the line and field rules, numbers and escapes, error reporting with file and
line, and the generated C++ source that registers a module's templates at load.

Each generator supplies only its grammar: a function check(path, text) that raises
TemplateError for a malformed file.
"""
import os
import re
import sys

# The string tables' wide literals serve the texts as well, and their generated sources keep
# their names the same way.
from string_table import literal, unit_namespace

NUMBER = re.compile(r"^(0[xX][0-9a-fA-F]+|[0-9]+)$")
SIGNED_NUMBER = re.compile(r"^-?(0[xX][0-9a-fA-F]+|[0-9]+)$")


class TemplateError(Exception):
    pass


def number(field, where, what, signed=False):
    if not (SIGNED_NUMBER if signed else NUMBER).match(field):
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


def records(path, text):
    """Yields (where, line number, tab-separated fields) of every line that is not blank or a
    comment; where is "path:line" for error messages."""
    for n, line in enumerate(text.split("\n"), 1):
        line = line.rstrip("\r")
        if not line.strip() or line.startswith("#"):
            continue
        yield f"{path}:{n}", n, line.split("\t")


def main(argv, usage, check, header, registration):
    """Checks argv[1] with check and writes argv[2]: a source whose static registration object
    (of class registration, declared in header) carries the file's text."""
    if len(argv) != 3:
        print(usage, file=sys.stderr)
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
    generator = os.path.basename(argv[0])
    result = (f"// Generated from {os.path.basename(source)} by {generator}; do not edit.\n"
              f"#include \"{header}\"\n\n"
              "namespace {\n"
              f"namespace {unit_namespace(output)} {{\n"
              f"const {registration} registration(\n"
              f"{body});\n"
              "} // namespace\n"
              "} // namespace\n")
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(result)
    os.replace(tmp, output)
    return 0

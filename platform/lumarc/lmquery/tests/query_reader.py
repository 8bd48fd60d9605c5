#!/usr/bin/env python3
r"""Reads a stored query definition with Python alone and prints what it holds, one fact a line.

    query_reader.py FILE                     -> a ".qry" item file (its header names the charset)
    query_reader.py --hex HEX --code-page N  -> the archive form of a workspace item's data block,
                                                as the sqlite3 shell's hex(data) prints it, its
                                                strings in code page N (the database's)

Lines, each a key and its values separated by tabs (a tab, line break or backslash inside a text
written \t, \n, \\):
    primary   the primary record type's name
    type      the query type
    field     path, shown (0/1), label, aggregate (0 none) - one line per field, in order
    filter    levels (of the deepest branch, the top counting as one; 0 without a filter) and
              comparisons
    trend     trend type, interval function, size, count
    chart     0 or 1: whether a chart part follows
    title     the chart's title (only with a chart part)
    legends   first and second legend field texts (only with a chart part)
An archive that is not a query definition, or that ends early, ends the reader with status 1 and
a line on standard error.
"""
import struct
import sys

FILE_MAGIC = b"LMQRY\r\n\x1a"
ARCHIVE_MAGIC = 0x5144444C
VERSIONS = (1, 2)
CHART_NUMBERS = 26  # whole-number settings of the chart part, in the archive's order
CHART_COLOURS = 3
CHART_TEXTS = 9  # title, footer, X, Y, legend 1, legend 2, X label, Y label, start text


class Damaged(Exception):
    pass


class Archive:
    def __init__(self, data, encoding):
        self.data = data
        self.at = 0
        self.encoding = encoding

    def take(self, count):
        if self.at + count > len(self.data):
            raise Damaged("the archive ends at byte %d, %d more wanted" % (self.at, count))
        piece = self.data[self.at:self.at + count]
        self.at += count
        return piece

    def unpack(self, form):
        return struct.unpack("<" + form, self.take(struct.calcsize("<" + form)))[0]

    def long(self):
        return self.unpack("i")

    # The framework's string: a length that grows from a byte to a word, a double word and a
    # quad word, each larger form announced by the smaller one's all-ones value; a word 0xFFFE
    # marks UTF-16 text, whose length follows again from a byte on.
    def text(self):
        wide = False
        length = self.unpack("B")
        if length == 0xFF:
            length = self.unpack("H")
            if length == 0xFFFE:
                wide = True
                length = self.unpack("B")
                if length == 0xFF:
                    length = self.unpack("H")
            if length == 0xFFFF:
                length = self.unpack("I")
                if length == 0xFFFFFFFF:
                    length = self.unpack("Q")
        if wide:
            return self.take(2 * length).decode("utf-16-le")
        return self.take(length).decode(self.encoding)


# Reads the filter tree; gives its levels and its comparisons.
def read_filter(archive, depth=0):
    if depth > 200:
        raise Damaged("the filter tree is deeper than any definition")
    kind = archive.unpack("B")
    if kind == 0:
        return 0, 0
    if kind == 2:  # a comparison: path, operator, prompt, editor flag, trend mark, values
        archive.text()
        archive.long()
        archive.text()
        archive.long()
        archive.unpack("B")
        for _ in range(archive.long()):
            archive.text()
        return 1, 1
    if kind != 1:
        raise Damaged("a filter node of kind %d" % kind)
    archive.long()
    levels, comparisons = 0, 0
    for _ in range(archive.long()):
        below, found = read_filter(archive, depth + 1)
        levels, comparisons = max(levels, below), comparisons + found
    return levels + 1, comparisons


def read(archive):
    facts = []
    magic = archive.unpack("I")
    version = archive.unpack("H")
    if magic != ARCHIVE_MAGIC or version not in VERSIONS:
        raise Damaged("no query definition (magic %#x, version %d)" % (magic, version))
    facts.append(("primary", archive.text()))
    facts.append(("type", str(archive.long())))
    for _ in range(3):  # filter style, translate-references, dbid-first
        archive.long()
    archive.text()  # declared SQL
    for _ in range(archive.long()):
        path = archive.text()
        shown = archive.long()
        label = archive.text()
        archive.long()  # sort type
        archive.long()  # sort order
        aggregate = archive.long()
        archive.long()  # group-by
        archive.long()  # function
        facts.append(("field", path, str(shown), label, str(aggregate)))
    levels, comparisons = read_filter(archive)
    facts.append(("filter", str(levels), str(comparisons)))
    trend_type = archive.long()
    archive.text()  # start
    archive.text()  # end
    function, size, count = archive.long(), archive.long(), archive.long()
    archive.long()  # interval number
    archive.text()  # trend field
    facts.append(("trend", str(trend_type), str(function), str(size), str(count)))
    chart = archive.unpack("B")
    facts.append(("chart", str(chart)))
    if chart:
        for _ in range(CHART_NUMBERS):
            archive.long()
        for _ in range(CHART_COLOURS):
            archive.unpack("I")
        texts = [archive.text() for _ in range(CHART_TEXTS)]
        facts.append(("title", texts[0]))
        facts.append(("legends", texts[4], texts[5]))
    return facts


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def encoding_of(code_page):
    return {65001: "utf-8", 20127: "ascii"}.get(code_page, "cp%d" % code_page)


def main(arguments):
    if len(arguments) == 4 and arguments[0] == "--hex" and arguments[2] == "--code-page":
        data = bytes.fromhex(arguments[1].strip())
        encoding = encoding_of(int(arguments[3]))
    elif len(arguments) == 1:
        with open(arguments[0], "rb") as item:
            whole = item.read()
        if whole[:len(FILE_MAGIC)] != FILE_MAGIC or len(whole) < len(FILE_MAGIC) + 4:
            print("not a query file", file=sys.stderr)
            return 1
        code_page = struct.unpack("<I", whole[len(FILE_MAGIC):len(FILE_MAGIC) + 4])[0]
        data = whole[len(FILE_MAGIC) + 4:]
        encoding = encoding_of(code_page)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        facts = read(Archive(data, encoding))
    except (Damaged, UnicodeDecodeError) as failure:
        print(failure, file=sys.stderr)
        return 1
    for fact in facts:
        print("\t".join(escaped(value) for value in fact))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

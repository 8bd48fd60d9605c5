#!/usr/bin/env python3
r"""Reads report pages with Python's html.parser and prints what a reader of the page sees, as JSON.

    report_reader.py PAGE            -> one object
    report_reader.py PAGE PAGE ...   -> an array of objects, one per page, in order
    report_reader.py --lines PAGE... -> the same facts as lines in page order, for a C++ test to
                                        compare: "page<TAB>path" before each page, then
                                        "doctype", "charset", "title", "h1", "h2.group" (the tag
                                        and any class), "table.report",
                                        "header", "widths" (a number or "-"), "row", "count" and
                                        "error", each followed by its texts, one per tab; a tab,
                                        line break or backslash inside a text written \t, \n, \\

Each object:
    doctype   the document type declaration ("html"), or null
    charset   the meta charset, or null
    title     the text of <title>
    h1        the texts of the h1 elements
    headings  [{"level": 2..6, "class": ..., "text": ...}] in page order
    tables    [{"class": ..., "header": [...], "widths": [n or null], "rows": [[...], ...]}]
    blocks    page order of headings and tables: ["h2:<text>", "table:<index>", ...]
    count     the text of <p class="count">, or null
    errors    what is wrong with the page's structure: unclosed or stray end tags, cells outside a
              row, text outside cells in a table
A <br> reads as a line break. A page that is not UTF-8 ends the reader with status 1.
"""
import json
import re
import sys
from html.parser import HTMLParser

VOID = {"br", "meta", "link", "img", "hr", "input", "col"}


class ReportReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.page = {"doctype": None, "charset": None, "title": None, "h1": [], "headings": [],
                     "tables": [], "blocks": [], "count": None, "errors": []}
        self.stack = []
        self.text = None  # collecting text of the current title, heading, cell or count
        self.table = None
        self.row = None
        self.lines = []  # (kind, texts) in page order

    def line(self, kind, *texts):
        self.lines.append((kind, list(texts)))

    def error(self, message):
        self.page["errors"].append(message)
        self.line("error", message)

    def handle_decl(self, decl):
        self.page["doctype"] = decl.split()[1].lower() if len(decl.split()) > 1 else decl
        self.line("doctype", self.page["doctype"])

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "br":
            if self.text is not None:
                self.text.append("\n")
            return
        if tag == "meta" and "charset" in attrs:
            self.page["charset"] = attrs["charset"].lower()
            self.line("charset", self.page["charset"])
        if tag in VOID:
            return
        self.stack.append(tag)
        if tag in ("title", "h1", "h2", "h3", "h4", "h5", "h6", "th", "td") or (
                tag == "p" and attrs.get("class") == "count"):
            if self.text is not None:
                self.error("<%s> inside another text element" % tag)
            self.text = []
            self.text_attrs = attrs
        if tag == "table":
            if self.table is not None:
                self.error("a table inside a table")
            self.table = {"class": attrs.get("class"), "header": [], "widths": [], "rows": []}
            self.page["blocks"].append("table:%d" % len(self.page["tables"]))
            self.page["tables"].append(self.table)
            self.line("table." + attrs["class"] if attrs.get("class") else "table")
        elif tag == "tr":
            if self.table is None:
                self.error("a row outside a table")
            self.row = []
        elif tag in ("th", "td") and self.row is None:
            self.error("a cell outside a row")
        if tag == "th":
            match = re.fullmatch(r"width:(\d+)ch", attrs.get("style") or "")
            if self.table is not None:
                self.table["widths"].append(int(match.group(1)) if match else None)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.error("</%s> does not close the open <%s>" % (
                tag, self.stack[-1] if self.stack else ""))
            if tag in self.stack:
                while self.stack and self.stack.pop() != tag:
                    pass
        else:
            self.stack.pop()
        text = "".join(self.text) if self.text is not None else None
        if tag == "title":
            self.page["title"] = text
            self.line("title", text)
        elif tag == "h1":
            self.page["h1"].append(text)
            self.line("h1", text)
        elif tag in ("h2", "h3", "h4", "h5", "h6"):
            kind = self.text_attrs.get("class")
            self.page["headings"].append({"level": int(tag[1]), "class": kind, "text": text})
            self.page["blocks"].append("%s:%s" % (tag, text))
            self.line(tag + "." + kind if kind else tag, text)
        elif tag in ("th", "td") and self.row is not None:
            self.row.append(text)
        elif tag == "p" and text is not None:
            self.page["count"] = text
            self.line("count", text)
        elif tag == "tr" and self.table is not None and self.row is not None:
            inside = self.stack[-1] if self.stack else ""
            if inside == "thead":
                self.table["header"] = self.row
                self.line("header", *self.row)
                self.line("widths", *("-" if w is None else str(w) for w in self.table["widths"]))
            else:
                self.table["rows"].append(self.row)
                self.line("row", *self.row)
            self.row = None
        elif tag == "table":
            self.table = None
        if tag in ("title", "h1", "h2", "h3", "h4", "h5", "h6", "th", "td", "p"):
            self.text = None

    def handle_data(self, data):
        if self.text is not None:
            self.text.append(data)
        elif self.table is not None and data.strip():
            self.error("text outside a cell: %r" % data)

    def close(self):
        super().close()
        for tag in self.stack:
            self.error("<%s> is not closed" % tag)


def read(path):
    with open(path, "rb") as page:
        data = page.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        sys.stderr.write("%s: not UTF-8: %s\n" % (path, error))
        sys.exit(1)
    reader = ReportReader()
    reader.feed(text)
    reader.close()
    return reader


def escaped(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main():
    args = sys.argv[1:]
    as_lines = bool(args) and args[0] == "--lines"
    paths = args[1:] if as_lines else args
    readers = [read(path) for path in paths]
    if as_lines:
        for path, reader in zip(paths, readers):
            sys.stdout.write("page\t%s\n" % path)
            for kind, texts in reader.lines:
                sys.stdout.write("\t".join([kind] + [escaped(t) for t in texts]) + "\n")
        return
    pages = [reader.page for reader in readers]
    json.dump(pages[0] if len(pages) == 1 else pages, sys.stdout, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()

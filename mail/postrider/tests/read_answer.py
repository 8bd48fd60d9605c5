#!/usr/bin/env python3
"""Reads one answer mail of the outbox with Python's email parser and prints its recipient,
subject and plain-text body: "To: ...", "Subject: ...", an empty line, then the body as the
parser decodes it (UTF-8, line ends as in the mail)."""
import sys
from email import message_from_binary_file
from email.policy import default

with open(sys.argv[1], "rb") as source:
    mail = message_from_binary_file(source, policy=default)
body = mail.get_body(preferencelist=("plain",))
out = "To: %s\nSubject: %s\n\n%s" % (mail["To"], mail["Subject"], body.get_content() if body else "")
sys.stdout.buffer.write(out.encode("utf-8"))

#!/usr/bin/env python3
"""Writes one test mail with Python's email package: what the mail holds comes as JSON on stdin.

{"path": ..., "from": "Name <addr>", "subject": ..., "kind": "plain"|"html"|"enriched"|
 "alternative"|"mixed", "text": ..., "html": ..., "encoding": "quoted-printable"|"base64"|null,
 "attachments": [{"name": ..., "content": ...}]}
"""
import json
import sys
from email.message import EmailMessage
from email.policy import SMTP


def main():
    spec = json.load(sys.stdin)
    mail = EmailMessage(policy=SMTP)
    mail["From"] = spec.get("from", "Sender <sender@example.com>")
    mail["To"] = "mailbox@example.com"
    mail["Subject"] = spec["subject"]
    kind = spec.get("kind", "plain")
    encoding = spec.get("encoding")
    text = spec.get("text", "")
    if kind == "plain":
        mail.set_content(text, cte=encoding or "7bit" if text.isascii() else encoding or "8bit")
    elif kind == "html":
        mail.set_content(spec["html"], subtype="html", cte=encoding or "quoted-printable")
    elif kind == "enriched":
        mail.set_content(spec["html"], subtype="enriched", cte=encoding or "quoted-printable")
    elif kind == "alternative":
        mail.set_content(text, cte=encoding or "quoted-printable")
        mail.add_alternative(spec["html"], subtype="html", cte="base64")
    else:  # mixed: a text part and attachments
        mail.set_content(text, cte=encoding or "quoted-printable")
    for attachment in spec.get("attachments", []):
        mail.add_attachment(attachment["content"].encode("utf-8"), maintype="application",
                            subtype="octet-stream", filename=attachment["name"])
    with open(spec["path"], "wb") as out:
        out.write(mail.as_bytes())


main()

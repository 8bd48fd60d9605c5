#!/usr/bin/env python3
"""Reads RFC 5322 files with Python's email package and prints what a mail reader sees: per file
a line "mail", then one line per field "name<TAB>hex of its UTF-8 text" ("-" when absent) and one
line per attachment "attachment<TAB>hex of the file name<TAB>hex of the content". The tests use it
as the outside judge of the files the system writes and of the files its parser reads."""
import sys
from email import policy
from email import message_from_binary_file


def describe(path):
    with open(path, 'rb') as f:
        msg = message_from_binary_file(f, policy=policy.default)
    result = {}
    for name in ('From', 'To', 'Cc', 'Bcc', 'Subject', 'Date', 'Message-ID', 'MIME-Version'):
        value = msg[name]
        result[name] = None if value is None else str(value)
    sender = msg['From']
    if sender is not None and len(sender.addresses) > 0:
        result['from_name'] = sender.addresses[0].display_name
        result['from_address'] = sender.addresses[0].addr_spec
    body = msg.get_body(preferencelist=('plain', 'html'))
    if body is None and not msg.is_multipart() and msg.get_content_maintype() == 'text':
        body = msg
    result['content_type'] = msg.get_content_type()
    result['charset'] = msg.get_content_charset()
    result['cte'] = msg['Content-Transfer-Encoding']
    result['body'] = None if body is None else body.get_content()
    result['body_type'] = None if body is None else body.get_content_type()
    attachments = []
    for part in msg.iter_attachments():
        data = part.get_payload(decode=True) or b''
        attachments.append({'filename': part.get_filename(), 'hex': data.hex()})
    result['attachments'] = attachments
    result['defects'] = [type(d).__name__ for d in msg.defects]
    return result


def hexed(value):
    return '-' if value is None else value.encode('utf-8', 'surrogateescape').hex()


if __name__ == '__main__':
    for path in sys.argv[1:]:
        described = describe(path)
        print('mail')
        for key, value in described.items():
            if key == 'attachments':
                for a in value:
                    print('attachment\t%s\t%s' % (hexed(a['filename']), a['hex'] or ''))
            elif key == 'defects':
                print('defects\t%s' % hexed(','.join(value)))
            else:
                print('%s\t%s' % (key, hexed(value)))

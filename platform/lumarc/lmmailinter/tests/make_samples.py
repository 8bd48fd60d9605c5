#!/usr/bin/env python3
"""Writes the sample inbox of the host's tests with Python's email package: one RFC 5322 file
per case (plain, encoded headers, charsets, transfer encodings, alternatives, HTML, enriched
text, attachments, nesting, LF and CR LF line ends, a hand-written multi-part message)."""
import sys
from email import policy
from email.message import EmailMessage

folder = sys.argv[1]
ALL_BYTES = bytes(range(256)) * 3


def save(name, msg, pol=policy.SMTP):
    with open('%s/%s.eml' % (folder, name), 'wb') as f:
        f.write(msg.as_bytes(policy=pol))


def base(subject, sender='Alice Example <alice@example.org>'):
    msg = EmailMessage()
    msg['From'] = sender
    msg['To'] = 'mailbox@example.org'
    msg['Subject'] = subject
    return msg


m = base('Defect DB00000001')
m.set_content('Headline: Crash on start\nPriority: 2\n')
save('01_plain', m)

m = base('Überprüfung – 東京 😀', 'Zoë Ünal <zoe@example.org>')
m.set_content('Grüße aus Köln\nzweite Zeile mit € und ✓\n')
save('02_utf8', m)

m = base('latin-1 in base64')
m.set_content('café crème à la française\n', charset='iso-8859-1', cte='base64')
save('03_latin1_base64', m, policy.default)

m = base('quoted-printable with long lines')
m.set_content('x' * 200 + ' = é\n' + 'ends with blanks   \n' + 'last line', cte='quoted-printable')
save('04_qp_long', m)

m = base('alternative')
m.set_content('The plain text\n')
m.add_alternative('<html><body><b>The HTML</b></body></html>\n', subtype='html')
save('05_alternative', m)

m = base('html only')
m.set_content('<html><b>Hello</b> world<br>next</html>\n', subtype='html')
save('06_html', m)

m = base('enriched')
m.set_content('<bold>Hello</bold> world\n', subtype='enriched')
save('07_enriched', m)

m = base('with attachments')
m.set_content('See the files.\n')
m.add_attachment(ALL_BYTES, maintype='application', subtype='octet-stream',
                 filename='Résumé 2024.bin')
m.add_attachment('notes\nmore notes\n', filename='notes.txt')
save('08_attachments', m)

m = base('nested alternative and attachment', '"Smith, John" <john@example.org>')
m.set_content('plain part\n')
m.add_alternative('<p>html part</p>\n', subtype='html')
m.add_attachment(b'\x89PNG\r\n\x1a\n' + b'\x00' * 40, maintype='image', subtype='png',
                 filename='picture.png')
save('09_nested', m)

m = base('LF line ends ' + 'and a long subject that the writer folds across lines ' * 2)
m.set_content('one\ntwo\n')
save('10_lf', m, policy.default)

raw = (b'From: Desktop User <desktop@example.org>\r\n'
       b'To: mailbox@example.org\r\n'
       b'Subject: =?iso-8859-1?q?caf=E9?= =?iso-8859-1?q?_cr=E8me?= plain\r\n'
       b'MIME-Version: 1.0\r\n'
       b'Content-Type: multipart/mixed;\r\n\tboundary="----=_NextPart_000_0001_01D2"\r\n'
       b'\r\n'
       b'This is a multi-part message in MIME format.\r\n'
       b'\r\n'
       b'------=_NextPart_000_0001_01D2\r\n'
       b'Content-Type: text/plain;\r\n\tcharset="windows-1252"\r\n'
       b'Content-Transfer-Encoding: quoted-printable\r\n'
       b'\r\n'
       b'Price: 10 =80, soft=\r\nbreak\r\n'
       b'\r\n'
       b'------=_NextPart_000_0001_01D2\r\n'
       b'Content-Type: application/octet-stream;\r\n\tname="data.bin"\r\n'
       b'Content-Transfer-Encoding: base64\r\n'
       b'Content-Disposition: attachment;\r\n\tfilename="data.bin"\r\n'
       b'\r\n'
       b'AAECAwQFBgcICQ==\r\n'
       b'\r\n'
       b'------=_NextPart_000_0001_01D2--\r\n'
       b'epilogue\r\n')
with open('%s/11_nextpart.eml' % folder, 'wb') as f:
    f.write(raw)

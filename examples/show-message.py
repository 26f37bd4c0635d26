#!/usr/bin/python3
"""Shows the last message of a Hudson base (show-message.py H <directory>) or
of a JAM base (show-message.py J <path and base name>) as a sysop's reader
would: the header, then the text, control lines marked with ^A."""
import struct
import sys
import time


def cp437(data):
    return data.decode("cp437")


def field(record, offset, capacity):
    length = min(record[offset], capacity)
    return cp437(record[offset + 1:offset + 1 + length])


def show(number, sender, recipient, subject, written, text):
    print("Message #%d  %s" % (number, written))
    print("  From: %s" % sender)
    print("  To:   %s" % recipient)
    print("  Subj: %s" % subject)
    print("  " + "-" * 70)
    lines = text.replace(b"\r\n", b"\r").split(b"\r")
    if lines and lines[-1] == b"":
        lines.pop()  # the CR that ends the last line
    for line in lines:
        shown = cp437(line)
        if shown.startswith("\x01"):
            shown = "^A" + shown[1:]
        print("  " + shown)


def hudson(directory):
    headers = open(directory + "/MSGHDR.BBS", "rb").read()
    if len(headers) < 187:
        sys.exit("no message in the Hudson base " + directory)
    header = headers[-187:]
    number, first_block, blocks = struct.unpack_from("<H", header, 0)[0], *struct.unpack_from("<HH", header, 8)
    with open(directory + "/MSGTXT.BBS", "rb") as texts:
        texts.seek(first_block * 256)
        data = texts.read(blocks * 256)
    text = b"".join(data[at + 1:at + 1 + data[at]] for at in range(0, len(data), 256))
    written = "%s %s, board %d" % (field(header, 33, 8), field(header, 27, 5), header[26])
    show(number, field(header, 78, 35), field(header, 42, 35), field(header, 114, 72), written, text)


def jam(base):
    headers = open(base + ".JHR", "rb").read()
    at, last = 1024, None
    while at + 76 <= len(headers):
        subfields = struct.unpack_from("<I", headers, at + 8)[0]
        last = at
        at += 76 + subfields
    if last is None:
        sys.exit("no message in the JAM base " + base)
    number, = struct.unpack_from("<I", headers, last + 48)
    written, = struct.unpack_from("<I", headers, last + 36)
    offset, length = struct.unpack_from("<II", headers, last + 60)
    names = {}
    at, end = last + 76, last + 76 + struct.unpack_from("<I", headers, last + 8)[0]
    while at + 8 <= end:
        kind, size = struct.unpack_from("<H2xI", headers, at)
        names.setdefault(kind, cp437(headers[at + 8:at + 8 + size]))
        at += 8 + size
    with open(base + ".JDT", "rb") as texts:
        texts.seek(offset)
        text = texts.read(length)
    show(number, names.get(2, ""), names.get(3, ""), names.get(6, ""),
         time.strftime("%d %b %y %H:%M:%S", time.gmtime(written)), text)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("H", "J"):
        sys.exit(__doc__)
    (hudson if sys.argv[1] == "H" else jam)(sys.argv[2])

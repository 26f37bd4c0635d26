#!/usr/bin/python3
"""Writes the sample board in examples/board: a board of two nodes whose
node 1 has just had John Doe drop carrier, with its users, its log of many
calls, an empty Hudson base for the users' notices and an empty JAM base for
the sysop's reports. Run it again after changing it; the files are committed."""
import os
import struct
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BOARD = os.path.join(HERE, "board")

USERS = [  # name, handle, security, language
    ("Sysop Person", "Sysop", 255, 0),
    ("Mary Smith", "Marigold", 100, 0),
    ("John Doe", "Johnny", 100, 0),
    ("Ann Example", "", 50, 0),
    ("Bob Tester", "Bobby T", 100, 0),
    ("Carla Caller", "", 20, 0),
]


def text_field(text, capacity):
    data = text.encode("cp437")[:capacity]
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def name_crc(name):
    # The board's key of a name: the CRC-32 of the upper-cased name without
    # its final inversion.
    return ~zlib.crc32(name.strip().upper().encode("cp437")) & 0xFFFFFFFF


def write(relative, data):
    path = os.path.join(BOARD, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def config_ra():
    record = bytearray(6331)
    record[995:995 + 61] = text_field("C:\\MSGBASE", 60)
    record[1410:1410 + 61] = text_field("C:\\RA\\RA*N.LOG", 60)
    return bytes(record)


def users():
    index, records = b"", b""
    for name, handle, security, language in USERS:
        index += struct.pack("<II", name_crc(name), name_crc(handle) if handle else 0)
        record = bytearray(1016)
        record[0:36] = text_field(name, 35)
        record[450:452] = struct.pack("<H", security)
        record[915] = language
        records += bytes(record)
    return index, records


def last_call():
    records = b""
    for name, handle, _, _ in USERS[1:]:
        record = bytearray(118)
        record[1:37] = text_field(name, 35)
        record[37:73] = text_field(handle, 35)
        records += bytes(record)
    return records


def call(date, start, name, events, baud=33600):
    hour, minute = start
    lines = ["", "----------  %s, RemoteAccess 2.62" % date]

    def at(step):
        total = hour * 60 + minute + step
        return "> %02d:%02d:%02d  " % (total // 60 % 24, total % 60, (step * 7) % 60)

    lines.append(at(0) + "Connect %d, ARQ/V34/LAPM/V42BIS" % baud)
    lines.append(at(0) + "%s on-line at %d bps" % (name, baud))
    for step, event in enumerate(events, 1):
        lines.append(at(step) + event)
    lines.append(at(len(events) + 1) + "%s off-line. Time used: %d minutes" % (name, len(events) + 2))
    return lines


def node_log():
    days = ["Wed 16 Dec 26", "Thu 17 Dec 26", "Fri 18 Dec 26", "Sat 19 Dec 26", "Sun 20 Dec 26"]
    callers = ["Mary Smith", "Bob Tester", "Ann Example", "Carla Caller", "John Doe", "Mary Smith"]
    lines = []
    for day_number, day in enumerate(days):
        for turn, name in enumerate(callers):
            events = ["Read message area 1", "Read message area %d" % (turn + 2), "Downloaded DOOR%d.ZIP" % turn]
            if (day_number + turn) % 7 == 3:
                events.append("Lost carrier")  # an earlier drop, long since counted
            if (day_number + turn) % 9 == 5:
                events.append("Sysop hung up")
            lines += call(day, (9 + 2 * turn, 5 * day_number), name, events)
    # The call that just ended: John Doe's line dropped.
    lines += call("Sun 20 Dec 26", (22, 5), "John Doe",
                  ["Read message area 1", "Entered message #12 in area 1", "Lost carrier"], 28800)
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def jam_base():
    info = bytearray(1024)
    struct.pack_into("<4sIIII", info, 0, b"JAM\0", int(time.mktime((2026, 12, 1, 0, 0, 0, 0, 0, -1))),
                     0, 0, 0xFFFFFFFF)
    struct.pack_into("<I", info, 20, 1)  # the first message number
    return bytes(info)


def main():
    write("ra/CONFIG.RA", config_ra())
    write("ra/RA1.LOG", node_log())
    write("ra/LASTCALL.BBS", last_call())
    index, records = users()
    write("msgbase/USERSIDX.BBS", index)
    write("msgbase/USERS.BBS", records)
    # An empty Hudson base: counters (the lowest message number 1) and four
    # empty files.
    write("msgbase/MSGINFO.BBS", struct.pack("<HHH", 1, 0, 0) + bytes(400))
    for name in ("MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"):
        write("msgbase/" + name, b"")
    write("jam/SYSOP.JHR", jam_base())
    for extension in (".JDT", ".JDX", ".JLR"):
        write("jam/SYSOP" + extension, b"")
    for keep in ("text/.keep", "work/.keep", "netmail/.keep"):
        write(keep, b"")


if __name__ == "__main__":
    main()

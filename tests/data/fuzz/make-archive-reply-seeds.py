#!/usr/bin/env python3
"""Writes the seeds of the archive and server-reply fuzzers: zip/ (small
archives) and replies/ (a call byte, then a reply). Run from this folder; the
output is deterministic."""
import io
import os
import zipfile

STORE = os.path.join("..", "server", "store")


def zipped(entries, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return out.getvalue()


def store(name):
    with open(os.path.join(STORE, name), "rb") as f:
        return f.read()


def demo(name):
    with open(os.path.join("..", "..", "..", "demo", "store", name), "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


pack = zipped([("P1.xml", b"<doc><pages/></doc>"), ("pics/a.jpg", b"\xff\xd8\xff\xd9"), ("b.jng", b"\x8bJNG")])
write("zip/seed-pack.zip", pack)
write("zip/seed-stored.zip", zipped([("a.txt", b"a" * 100), ("dir/", b""), ("b.txt", b"b")], zipfile.ZIP_STORED))
write("zip/seed-icons.zip", zipped([("ico%d.png" % i, bytes([i]) * 64) for i in range(4)]))

replies = {
    0: store("Getproducts.xml"),
    1: store("GetThemes.xml"),
    2: store("GetAcabados.xml"),
    3: store("GetViews.xml"),
    4: b"<templates><tapas/><cos><simples/><dobles/></cos></templates>",
    5: b"<cliparts><tapa/><cos/></cliparts>",
    8: b"<fondos><tapa/><cos><simples/><dobles/></cos></fondos>",
    9: b"<calendars><calendar id=\"1\" name=\"a\"><esp/></calendar></calendars>",
    10: zipped([("ico1.png", b"\x89PNG"), ("ico2.png", b"\x89PNG")]),
    11: store("GetFonts.xml"),
    12: demo("GetLangs.xml"),
    14: store("InitSession.xml"),
    15: demo("MagentoLogin.xml"),
    17: b"<db POS=\"1\" COUNT=\"2\"><FIELD NAME=\"a\" VALUE=\"b\"/></db>",
    18: pack,
}
for call in range(23):
    body = replies.get(call, b"<r><ID>1</ID></r>")
    write("replies/seed-%02d" % call, bytes([call]) + body)
    write("replies/seed-%02d-gzip" % call, bytes([call | 0x80]) + body)

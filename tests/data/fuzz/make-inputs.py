#!/usr/bin/env python3
"""Writes the small inputs that the fuzzers found crashes with (the regression
tests of tests/foundation, tests/model and tests/server read them) and a few
seeds for the fuzzers of fuzz/ (seed-*). Run from this folder; the output is
deterministic."""
import gzip
import struct
import zipfile
import zlib


def segment(marker, body):
    return b"\xFF" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body


def jpeg(width, height, app=b""):
    """A greyscale baseline JPEG of one 8x8 block whose frame header declares
    width x height: every block is flat grey (DC difference 0, end of block)."""
    dqt = segment(0xDB, b"\x00" + b"\x01" * 64)
    sof = segment(0xC0, b"\x08" + struct.pack(">HH", height, width) + b"\x01" + b"\x01\x11\x00")
    # One code of length 1 in each table: DC category 0, AC end of block.
    counts = b"\x01" + b"\x00" * 15
    dht = segment(0xC4, b"\x00" + counts + b"\x00" + b"\x10" + counts + b"\x00")
    sos = segment(0xDA, b"\x01\x01\x00\x00\x3F\x00")
    return b"\xFF\xD8" + app + dqt + sof + dht + sos + b"\x3F" + b"\xFF\xD9"


def exif_app1(date_time, sub_sec):
    """A little-endian EXIF block: IFD0 with the EXIF pointer, the EXIF IFD
    with DateTimeOriginal and SubSecTimeOriginal."""
    dto = date_time + b"\x00"
    sub = sub_sec + b"\x00"
    ifd0_at = 8
    exif_at = ifd0_at + 2 + 12 + 4
    data_at = exif_at + 2 + 2 * 12 + 4
    tiff = b"II*\x00" + struct.pack("<I", ifd0_at)
    tiff += struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, exif_at) + struct.pack("<I", 0)
    entries = [(0x9003, dto), (0x9291, sub)]
    data = b""
    ifd = struct.pack("<H", len(entries))
    for tag, value in entries:
        if len(value) <= 4:
            ifd += struct.pack("<HHI", tag, 2, len(value)) + value.ljust(4, b"\x00")
        else:
            ifd += struct.pack("<HHII", tag, 2, len(value), data_at + len(data))
            data += value + (b"\x00" if len(value) % 2 else b"")
    tiff += ifd + struct.pack("<I", 0) + data
    return segment(0xE1, b"Exif\x00\x00" + tiff)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height):
    """An RGBA PNG with a different colour and alpha in every pixel."""
    rows = b"".join(b"\x00" + b"".join(bytes([x * 40 % 256, y * 40 % 256, 200, 255 - x * 30 % 256])
                                          for x in range(width))
                    for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def jng(width, height):
    """A JNG of the grey JPEG with an 8-bit alpha plane in IDAT rows."""
    jhdr = struct.pack(">II", width, height) + bytes([14, 8, 8, 0, 8, 0, 0, 0])
    alpha = b"".join(b"\x00" + bytes((x * 31) % 256 for x in range(width)) for _ in range(height))
    return (b"\x8bJNG\r\n\x1a\n" + chunk(b"JHDR", jhdr) + chunk(b"JDAT", jpeg(width, height)) +
            chunk(b"IDAT", zlib.compress(alpha)) + chunk(b"IEND", b""))


def mng(width, height):
    """An MNG of one PNG frame."""
    mhdr = struct.pack(">IIIIIII", width, height, 1, 0, 0, 0, 1)
    return b"\x8aMNG\r\n\x1a\n" + chunk(b"MHDR", mhdr) + png(width, height)[8:] + chunk(b"MEND", b"")


def mng_frame(width, height):
    """An MNG of a 4 x 4 canvas whose one PNG frame declares width x height
    pixels and holds no rows."""
    mhdr = struct.pack(">IIIIIII", 4, 4, 1, 0, 0, 0, 1)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x8aMNG\r\n\x1a\n" + chunk(b"MHDR", mhdr) + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b"") + chunk(b"MEND", b""))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


# The decoder would allocate about 14 GB for this header.
write("jpeg-60000x60000.jpg", jpeg(60000, 60000))
# A frame of no height whose width alone would ask for gigabytes.
write("mng-0xa2000000x0.mng", mng_frame(0xA2000000, 0))
# A photo whose sub-second digits are "1e30".
write("exif-subsec-1e30.jpg", jpeg(8, 8, exif_app1(b"2021:07:14 18:30:05", b"1e30")))
# An SVG whose size is far beyond any integer.
write("svg-size-1e30.svg", b"<svg xmlns='http://www.w3.org/2000/svg' width='1e30' height='1e30mm'/>")
# A project whose shadow colour negates the smallest 64-bit integer.
write("project-shadow-min-int64.xml", b"<doc><Shadow color=\"-$8000000000000000\"/><pages/></doc>")
# A stored date of about 1e75 days (the regional decimal mark of "," ends it).
write("text-days-1e75.txt", b"1" * 76 + b",")
# 4 MiB of zeros: about 1000:1 once gzipped.
write("gzip-4mib-zeros.gz", gzip.compress(b"\x00" * (4 << 20), compresslevel=9, mtime=0))
# Read as a text box (the text layout's fuzzer reads every seed so): auto-size
# at 37 dpi, whose font size halves to 1.0036 pixels, where a halving no
# longer changes it.
write("textbox-halving-above-one-pixel.bin", png(4, 4))

# Seeds.
# A project archive one of whose entries has a name of 300 bytes, longer than
# any file system takes.
with zipfile.ZipFile("projectarchive/long-name.bvz", "w", zipfile.ZIP_STORED) as z:
    for name, data in (("0123456789ABCDEF0123456789ABCDE1.xml", b"<doc><pages/></doc>"),
                       ("f" * 296 + ".jpg", b"?")):
        z.writestr(zipfile.ZipInfo(name, date_time=(2021, 7, 14, 18, 30, 6)), data)
write("seed-rgba.png", png(4, 4))
write("seed-alpha.jng", jng(8, 8))
write("seed-frame.mng", mng(4, 4))
write("seed-photo.jpg", jpeg(8, 8, exif_app1(b"2021:07:14 18:30:05", b"25")))
write("seed-book_config.txt",
      b"[DIR]\r\nDIR1=/opt/photobook\r\n[URL]\r\nURL1=https://lab.example/book/book_isapi.dll\r\n"
      b"URL2=\"https://lab2.example/book\"\r\n[STORE]\r\nID=ST1\r\nLINKTYPE=0x1F\r\n"
      b"[SUBSTORE]\r\nID=SUB\r\nUSED_R=255\r\nLINE_W=2,5\r\n; a comment\r\n"
      b"[TEXT_INTRO1]\r\nES=Hola%20mundo\r\n[SIGN]\r\nID=SKIPCHECK\r\nID2=0123ABCD\r\n"
      b"[A\\B]\r\nX=0A0B0C\r\nD=14/07/2021\r\n")
write("seed-lastvalues-config.txt",
      b"[LASTVALUES]\r\nSTYLE=look.style\r\nBCK_MAIN_DIR=SLIDES\r\nBCK_MAIN=one.png\r\nLOGO=logo.png\r\n"
      b"APP_GUI_FONT=Liberation Sans\r\nAPP_GUI_FONT_BOLD=1\r\nAPP_BUTTONS_IDLE_BCK_R=300\r\n"
      b"APP_LINE_COLOR_W=3\r\nAPP_THUMBW=x6\r\nUPLOAD_SIZE=2400\r\nUPLOAD_RESIZE_FORMAT=PNG\r\n"
      b"IMAURL=https://help.example/0?a=1&b=2\r\nREGISTER_URL=https://shop.example/register\r\n"
      b"[OTHER]\r\nKEY=kept\r\n; a comment\r\n")
# The text layout's settings (28 bytes: a 60 x 20 mm box at 96 dpi, 12
# points, word wrap, justified in two columns), then its text.
write("seed-textbox.bin",
      struct.pack("<HHBHH", 6000, 2000, 72, 1200, 0x0180) + bytes([0, 0]) + struct.pack("<H", 0) +
      bytes([255, 0, 0, 0, 0, 100, 1, 3, 1, 128, 0, 128, 128, 0, 0]) +
      "Un instrumento de cuerda, la guitarra: caballo, llave y comunicación.".encode("utf-8"))

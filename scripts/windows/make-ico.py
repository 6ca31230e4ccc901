#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# make-ico.py OUT.ico IN-16.png IN-32.png ...: a Windows icon holding the PNG pictures as they
# are (the form Windows reads since Vista), one entry per picture, sizes from their headers.
import struct
import sys

out, pngs = sys.argv[1], sys.argv[2:]
images = [open(p, "rb").read() for p in pngs]
header = struct.pack("<HHH", 0, 1, len(images))
entries, offset = b"", 6 + 16 * len(images)
for data in images:
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    width, height = struct.unpack(">II", data[16:24])
    entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(out, "wb") as f:
    f.write(header + entries + b"".join(images))

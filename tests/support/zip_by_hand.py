"""Writes a zip in methods no tool here puts into one: Zstandard (93) and XZ (95).

    zip_by_hand.py ZIP FOLDER PACKER...

The files below FOLDER, in name order, are packed by the PACKERs in turn (the first file by
the first, and so on, round again); folders are stored entries. Packers:
    zstd           the zstd tool, the content size in the frame
    zstd-stream    the zstd tool reading a pipe: no content size in the frame
    zstd-frames    two frames, one for each half of the file
    zstd-long      a frame whose window is 2 GiB (zstd --long=31)
    xz             an .xz stream with a CRC-64 check (Python's lzma)
    xz-sha256      an .xz stream with a SHA-256 check
    xz-hugedict    an .xz stream whose block header asks for a 4 GiB dictionary
"""
import lzma
import os
import struct
import subprocess
import sys
import time
import zlib


def zstd(data, *options):
    return subprocess.run(["zstd", "-q", "-c", *options], input=data, check=True,
                          stdout=subprocess.PIPE).stdout


def xz_huge_dictionary(data):
    """Compressed with a small dictionary, then its size in the block header set to 4 GiB."""
    x = bytearray(lzma.compress(data, format=lzma.FORMAT_XZ,
                                filters=[{"id": lzma.FILTER_LZMA2, "dict_size": 1 << 16}]))
    end = 12 + (x[12] + 1) * 4  # the block header, behind the 12-byte stream header
    x[x.index(b"\x21\x01", 14, end) + 2] = 40  # LZMA2 filter, 1 byte of properties
    x[end - 4:end] = struct.pack("<I", zlib.crc32(x[12:end - 4]))
    return bytes(x)


PACKERS = {
    "zstd": lambda d: zstd(d, "-5"),
    "zstd-stream": lambda d: zstd(d, "--no-content-size"),
    "zstd-frames": lambda d: zstd(d[:len(d) // 2]) + zstd(d[len(d) // 2:]),
    "zstd-long": lambda d: zstd(d, "--long=31", "--no-content-size"),
    "xz": lambda d: lzma.compress(d, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64),
    "xz-sha256": lambda d: lzma.compress(d, format=lzma.FORMAT_XZ, check=lzma.CHECK_SHA256),
    "xz-hugedict": xz_huge_dictionary,
}
METHOD = {"zstd": 93, "xz": 95}


def main():
    path, folder, packers = sys.argv[1], sys.argv[2], sys.argv[3:]
    names = []
    for root, dirs, files in os.walk(folder):
        rel = os.path.relpath(root, folder)
        names += [os.path.normpath(os.path.join(rel, d)) + "/" for d in dirs]
        names += [os.path.normpath(os.path.join(rel, f)) for f in files]
    local, central, turn = b"", b"", 0
    for name in sorted(names):
        stamp = time.localtime(os.stat(os.path.join(folder, name)).st_mtime)
        if name.endswith("/"):
            method, plain, packed = 0, b"", b""
        else:
            plain = open(os.path.join(folder, name), "rb").read()
            packer = packers[turn % len(packers)]
            turn += 1
            method, packed = METHOD[packer.split("-")[0]], PACKERS[packer](plain)
        crc = zlib.crc32(plain)
        dos_time = stamp.tm_hour << 11 | stamp.tm_min << 5 | stamp.tm_sec // 2
        dos_date = (stamp.tm_year - 1980) << 9 | stamp.tm_mon << 5 | stamp.tm_mday
        fields = struct.pack("<HHHHHIIIHH", 63, 0, method, dos_time, dos_date, crc, len(packed),
                             len(plain), len(name), 0)
        central += (b"PK\1\2" + struct.pack("<H", 0x0300 | 63) + fields +
                    struct.pack("<HHHII", 0, 0, 0, (0o40755 if name.endswith("/") else 0o100644)
                                << 16, len(local)) + name.encode())
        local += b"PK\3\4" + fields + name.encode() + packed
    count = len(names)
    end = b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, count, count, len(central), len(local), 0)
    with open(path, "wb") as f:
        f.write(local + central + end)


main()

#!/usr/bin/env python3
"""Seed inputs for the fuzz targets.

    make_seeds.py sfx OUT --mksfx build/mksfx [--corpus DIR]
    make_seeds.py deflate OUT [--corpus DIR]
    make_seeds.py deflate64 OUT [--corpus DIR]
    make_seeds.py codecs OUT [--corpus DIR]

`sfx` writes whole self-extractors: small zips made here (plain, hostile names, comments,
encrypted, split) wrapped by mksfx around a small stand-in stub, and every small zip of the
corpus, wrapped by mksfx or, when mksfx refuses it, put behind a trailer as it is. `deflate`
writes raw deflate streams: made here with zlib in every strategy, the corpus's streams, and
the deflated entries of the corpus's zips. `deflate64` writes those and Deflate64 streams:
7-Zip's of the texts here and of a file with repeats 40000 bytes back, and fixed blocks with
matches longer than 258 bytes and distances past 32 KiB. `codecs` writes entries in bzip2,
LZMA, Zstandard and XZ behind the codecs target's header (the method's number 0-3, the
uncompressed size in three bytes): the texts here packed by Python (and the zstd tool), cut
short and with a byte flipped, and those entries of the corpus's zips. A missing corpus is
skipped.
"""
import argparse
import bz2
import io
import lzma
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

MAX_SEED = 64 * 1024
MAGIC = bytes([0x99, 0x1A, 0xB2, 0x7C, 0xEE, 0xF6, 0xD9, 0x42])


def stand_in_stub():
    # An MZ header of 32 paragraphs, and a stray 0x99 for the trailer search to step over.
    stub = bytearray(600)
    stub[0:2] = b"MZ"
    stub[8] = 32
    stub[550] = 0x99
    return bytes(stub)


def texts():
    rng = random.Random(1)
    words = b"the quick brown fox jumps over the lazy dog ".split()
    prose = b" ".join(rng.choice(words) for _ in range(3000))
    return {
        "empty": b"",
        "one": b"a",
        "prose": prose,
        "runs": b"a" * 1000 + b"b" * 300 + bytes(range(256)) * 4,
        "random": bytes(rng.getrandbits(8) for _ in range(3000)),
        "window": (prose * 5)[:33000],  # past one 32768-byte window
    }


def write_zip(path, entries, comment=b"", prefix=None):
    # With a prefix, zipfile appends to it and keeps the offsets absolute, as mksfx does.
    if prefix is not None:
        open(path, "wb").write(prefix)
    with zipfile.ZipFile(path, "a" if prefix is not None else "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, date_time=(2001, 2, 3, 4, 5, 6))
            info.compress_type = method
            if name.endswith("/"):
                info.external_attr = 0x10
            z.writestr(info, data)
        z.comment = comment


def own_zips(tmp, out):
    t = texts()
    S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    zips = {
        "plain": [("readme.txt", t["prose"][:500], D), ("data.bin", t["random"][:700], S)],
        "folders": [("docs/", b"", S), ("docs/sub/", b"", S), ("docs/sub/a.txt", b"A", S),
                    ("lone/b.txt", t["runs"], D)],
        "window": [("big.txt", t["window"], D)],
        "empty-file": [("zero.txt", b"", S), ("zero-deflated.txt", b"", D)],
        "hostile": [("../up.txt", b"up", S), ("a/../../up2.txt", b"up", S),
                    ("..\\back.txt", b"back", S), ("/root.txt", b"root", S),
                    ("\\root2.txt", b"root", S), ("C:\\drive.txt", b"drive", S),
                    ("\\\\server\\share\\unc.txt", b"unc", S), ("mixed/..\\../x.txt", b"x", S),
                    ("dots/.../x.txt", b"x", S), ("ok.txt", b"ok", S)],
        "long-names": [("n" * 255, b"255", S), ("m" * 300, b"300", S),
                       ("/".join(["d"] * 120) + "/deep.txt", b"deep", S)],
    }
    paths = []
    for name, entries in zips.items():
        path = os.path.join(tmp, name + ".zip")
        write_zip(path, entries)
        paths.append(path)
    # A comment holding the end-of-central-directory signature (which mksfx refuses, so
    # the self-extractor is made here), and an empty archive.
    write_zip(os.path.join(out, "comment.exe"), [("c.txt", b"comment", S)],
              comment=b"note PK\x05\x06 " + b"x" * 2000,
              prefix=stand_in_stub() + MAGIC + bytes([0, 1, 0]) + b"\0\0\0\0")
    path = os.path.join(tmp, "nothing.zip")
    write_zip(path, [])
    paths.append(path)
    # A name with a NUL byte, patched into both headers.
    path = os.path.join(tmp, "nul-name.zip")
    write_zip(path, [("nulXname.txt", b"nul", S)])
    data = open(path, "rb").read().replace(b"nulXname", b"nul\0name")
    open(path, "wb").write(data)
    paths.append(path)
    # Info-ZIP: encrypted entries, stored and deflated, and a streamed one with a descriptor.
    if shutil.which("zip"):
        src = os.path.join(tmp, "src")
        os.makedirs(src, exist_ok=True)
        open(os.path.join(src, "secret.txt"), "wb").write(t["prose"][:2000])
        open(os.path.join(src, "note.txt"), "wb").write(b"note\n")
        for level, name in (("-0", "crypt-stored.zip"), ("-6", "crypt-deflated.zip")):
            out = os.path.join(tmp, name)
            subprocess.run(["zip", "-q", level, "-P", "secret", out, "secret.txt", "note.txt"],
                           cwd=src, check=False)
            if os.path.exists(out):
                paths.append(out)
        out = os.path.join(tmp, "streamed.zip")
        with open(out, "wb") as f:
            subprocess.run(["zip", "-q", "-fz-", "-", "-"], input=t["prose"][:800], stdout=f, check=False)
        paths.append(out)
    # 7-Zip: WinZip AES (stored and deflated) and Deflate64.
    if shutil.which("7z"):
        src = os.path.join(tmp, "src7")
        os.makedirs(src, exist_ok=True)
        open(os.path.join(src, "secret.txt"), "wb").write(t["prose"][:3000])
        open(os.path.join(src, "tiny.txt"), "wb").write(b"tiny\n")
        for name, options in (("aes-stored.zip", ["-mx=0", "-mem=AES128", "-psecret"]),
                              ("aes-deflated.zip", ["-mem=AES256", "-psecret"]),
                              ("deflate64.zip", ["-mm=Deflate64"])):
            out = os.path.join(tmp, name)
            subprocess.run(["7z", "a", "-bd", "-bso0", "-tzip"] + options + [out, "secret.txt", "tiny.txt"],
                           cwd=src, check=False)
            if os.path.exists(out):
                paths.append(out)
    return paths


def raw_behind_trailer(zip_bytes, options=(0, 1, 0)):
    # What mksfx would not write: the zip as it is, its offsets not moved by the prefix.
    return stand_in_stub() + MAGIC + bytes(options) + b"\0\0\0\0" + zip_bytes


def sfx_seeds(args, out):
    tmp = tempfile.mkdtemp(prefix="sfxseeds-")
    try:
        stub = os.path.join(tmp, "stub.exe")
        open(stub, "wb").write(stand_in_stub())
        variants = [[], ["--quiet"], ["--confirm-overwrite", "--dest", "C:\\OUT",
                                       "--open", "readme.txt", "--title", "T", "--text", "x"]]
        count = 0

        def wrap(zip_path, name, options):
            nonlocal count
            target = os.path.join(out, name)
            result = subprocess.run([args.mksfx, "--stub", stub, "-o", target] + options +
                                    [zip_path], capture_output=True)
            if result.returncode == 0 and os.path.getsize(target) <= MAX_SEED:
                count += 1
                return True
            if os.path.exists(target):
                os.remove(target)
            return False

        for zip_path in own_zips(tmp, out):
            base = os.path.splitext(os.path.basename(zip_path))[0]
            for i, options in enumerate(variants):
                if not wrap(zip_path, "%s-%d.exe" % (base, i), options):
                    data = open(zip_path, "rb").read()
                    open(os.path.join(out, base + ".raw.exe"), "wb").write(
                        raw_behind_trailer(data))
                    count += 1
                    break
        # A split set's first and second volumes, each a seed of its own.
        big = os.path.join(tmp, "split.zip")
        write_zip(big, [("part-%d.txt" % i, texts()["random"], zipfile.ZIP_STORED)
                        for i in range(4)])
        split_dir = os.path.join(tmp, "split")
        os.makedirs(split_dir)
        subprocess.run([args.mksfx, "--stub", stub, "-o", os.path.join(split_dir, "SETUP.EXE"),
                        "--volume-size", "8K", big], capture_output=True)
        for name in sorted(os.listdir(split_dir))[:2]:
            shutil.copy(os.path.join(split_dir, name), os.path.join(out, "split-" + name))
            count += 1
        for path in corpus_files(args.corpus, (".zip", ".ZIP", ".notzip")):
            rel = os.path.relpath(path, args.corpus).replace(os.sep, "_")
            if not wrap(path, rel + ".exe", ["--quiet"]):
                data = open(path, "rb").read()
                open(os.path.join(out, rel + ".raw.exe"), "wb").write(raw_behind_trailer(data))
                count += 1
        return count
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def corpus_files(corpus, suffixes):
    if not corpus or not os.path.isdir(corpus):
        return []
    found = []
    for folder, _, names in os.walk(corpus):
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith(suffixes) and os.path.getsize(path) <= MAX_SEED:
                found.append(path)
    return sorted(found)


def deflated_entries(path, method=zipfile.ZIP_DEFLATED, sizes=False):
    # The raw data of each entry of the method, read from behind its local header (with its
    # uncompressed size when sizes is set).
    streams = []
    try:
        data = open(path, "rb").read()
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            for info in z.infolist():
                if info.compress_type != method or info.flag_bits & 1:
                    continue
                at = info.header_offset
                if data[at:at + 4] != b"PK\x03\x04":
                    continue
                name_length, extra_length = struct.unpack("<HH", data[at + 26:at + 30])
                start = at + 30 + name_length + extra_length
                stream = data[start:start + info.compress_size]
                if 0 < len(stream) <= MAX_SEED:
                    streams.append((stream, info.file_size) if sizes else stream)
    except Exception:
        pass
    return streams


def deflate_seeds(args, out):
    count = 0

    def put(name, stream):
        nonlocal count
        open(os.path.join(out, name), "wb").write(stream)
        count += 1

    strategies = {"default": zlib.Z_DEFAULT_STRATEGY, "fixed": zlib.Z_FIXED,
                  "huffman": zlib.Z_HUFFMAN_ONLY, "rle": zlib.Z_RLE,
                  "filtered": zlib.Z_FILTERED}
    for name, data in texts().items():
        for sname, strategy in strategies.items():
            for level in (0, 1, 9):
                for wbits in (-15, -9):
                    c = zlib.compressobj(level, zlib.DEFLATED, wbits, 8, strategy)
                    put("%s-%s-%d%d.deflate" % (name, sname, level, -wbits),
                        c.compress(data) + c.flush())
    # Several blocks: a full flush between pieces, and a stream without its final block.
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    prose = texts()["prose"]
    put("flushed.deflate", c.compress(prose[:3000]) + c.flush(zlib.Z_FULL_FLUSH) +
        c.compress(prose[3000:6000]) + c.flush())
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    put("unfinished.deflate", c.compress(prose[:4000]) + c.flush(zlib.Z_SYNC_FLUSH))
    for path in corpus_files(args.corpus, (".deflate", ".raw", ".golden", ".expect",
                                           ".expect-noinput")):
        put(os.path.relpath(path, args.corpus).replace(os.sep, "_"), open(path, "rb").read())
    for path in corpus_files(args.corpus, (".zip", ".ZIP")):
        rel = os.path.relpath(path, args.corpus).replace(os.sep, "_")
        for i, stream in enumerate(deflated_entries(path)):
            put("%s.%d.deflate" % (rel, i), stream)
    return count


class BitWriter:
    def __init__(self):
        self.value, self.count = 0, 0

    def bits(self, value, n):  # least significant bit first
        self.value |= value << self.count
        self.count += n

    def code(self, code, n):  # a Huffman code, first bit highest
        for i in range(n - 1, -1, -1):
            self.bits((code >> i) & 1, 1)

    def fixed_symbol(self, symbol):
        if symbol < 144:
            self.code(0x30 + symbol, 8)
        elif symbol < 256:
            self.code(0x190 + symbol - 144, 9)
        elif symbol < 280:
            self.code(symbol - 256, 7)
        else:
            self.code(0xC0 + symbol - 280, 8)

    def data(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def long_match_stream(prefix, length, distance):
    # A fixed block: the prefix as literals, then one match of Deflate64's length symbol 285
    # (base 3, 16 extra bits) and a distance of symbol 0, 29, 30 or 31, then the end.
    w = BitWriter()
    w.bits(1, 1)
    w.bits(1, 2)
    for b in prefix:
        w.fixed_symbol(b)
    w.fixed_symbol(285)
    w.bits(length - 3, 16)
    for symbol, base in ((31, 49153), (30, 32769), (29, 24577), (0, 1)):
        if distance >= base:
            w.code(symbol, 5)
            w.bits(distance - base, {31: 14, 30: 14, 29: 13, 0: 0}[symbol])
            break
    w.fixed_symbol(256)
    return w.data()


def deflate64_seeds(args, out):
    count = deflate_seeds(args, out)
    rng = random.Random(7)
    noise = bytes(rng.getrandbits(8) for _ in range(50000))
    for name, length, distance in (("run", 65538, 1), ("far", 300, 32769), ("farthest", 259, 49200)):
        open(os.path.join(out, "long-%s.deflate64" % name), "wb").write(
            long_match_stream(noise[:distance], length, distance))
        count += 1
    if not shutil.which("7z"):
        return count
    tmp = tempfile.mkdtemp(prefix="sfxseeds-")
    try:
        files = dict(texts())
        files["repeats"] = noise[:40000] * 3
        for name, data in files.items():
            open(os.path.join(tmp, name), "wb").write(data)
        for level in ("-mx=1", "-mx=9"):
            path = os.path.join(tmp, "out%s.zip" % level)
            subprocess.run(["7z", "a", "-bd", "-bso0", "-tzip", "-mm=Deflate64", level, path] +
                           sorted(files), cwd=tmp, check=False)
            for i, stream in enumerate(deflated_entries(path, 9)):
                open(os.path.join(out, "7z%s.%d.deflate64" % (level, i)), "wb").write(stream)
                count += 1
    finally:
        shutil.rmtree(tmp)
    return count


CODEC_METHODS = (12, 14, 93, 95)  # the codecs target's method numbers, in its order


def codec_pack(method, data):
    if method == 12:
        return bz2.compress(data)
    if method == 14:
        # The zip form: version, properties size, properties, then the raw stream.
        c = zipfile.LZMACompressor()
        return c.compress(data) + c.flush()
    if method == 93:
        if not shutil.which("zstd"):
            return None
        return subprocess.run(["zstd", "-q", "-c"], input=data, check=True,
                              stdout=subprocess.PIPE).stdout
    return lzma.compress(data, format=lzma.FORMAT_XZ)


def codecs_seeds(args, out):
    count = 0

    def put(name, method, size, stream):
        nonlocal count
        header = bytes([CODEC_METHODS.index(method)]) + struct.pack("<I", size)[:3]
        open(os.path.join(out, name), "wb").write(header + stream)
        count += 1

    for name, data in texts().items():
        for method in CODEC_METHODS:
            stream = codec_pack(method, data)
            if stream is None:
                continue
            put("%s.%d" % (name, method), method, len(data), stream)
            put("%s.%d.cut" % (name, method), method, len(data), stream[:len(stream) // 2])
            flipped = bytearray(stream)
            flipped[len(stream) // 2] ^= 0x10
            put("%s.%d.flipped" % (name, method), method, len(data), bytes(flipped))
    for path in corpus_files(args.corpus, (".zip", ".ZIP")):
        rel = os.path.relpath(path, args.corpus).replace(os.sep, "_")
        for method in CODEC_METHODS:
            for i, (stream, size) in enumerate(deflated_entries(path, method, True)):
                if size < 1 << 24:
                    put("%s.%d.%d" % (rel, method, i), method, size, stream)
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["sfx", "deflate", "deflate64", "codecs"])
    parser.add_argument("out")
    parser.add_argument("--mksfx")
    parser.add_argument("--corpus")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.kind == "sfx":
        if not args.mksfx:
            parser.error("sfx seeds need --mksfx")
        count = sfx_seeds(args, args.out)
    elif args.kind == "deflate64":
        count = deflate64_seeds(args, args.out)
    elif args.kind == "codecs":
        count = codecs_seeds(args, args.out)
    else:
        count = deflate_seeds(args, args.out)
    print("%d %s seeds in %s" % (count, args.kind, args.out))


if __name__ == "__main__":
    sys.exit(main())

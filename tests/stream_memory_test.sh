#!/bin/bash
# The memory an LZMA, XZ or Zstandard stream may ask for: its dictionary or window is honoured
# up to twice its entry's size (at least 256 MiB), never beyond half the machine's memory
# (W16_MEMORY plays the machine), and a stream refused, or whose memory could not be had
# (under ulimit -v), is said to need more memory, not to be damaged. The streams are a few KB
# whose headers ask for the most; an entry may claim more than its data gives (it is then
# damaged, once its stream was let through).
. "$2/tests/support/stub_run.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
# A sanitizer build's stub (linked dynamically) reserves its shadow memory at start, which no
# small ulimit -v leaves room for: the cases under one are left out there.
sanitized=
readelf -d "$build/sfxstub" | grep -q NEEDED && sanitized=1

# make_zip ZIP PACKER CLAIMED: one entry, e.bin, 3000 bytes of text packed by PACKER and
# claimed to be CLAIMED bytes long (0: its true size).
#   lzma:DICT  raw LZMA with DICT in its properties (packed with a small dictionary)
#   xz:BYTE    an .xz stream whose block header's LZMA2 dictionary byte is BYTE (40: 4 GiB)
#   zstd:LOG   zstd --long=LOG reading a pipe: the window is 2^LOG, no content size
make_zip() {
    python3 - "$@" <<'PY'
import lzma, struct, subprocess, sys, zlib
path, packer, claimed = sys.argv[1], sys.argv[2], int(sys.argv[3])
kind, value = packer.split(":")
value = int(value, 0)
data = b"".join(b"line %d of the entry\n" % i for i in range(200))[:3000]
small = {"id": lzma.FILTER_LZMA1 if kind == "lzma" else lzma.FILTER_LZMA2, "dict_size": 1 << 16}
if kind == "lzma":
    method, flags = 14, 2
    raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[small])
    packed = struct.pack("<BBHBI", 9, 4, 5, 0x5D, value) + raw
elif kind == "xz":
    method, flags = 95, 0
    x = bytearray(lzma.compress(data, format=lzma.FORMAT_XZ, filters=[small]))
    end = 12 + (x[12] + 1) * 4  # the block header, behind the 12-byte stream header
    x[x.index(b"\x21\x01", 14, end) + 2] = value
    x[end - 4:end] = struct.pack("<I", zlib.crc32(x[12:end - 4]))
    packed = bytes(x)
else:
    method, flags = 93, 0
    packed = subprocess.run(["zstd", "-q", "-c", "--long=%d" % value, "--no-content-size"],
                            input=data, check=True, stdout=subprocess.PIPE).stdout
size = claimed or len(data)
fields = struct.pack("<HHHHHIIIHH", 20, flags, method, 0, 0x5821, zlib.crc32(data), len(packed),
                     size, 5, 0)
central = b"PK\1\2" + struct.pack("<H", 0x0314) + fields + struct.pack("<HHHII", 0, 0, 0, 0, 0)
local = b"PK\3\4" + fields + b"e.bin" + packed
end = b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central) + 5, len(local), 0)
open(path, "wb").write(local + central + b"e.bin" + end)
PY
}

# expect PACKER CLAIMED MEMORY_MIB ULIMIT_KB OUTCOME: the self-extractor of make_zip's zip,
# tested (-t) on a machine of MEMORY_MIB under ulimit -v ULIMIT_KB (-: none), ends as OUTCOME
# says: ok, memory (it needs more memory) or damaged.
expect() {
    local exe="$work/e.exe" status=0 line
    if [ -n "$sanitized" ] && [ "$4" != - ]; then
        echo "skipped in a sanitizer build: $*"
        return 0
    fi
    make_zip "$work/e.zip" "$1" "$2" && make_sfx "$exe" "$work/e.zip" || return 1
    (
        [ "$4" = - ] || ulimit -v "$4"
        W16_MEMORY=$3 timeout 60 "$exe" -t >"$work/stdout" 2>"$work/stderr"
    ) || status=$?
    case $5 in
    ok) [ "$status" = 0 ] && grep -q "^No errors detected" "$work/stdout" && return 0 ;;
    memory) line="e.bin: it needs more memory than this program allows" ;;
    damaged) line="e.bin: damaged data (it fails to decode or to match its CRC-32)" ;;
    esac
    [ -n "$line" ] && [ "$status" = 3 ] && [ "$(cat "$work/stderr")" = "$line" ] && return 0
    echo "$*: exit status $status; standard error: $(cat "$work/stderr")" >&2
    return 1
}

GiB=$((1 << 30))
while read -r packer claimed memory limit outcome why; do
    [ -z "$packer" ] || [ "${packer:0:1}" = "#" ] && continue
    expect "$packer" "$claimed" "$memory" "$limit" "$outcome" || fail "$why"
done <<EOF
# Real tools' streams on a small entry: an LZMA dictionary is cut to the entry, an XZ one or a
# Zstandard window of up to 256 MiB is honoured.
lzma:0xFFFFFFFF 0 16384 - ok an LZMA dictionary of 4 GiB on a small entry
xz:31 0 16384 - ok an XZ dictionary of 192 MiB on a small entry
zstd:28 0 16384 - ok a Zstandard window of 256 MiB on a small entry
# Beyond 256 MiB, up to twice the entry's size: a 512 MiB window over 300 MB is let through.
zstd:29 300000000 16384 - damaged a Zstandard window of 512 MiB over 300 MB
zstd:30 300000000 16384 - memory a Zstandard window of 1 GiB over 300 MB
xz:40 3000 16384 - memory an XZ dictionary of 4 GiB on a small entry
# An entry that claims 4 GiB on a machine of 512 MiB: each header is refused before the data.
lzma:0xFFFFFFFF $((4 * GiB - 65536)) 512 - memory an LZMA dictionary of 4 GiB on a small machine
xz:40 $((4 * GiB - 65536)) 512 - memory an XZ dictionary of 4 GiB on a small machine
zstd:31 $((4 * GiB - 65536)) 512 - memory a Zstandard window of 2 GiB on a small machine
zstd:28 $((4 * GiB - 65536)) 512 - damaged a Zstandard window of 256 MiB on a small machine
# Let through on a large machine, the memory cannot be had in 1 GB of address space.
lzma:0xFFFFFFFF $((4 * GiB - 65536)) 65536 1000000 memory an LZMA dictionary beyond ulimit -v
xz:40 $((4 * GiB - 65536)) 65536 1000000 memory an XZ dictionary beyond ulimit -v
zstd:31 $((4 * GiB - 65536)) 65536 1000000 memory a Zstandard window beyond ulimit -v
EOF
finish

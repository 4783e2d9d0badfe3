#!/bin/bash
# The self-extractor's command line: help, version and usage errors; listing, testing and
# unattended extraction of single archives, encrypted ones and multi-volume sets; -o and -n
# against existing files. All without a display: none of these may open a window.
. "$2/tests/support/stub_run.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

mkdir -p "$work/sample/docs/empty"
echo "Hello from the command line." > "$work/sample/readme.txt"
seq 1 50000 > "$work/sample/docs/numbers.txt"
head -c 200000 /dev/urandom > "$work/sample/docs/noise.bin"
(cd "$work/sample" && zip -q -X -r ../plain.zip readme.txt docs)
echo "behind a password" > "$work/sample/secret.txt"
(cd "$work/sample" && zip -q -X -P secret ../locked.zip secret.txt readme.txt)
make_sfx "$work/plain.exe" "$work/plain.zip"
make_sfx "$work/ask.exe" "$work/plain.zip" --confirm-overwrite
make_sfx "$work/quiet.exe" "$work/plain.zip" --quiet
make_sfx "$work/locked.exe" "$work/locked.zip"
# One entry's data damaged (a byte inside the deflated numbers), the others whole.
python3 - "$work/plain.zip" "$work/damaged.zip" <<'PY'
import sys, zipfile
data = bytearray(open(sys.argv[1], 'rb').read())
info = zipfile.ZipFile(sys.argv[1]).getinfo('docs/numbers.txt')
start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
data[start + info.compress_size // 2] ^= 0x55
open(sys.argv[2], 'wb').write(data)
PY
make_sfx "$work/damaged.exe" "$work/damaged.zip"
# A multi-volume set: volumes a little larger than the stub, its data cut across them.
stub_size=$(stat -c %s "$build/sfxstub")
mkdir -p "$work/set" "$work/cutzero"
make_sfx "$work/set/SETUP.EXE" "$work/plain.zip" --volume-size $((stub_size + 60000))
make_sfx "$work/cutzero/SETUP.EXE" "$work/plain.zip" --volume-size $((stub_size + 60000)) --cut-sizes zero

# run EXE ARGS...: runs it (at most 30 seconds) in $work/run, or in its own folder when it is
# a volume of a set (the stub finds the next volumes in the current folder); status in
# $status, standard output in $work/stdout, standard error in $work/stderr.
run() {
    local exe=$1 folder="$work/run"
    shift
    mkdir -p "$folder"
    case $exe in */SETUP.EXE) folder=$(dirname "$exe") ;; esac
    run_in "$folder" "$exe" "$@"
}

# run_in FOLDER EXE ARGS...: as run, in FOLDER.
run_in() {
    local folder=$1 exe=$2
    shift 2
    status=0
    (cd "$folder" && timeout 30 "$exe" "$@" >"$work/stdout" 2>"$work/stderr") || status=$?
}

expect_status() {
    [ "$status" = "$1" ] || { echo "exit status $status, not $1: $(cat "$work/stderr")" >&2; return 1; }
}

# Nothing in the run's folder, nor beside the volumes of the sets.
nothing_written() {
    [ -z "$(ls -A "$work/run"; ls -A "$work/set" "$work/cutzero" | grep -v '^SETUP[0-9]*.EXE$' | grep -v '^$' | grep -v ':$')" ] || { echo "written: $(ls -A "$work/run")" >&2; return 1; }
}

help_and_version() {
    run "$work/plain.exe" --help && expect_status 0 || return 1
    grep -q -- "--password-file FILE" "$work/stdout" || { echo "no usage on standard output" >&2; return 1; }
    [ ! -s "$work/stderr" ] || return 1
    run "$work/plain.exe" -h && expect_status 0 || return 1
    run "$work/plain.exe" -v && expect_status 0 || return 1
    grep -q "^sfxstub " "$work/stdout" || return 1
    run "$work/plain.exe" --version && expect_status 0
}

usage_errors() {
    local args
    for args in "-x" "--bogus" "--bogus=1" "--list=1" "-d" "--dest" "--password-file" "-o -n" "-on" "-l -t" "stray" "-q -z"; do
        run "$work/plain.exe" $args
        expect_status 2 || { echo "for: $args" >&2; return 1; }
        grep -q "^usage: plain.exe \[options\]" "$work/stderr" || { echo "no usage on standard error for: $args" >&2; return 1; }
        [ ! -s "$work/stdout" ] || return 1
        nothing_written || return 1
    done
}

# The listing is laid out as unzip's: the same lines but the archive's name.
lists_as_unzip() {
    local exe
    for exe in "$work/plain.exe" "$work/set/SETUP.EXE" "$work/cutzero/SETUP.EXE"; do
        run "$exe" -l && expect_status 0 || return 1
        unzip -l "$work/plain.zip" | tail -n +2 > "$work/expected"
        head -1 "$work/stdout" | grep -qx "Archive:  $(basename "$exe")" || return 1
        tail -n +2 "$work/stdout" | diff "$work/expected" - >&2 || { echo "listing of $exe" >&2; return 1; }
        nothing_written || return 1
    done
}

# Sizes declared by Zip64 that sum past 64 bits: the total is held at the largest, never
# below an entry's.
huge_listed_sizes() {
    python3 - "$work/huge.zip" <<'PY'
import struct, sys
local = central = b''
for i in range(5):
    name = b'f%d' % i
    extra = struct.pack('<HHQQ', 1, 16, 1 << 62, 1)
    offset = len(local)
    local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0x21, 0x8cdc1683,
                         0xffffffff, 0xffffffff, len(name), len(extra)) + name + extra + b'x'
    extra = struct.pack('<HHQQQ', 1, 24, 1 << 62, 1, offset)
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x031e, 45, 0, 0, 0, 0x21,
                           0x8cdc1683, 0xffffffff, 0xffffffff, len(name), len(extra), 0, 0, 0,
                           0o100644 << 16, 0xffffffff) + name + extra
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 5, 5, len(central), len(local), 0)
open(sys.argv[1], 'wb').write(local + central + end)
PY
    make_sfx "$work/huge.exe" "$work/huge.zip" || return 1
    run "$work/huge.exe" -l && expect_status 0 || return 1
    local largest total
    largest=$(grep ' f[0-9]$' "$work/stdout" | awk '{print $1}' | sort -u)
    total=$(tail -1 "$work/stdout" | awk '{print $1}')
    [ "$(tail -1 "$work/stdout" | awk '{print $2}')" = 5 ] &&
        python3 -c "import sys; sys.exit(not $total >= $largest > 0)" ||
        { cat "$work/stdout" >&2; return 1; }
}

# A name holding a newline and an escape sequence: one line an entry in the listing, no
# control byte on the terminal, and the file made with its name as it is.
control_bytes_in_names() {
    python3 - "$work/controls.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('forged\n        0  2025-01-01 12:00   other.txt', 'x')
    z.writestr('esc\x1b[31mred.txt', 'y')
    z.writestr('csi\u009b2Jnel\u0085.txt', 'z')
PY
    make_sfx "$work/controls.exe" "$work/controls.zip" || return 1
    run "$work/controls.exe" -l && expect_status 0 || return 1
    [ "$(wc -l < "$work/stdout")" = 8 ] && ! grep -q "$(printf '\033')" "$work/stdout" &&
        grep -q ' csi?2Jnel?\.txt$' "$work/stdout" || { cat -A "$work/stdout" >&2; return 1; }
    rm -rf "$work/out"
    run "$work/controls.exe" -q -d "$work/out" && expect_status 0 || return 1
    [ -f "$work/out/$(printf 'esc\033[31mred.txt')" ] && [ -f "$work/out/$(printf 'csi\302\2332Jnel\302\205.txt')" ] || return 1
    # The overwrite question for such a name, on standard error: its own line, whole.
    make_sfx "$work/controls-ask.exe" "$work/controls.zip" --confirm-overwrite || return 1
    run "$work/controls-ask.exe" -q -d "$work/out" && expect_status 3 || return 1
    [ "$(grep -c 'Overwrite it? (no window to ask in)$' "$work/stderr")" = 3 ] &&
        [ "$(grep -c ': not extracted: ' "$work/stderr")" = 3 ] || { cat -A "$work/stderr" >&2; return 1; }
}

tests_entries() {
    local exe
    for exe in "$work/plain.exe" "$work/set/SETUP.EXE" "$work/cutzero/SETUP.EXE"; do
        run "$exe" -t && expect_status 0 || return 1
        grep -q "^No errors detected" "$work/stdout" || return 1
        nothing_written || return 1
    done
    echo secret > "$work/pw"
    run "$work/locked.exe" -t --password-file "$work/pw" && expect_status 0 || return 1
    # One damaged entry: one line naming it, exit status 3, nothing written.
    run "$work/damaged.exe" -t && expect_status 3 || return 1
    [ "$(wc -l < "$work/stderr")" = 1 ] && grep -q "^docs/numbers.txt: " "$work/stderr" ||
        { echo "standard error: $(cat "$work/stderr")" >&2; return 1; }
    nothing_written
}

extracts_unattended() {
    local exe
    for exe in "$work/plain.exe" "$work/set/SETUP.EXE" "$work/cutzero/SETUP.EXE"; do
        rm -rf "$work/out"
        run "$exe" -q -d "$work/out/new/folder" && expect_status 0 || return 1
        same_as_unzip "$work/plain.zip" "$work/out/new/folder" || return 1
    done
    # The archive's own quiet mode, -d alone: into -d's folder, not the current one.
    rm -rf "$work/out"
    mkdir -p "$work/out"
    run "$work/quiet.exe" -d "$work/out" && expect_status 0 || return 1
    same_as_unzip "$work/plain.zip" "$work/out" || return 1
    nothing_written || return 1
    # A destination longer than the 259 bytes a DOS path could hold.
    local deep="$work/deep"
    for i in 1 2 3 4 5 6; do deep="$deep/$(printf 'folder%.0s' 1 2 3 4 5 6 7 8 9 10)"; done
    run "$work/plain.exe" -q -d "$deep" && expect_status 0 || return 1
    same_as_unzip "$work/plain.zip" "$deep" || return 1
    rm -rf "$work/deep"
    # Relative to the current folder; -d's value in the same argument.
    run "$work/plain.exe" -q -drel && expect_status 0 || return 1
    same_as_unzip "$work/plain.zip" "$work/run/rel" || return 1
    rm -rf "$work/run/rel"
    # The password from a file and from standard input.
    rm -rf "$work/out"
    run "$work/locked.exe" -q -d "$work/out" --password-file "$work/pw" && expect_status 0 || return 1
    same_as_unzip "$work/locked.zip" "$work/out" secret || return 1
    rm -rf "$work/out"
    status=0
    echo secret | (cd "$work/run" && timeout 30 "$work/locked.exe" --quiet --dest "$work/out" \
        --password-file - 2>"$work/stderr") || status=$?
    expect_status 0 && same_as_unzip "$work/locked.zip" "$work/out" secret || return 1
    # Long options with their values behind "=", as getopt_long takes them.
    rm -rf "$work/out"
    run "$work/locked.exe" --quiet --dest="$work/out" --password-file="$work/pw" && expect_status 0 ||
        return 1
    same_as_unzip "$work/locked.zip" "$work/out" secret || return 1
    # A password of 110 bytes, from a file: UTF-8 bytes as zip took them. A file that cannot
    # be read says so in one line, with the host's reason.
    local long
    long=$(printf 'pässwörd-%.0s' 1 2 3 4 5 6 7 8 9 10)
    (cd "$work/sample" && zip -q -X -P "$long" ../long.zip secret.txt) || return 1
    make_sfx "$work/long.exe" "$work/long.zip" || return 1
    echo "$long" > "$work/long.pw"
    rm -rf "$work/out"
    run "$work/long.exe" -q -d "$work/out" --password-file "$work/long.pw" && expect_status 0 ||
        return 1
    same_as_unzip "$work/long.zip" "$work/out" "$long" || return 1
    local file reason
    while IFS='|' read -r file reason; do
        run "$work/long.exe" -q -d "$work/out" --password-file "$file" && expect_status 2 || return 1
        [ "$(cat "$work/stderr")" = "long.exe: cannot read the password file $file ($reason)" ] ||
            { echo "standard error: $(cat "$work/stderr")" >&2; return 1; }
    done <<EOF
$work/none|No such file or directory
$work/sample|Is a directory
EOF
    # A password file without an end, or a line far too long: refused at once (a run that read
    # it whole would not end within the time).
    run "$work/locked.exe" -q -d "$work/out" --password-file /dev/zero && expect_status 2 ||
        return 1
    status=0
    yes | tr -d '\n' | (cd "$work/run" && timeout 30 "$work/locked.exe" \
        -q -d "$work/out" --password-file - 2>"$work/stderr") || status=$?
    expect_status 2 && grep -q "the password is not a line of text of at most 256 bytes" "$work/stderr"
}

# run_limited LIMIT EXE ARGS...: as run, with at most LIMIT files open.
run_limited() {
    local limit=$1
    shift
    mkdir -p "$work/run"
    status=0
    (cd "$work/run" && ulimit -n "$limit" && timeout 30 "$@" >"$work/stdout" 2>"$work/stderr") ||
        status=$?
}

# A deep tree takes few open files: its deepest file is made, and the files after it too, with
# 20 files open at most; and 1,100 levels (a path of 2.2 KB) with the usual 1,024.
deep_trees() {
    local tree="$work/deeptree" p i
    p=$tree
    for i in $(seq 40); do p="$p/d$i"; done
    mkdir -p "$p" && echo x > "$p/f" || return 1
    for i in $(seq 30); do echo "$i" > "$tree/file$i"; done
    (cd "$tree" && zip -q -X -r ../deeptree.zip .) && make_sfx "$work/deeptree.exe" "$work/deeptree.zip" ||
        return 1
    rm -rf "$work/out"
    run_limited 20 "$work/deeptree.exe" -q -d "$work/out"
    expect_status 0 && same_as_unzip "$work/deeptree.zip" "$work/out" || return 1
    python3 - "$work/deeper.zip" <<'PY' && make_sfx "$work/deeper.exe" "$work/deeper.zip" || return 1
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('a/' * 1100 + 'f.txt', 'deep\n')
    z.writestr('top.txt', 'top\n')
PY
    rm -rf "$work/out"
    run_limited 1024 "$work/deeper.exe" -q -d "$work/out"
    expect_status 0 && same_as_unzip "$work/deeper.zip" "$work/out"
}

# An archive that asks before replacing: -n keeps the file, -o replaces it, neither asks.
overwrite_options() {
    rm -rf "$work/out"
    mkdir -p "$work/out"
    echo "kept" > "$work/out/readme.txt"
    run "$work/ask.exe" -q -n -d "$work/out" && expect_status 0 || return 1
    [ "$(cat "$work/out/readme.txt")" = kept ] || { echo "-n replaced the file" >&2; return 1; }
    [ -s "$work/out/docs/numbers.txt" ] || return 1
    run "$work/ask.exe" -qo -d "$work/out" && expect_status 0 || return 1
    same_as_unzip "$work/plain.zip" "$work/out"
}

# A folder that cannot be made is refused with a message under the program's own name (its
# one line: no usage, as it is no usage error), and no window.
unmakeable_folder() {
    local dest text
    echo file > "$work/blocker"
    while IFS='|' read -r dest text; do
        run "$work/plain.exe" -q -d "$work/$dest"
        expect_status 2 && [ "$(cat "$work/stderr")" = "plain.exe: cannot create the folder $work/$dest$text" ] ||
            { cat "$work/stderr" >&2; return 1; }
    done <<'CASES'
blocker/sub/deeper| (a file stands in the place of one of its folders)
blocker| (a file stands in its place)
CASES
}

# A disk that refuses the files: each entry's line says why, as the host said it. Small tmpfs
# mounts (root only): full (the write falls short), no inode for another file, read-only, and
# for a user without write permission a folder of mode 555.
refusing_disks() {
    local mnt="$work/mnt" options name cause
    if [ "$(id -u)" != 0 ] || ! mkdir -p "$mnt" || ! mount -t tmpfs -o size=64k tmpfs "$mnt"; then
        echo "refusing disks: skipped (no tmpfs can be mounted)"
        return 0
    fi
    umount "$mnt"
    while IFS='|' read -r options name cause; do
        mount -t tmpfs -o "$options" tmpfs "$mnt" || return 1
        run "$work/plain.exe" -q -d "$mnt"
        umount "$mnt"
        expect_status 3 || return 1
        grep -qxF "$name: not extracted: it could not be written ($cause)" "$work/stderr" ||
            { echo "$options: $(cat "$work/stderr")" >&2; return 1; }
    done <<'CASES'
size=64k|docs/numbers.txt|the disk is full
nr_inodes=1|readme.txt|no room for more files on the disk
ro|readme.txt|the disk is read-only
CASES
    # A destination that cannot be made says why, as the lines of its files would.
    while IFS='|' read -r options cause; do
        mount -t tmpfs -o "$options" tmpfs "$mnt" || return 1
        run "$work/plain.exe" -q -d "$mnt/new/folder"
        umount "$mnt"
        expect_status 2 || return 1
        grep -qxF "plain.exe: cannot create the folder $mnt/new/folder ($cause)" "$work/stderr" ||
            { echo "$options: $(cat "$work/stderr")" >&2; return 1; }
    done <<'CASES'
nr_inodes=1|no room for more files on the disk
ro|the disk is read-only
CASES
    command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 || return 0
    chmod o+x "$work"
    mount -t tmpfs -o mode=0755 tmpfs "$mnt" || return 1
    if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$mnt"; then
        umount "$mnt"
        return 0  # a folder above the test's own is closed to other users
    fi
    mkdir "$mnt/locked" && chmod 555 "$mnt/locked" && cp "$work/plain.exe" "$mnt/" &&
        chmod 755 "$mnt/plain.exe"
    status=0
    (cd "$mnt" && timeout 30 setpriv --reuid=nobody --regid=nogroup --clear-groups \
        ./plain.exe -q -d locked 2>"$work/stderr") || status=$?
    expect_status 3 &&
        grep -qxF "readme.txt: not extracted: it could not be written (permission denied)" "$work/stderr" &&
        grep -qxF "docs/numbers.txt: not extracted: it could not be written (permission denied)" "$work/stderr" ||
        { echo "mode 555: $(cat "$work/stderr")" >&2; umount "$mnt"; return 1; }
    status=0
    (cd "$mnt" && timeout 30 setpriv --reuid=nobody --regid=nogroup --clear-groups \
        ./plain.exe -q -d locked/new 2>"$work/stderr") || status=$?
    umount "$mnt"
    expect_status 2 &&
        grep -qxF "plain.exe: cannot create the folder locked/new (permission denied)" "$work/stderr" ||
        { echo "mode 555, -d below: $(cat "$work/stderr")" >&2; return 1; }
}

# A file-size limit (ulimit -f) refuses the files that would pass it, whatever the caller does
# with SIGXFSZ: each is named with the cause, the run goes on to the others and ends with 3.
# numbers.txt (288,894 bytes) passes 250 KiB; noise.bin (200,000) and the rest fit.
file_size_limit() {
    local trap
    for trap in "" "trap '' XFSZ"; do
        rm -rf "$work/out"
        status=0
        (eval "$trap"; ulimit -f 250; cd "$work/run" && timeout 30 "$work/plain.exe" -q -d "$work/out" \
            >"$work/stdout" 2>"$work/stderr") || status=$?
        expect_status 3 &&
            [ "$(grep 'not extracted' "$work/stderr")" = "docs/numbers.txt: not extracted: it could not be written (it is larger than the file size limit allows)" ] &&
            [ ! -e "$work/out/docs/numbers.txt" ] &&
            cmp -s "$work/out/docs/noise.bin" "$work/sample/docs/noise.bin" &&
            cmp -s "$work/out/readme.txt" "$work/sample/readme.txt" ||
            { echo "${trap:-SIGXFSZ as it was}: $(cat "$work/stderr")" >&2; return 1; }
    done
}

# A program that cannot open its own file (here from a folder whose name holds "\", which no
# DOS path can spell) says so and ends with 2: it is no empty archive.
unopenable_module() {
    local folder="$work/dl\\x"
    mkdir -p "$folder" && cp "$work/plain.exe" "$folder/" || return 1
    status=0
    (cd "$folder" && timeout 30 ./plain.exe -q -d "$work/unopened" >/dev/null 2>"$work/stderr") ||
        status=$?
    expect_status 2 && grep -q "could not be read" "$work/stderr" && [ ! -e "$work/unopened" ]
}

# Run from a folder removed since (a script's deleted build folder): a quiet run into the
# current folder, or a relative -d, is refused, never taken from the drive's root (C:, the
# host root, is mapped to a folder of the test's own); an absolute -d still serves.
removed_current_folder() {
    local root="$work/c-root" gone="$work/gone" dest
    mkdir -p "$root" "$gone" || return 1
    for dest in "" rel; do
        status=0
        (cd "$gone" && rmdir "$gone" &&
            W16_DRIVE_C="$root" timeout 30 "$work/plain.exe" -q ${dest:+-d "$dest"} 2>"$work/stderr") || status=$?
        mkdir -p "$gone"
        expect_status 2 && grep -q "^plain.exe: the current folder has no path" "$work/stderr" &&
            [ -z "$(ls -A "$root")" ] || { echo "-d '$dest': $(ls -A "$root")" >&2; return 1; }
    done
    status=0
    (cd "$gone" && rmdir "$gone" && timeout 30 "$work/plain.exe" -q -d "$work/absolute") || status=$?
    expect_status 0 && [ -s "$work/absolute/readme.txt" ]
}

# The archive's own destination (--dest) as a builder may give it: "/" between names, and
# characters that take more bytes in UTF-8 than in the trailer's code page (C: is mapped to a
# folder of the test's own).
archive_destinations() {
    local root="$work/c-drive" dest made long
    long="Inst\\$(printf 'Ü%.0s' $(seq 1 70))\\$(printf 'Ö%.0s' $(seq 1 70))"  # 284 bytes in UTF-8
    while IFS='|' read -r dest made; do
        rm -rf "$root" && mkdir -p "$root" || return 1
        make_sfx "$work/dest.exe" "$work/plain.zip" --dest "${dest/LONG/$long}" || return 1
        status=0
        (cd "$work/run" && W16_DRIVE_C="$root" timeout 30 "$work/dest.exe" -q 2>"$work/stderr") || status=$?
        made=${made/LONG/${long//\\//}}
        expect_status 0 && [ -s "$root/$made/readme.txt" ] ||
            { echo "--dest $dest: $(cd "$root" && find . | head -5)" >&2; return 1; }
    done <<'CASES'
C:/A/B|A/B
C:\LONG|LONG
CASES
}

# Under 8.3 names (Windows 3.10) the entries' names are shortened, never the destination's:
# -d's folder is the one named, not its 8.3 form ("projects"), which stands beside it and
# keeps its own file.
classic_names_destination() {
    local here="$work/classic" dest
    for dest in "$here/r/projects-2024" "r/projects-2024/Sub Folder"; do
        rm -rf "$here" && mkdir -p "$here/r/projects" || return 1
        echo unrelated > "$here/r/projects/readme.txt"
        W16_WINVER=3.10 run_in "$here" "$work/plain.exe" -q -d "$dest" && expect_status 0 || return 1
        same_as_unzip "$work/plain.zip" "$here/${dest#"$here/"}" &&
            [ "$(ls -A "$here/r/projects")" = readme.txt ] &&
            [ "$(cat "$here/r/projects/readme.txt")" = unrelated ] ||
            { echo "-d $dest: $(cd "$here" && find r)" >&2; return 1; }
    done
}

# -d as the host takes it: its ".." behind a link leads to the parent of the folder the link
# leads to, as unzip's and mkdir -p's do; "" is the current folder, as unzip takes it. A link
# that leads nowhere, there or on the way, is named as what stands in the way, as a file is.
destinations_through_links() {
    local here="$work/links" dest text
    mkdir -p "$here/real/sub" && ln -s real/sub "$here/lk" && ln -s nowhere "$here/dangl" &&
        echo x > "$here/file" || return 1
    run_in "$here" "$work/plain.exe" -q -d lk/../zz && expect_status 0 || return 1
    same_as_unzip "$work/plain.zip" "$here/real/zz" && [ ! -e "$here/zz" ] ||
        { echo "written: $(cd "$here" && find . | head)" >&2; return 1; }
    mkdir -p "$here/empty" && run_in "$here/empty" "$work/plain.exe" -q -d "" && expect_status 0 &&
        same_as_unzip "$work/plain.zip" "$here/empty" || { cat "$work/stderr" >&2; return 1; }
    while IFS='|' read -r dest text; do
        run_in "$here" "$work/plain.exe" -q -d "$dest"
        expect_status 2 && [ "$(cat "$work/stderr")" = "plain.exe: cannot create the folder $dest ($text)" ] ||
            { cat "$work/stderr" >&2; return 1; }
    done <<'CASES'
dangl|a link that leads nowhere stands in its place
dangl/sub|a link that leads nowhere stands in the place of one of its folders
dangl/../zz|a link that leads nowhere stands in the place of one of its folders
file/../zz|a file stands in the place of one of its folders
CASES
    [ ! -e "$here/zz" ] && [ ! -e "$here/nowhere" ] && [ "$(cat "$here/file")" = x ]
}

# A file and a folder of one name: the one that comes second is refused, its line saying
# what stands in the way (as unzip and bsdtar say it).
file_folder_clash() {
    python3 - "$work/clash.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('x/in.txt', 'in')
    z.writestr('x', 'file')
    z.writestr('y', 'file')
    z.writestr('y/in.txt', 'in')
PY
    make_sfx "$work/clash.exe" "$work/clash.zip" || return 1
    rm -rf "$work/out"
    run "$work/clash.exe" -q -d "$work/out" && expect_status 3 || return 1
    grep -qxF "x: not extracted: it could not be written (a folder stands in its place)" "$work/stderr" &&
        grep -qxF "y/in.txt: not extracted: it could not be written (a file or link stands in the place of one of its folders)" "$work/stderr" &&
        [ "$(cat "$work/out/x/in.txt" "$work/out/y")" = "infile" ] || { cat "$work/stderr" >&2; return 1; }
}

# Run with its standard streams closed (a script's 2>&-): they stand on /dev/null, so that no
# file the run opens takes their numbers, and a message meant for standard error never lands
# in a file being extracted.
closed_streams() {
    command -v strace >/dev/null || return 0
    rm -rf "$work/out"
    status=0
    (cd "$work/run" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -y -e trace=write -o "$work/writes" "$work/damaged.exe" -q -d "$work/out" <&- >&- 2>&-) ||
        status=$?
    expect_status 3 || return 1
    grep -q '^write(2</dev/null>, "Extraction Error' "$work/writes" || { grep 'Extraction' "$work/writes" >&2; return 1; }
}

# Output that cannot reach standard output (a full device, a pipe closed while SIGPIPE is
# ignored) is no success: standard error says so, and the exit status is not 0.
unwritable_output() {
    local args want
    while IFS='|' read -r args want; do
        status=0
        (cd "$work/run" && timeout 30 "$work/plain.exe" $args >/dev/full 2>"$work/stderr") || status=$?
        expect_status "$want" || return 1
        grep -qx "plain.exe: cannot write to standard output (No space left on device)" "$work/stderr" ||
            { echo "$args: $(cat "$work/stderr")" >&2; return 1; }
    done <<'CASES'
-l|3
-t|3
--help|2
-v|2
CASES
    # A pipe whose reader has gone before the run starts, SIGPIPE ignored (Python's own, kept).
    status=0
    python3 - "$work/plain.exe" "$work/run" "$work/stderr" <<'PY' || status=$?
import os, subprocess, sys
read, write = os.pipe()
os.close(read)
with open(sys.argv[3], 'wb') as err:
    sys.exit(subprocess.run([sys.argv[1], '-l'], cwd=sys.argv[2], stdout=write, stderr=err,
                            restore_signals=False, timeout=30).returncode)
PY
    expect_status 3 && grep -q "cannot write to standard output (Broken pipe)" "$work/stderr"
}

# A directory whose headers are not where the end record says (its offset 0, in the classic or
# the Zip64 record, so that the stub's own bytes stand there), a header without its
# signature, or an entry count short of the headers the directory's size holds (not their
# number modulo 65,536): the run says the directory is damaged, with -l, -t and -q alike,
# takes nothing from behind the damage for an entry (no garbage listed, tested or written),
# and every header it can read is an entry.
damaged_directory() {
    mkdir -p "$work/dirsrc" && echo one > "$work/dirsrc/a.txt" && echo two > "$work/dirsrc/b.txt" || return 1
    (cd "$work/dirsrc" && zip -q -X ../dir32.zip a.txt b.txt && zip -q -X -fz ../dir64.zip a.txt b.txt) ||
        return 1
    make_sfx "$work/dir32.exe" "$work/dir32.zip" && make_sfx "$work/dir64.exe" "$work/dir64.zip" || return 1
    local what source listed mode
    while IFS='|' read -r what source listed; do
        python3 - "$work/$source.exe" "$work/broken.exe" "$what" <<'PY' || return 1
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
what = sys.argv[3]
first = b.find(b'PK\x01\x02')
if what == 'offset 0':
    end = b.rfind(b'PK\x05\x06')
    b[end + 16:end + 20] = struct.pack('<I', 0)
elif what == 'Zip64 offset 0':
    end = b.rfind(b'PK\x06\x06')
    b[end + 48:end + 56] = struct.pack('<Q', 0)
elif what == 'first header zeroed':
    b[first:first + 46] = bytes(46)
elif what == 'second signature':
    second = b.find(b'PK\x01\x02', first + 4)
    b[second + 3] = 3
elif what == 'count short':
    end = b.rfind(b'PK\x05\x06')
    b[end + 8:end + 12] = struct.pack('<HH', 1, 1)
open(sys.argv[2], 'wb').write(b)
PY
        chmod +x "$work/broken.exe"
        for mode in -l -t "-q -d $work/out"; do
            rm -rf "$work/out"
            run "$work/broken.exe" $mode
            expect_status 3 || { echo "$what, $mode" >&2; return 1; }
            grep -q "^not [a-z]*: the archive's directory is damaged$" "$work/stderr" &&
                ! grep -q "compression\|password\|encrypted\|too long\|error occurred" "$work/stderr" ||
                { echo "$what, $mode: $(cat "$work/stderr")" >&2; return 1; }
        done
        run "$work/broken.exe" -l
        [ "$(sed -n '/^---------  /,/^---------   /p' "$work/stdout" | sed '1d;$d' | awk '{print $4}' | tr '\n' ' ')" = "$listed" ] ||
            { echo "$what: $(cat "$work/stdout")" >&2; return 1; }
        run "$work/broken.exe" -q -d "$work/out"
        [ "$(cd "$work/out" && find . -mindepth 1 | sort | tr '\n' ' ')" = "$(for f in $listed; do printf './%s ' "$f"; done)" ] ||
            { echo "$what: written $(ls -A "$work/out")" >&2; return 1; }
        nothing_written || return 1
    done <<'CASES'
offset 0|dir32|
Zip64 offset 0|dir64|
first header zeroed|dir32|
second signature|dir32|a.txt 
count short|dir32|a.txt b.txt 
CASES
}

# Entries whose names leave nothing below the destination ("", "."): a file of them is not
# extracted, and nothing is aimed at the destination folder itself; a folder entry such as
# "./" (which bsdtar writes) names the destination, which is there.
nameless_entries() {
    python3 - "$work/nameless.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('./'), '')
    z.writestr(zipfile.ZipInfo(''), 'no name')
    z.writestr(zipfile.ZipInfo('.'), 'dot')
    z.writestr('x.txt', 'x')
PY
    make_sfx "$work/nameless.exe" "$work/nameless.zip" || return 1
    rm -rf "$work/out"
    run "$work/nameless.exe" -q -d "$work/out" && expect_status 3 || return 1
    grep -qx "not extracted: it has no file name" "$work/stderr" &&
        grep -qx ".: not extracted: it has no file name" "$work/stderr" &&
        [ "$(wc -l < "$work/stderr")" = 2 ] && [ "$(ls -A "$work/out")" = x.txt ] ||
        { cat "$work/stderr" >&2; return 1; }
    # A test writes nothing: their data is tested as any entry's.
    run "$work/nameless.exe" -t && expect_status 0
}

# The listing's times are the ones the files get, in the local zone as unzip shows them: the
# extended timestamp's UTC where the entry has one (before 1980 and after 2038 too), not the
# MS-DOS fields, which zip wrote in its own zone.
lists_times_as_unzip() {
    mkdir -p "$work/times" && echo a > "$work/times/new.txt" && echo b > "$work/times/old.txt" &&
        echo c > "$work/times/late.txt" || return 1
    TZ=UTC touch -d '2021-06-01 11:15:30' "$work/times/new.txt" &&
        TZ=UTC touch -d '1975-03-04 05:06:07' "$work/times/old.txt" &&
        TZ=UTC touch -d '2040-01-01 00:00:00' "$work/times/late.txt" || return 1
    (cd "$work/times" && TZ=UTC zip -q ../times.zip new.txt old.txt late.txt) || return 1
    make_sfx "$work/times.exe" "$work/times.zip" || return 1
    local zone
    for zone in JST-9 EST5EDT UTC; do
        TZ=$zone run "$work/times.exe" -l && expect_status 0 || return 1
        TZ=$zone unzip -l "$work/times.zip" | tail -n +2 > "$work/expected"
        tail -n +2 "$work/stdout" | diff "$work/expected" - >&2 || { echo "in $zone" >&2; return 1; }
    done
}

# The archive's comment stands between the archive's name and the listing's head, as unzip -l
# shows it (its carriage returns dropped, a line end added where it has none); its control
# bytes are hidden as a name's are, so a comment cannot forge lines of the listing or move the
# cursor.
lists_comment_as_unzip() {
    local comment
    python3 - "$work/plain.zip" "$work" <<'PY' || return 1
import shutil, sys, zipfile
for name, comment in [('comment', b'The archive comment.\r\n\r\nLong.\r\nNo line end \xc3\xa9'),
                      ('comment-lf', b'one\ttab\ntwo\n\n'),
                      ('comment-long', b''.join(b'%05d ' % i + b'x' * 58 + b'\r\n' for i in range(1000))),
                      ('comment-controls', b'esc\x1b[31mred\r\n\xc2\x9b2J\n  Length  forged')]:
    shutil.copy(sys.argv[1], f'{sys.argv[2]}/{name}.zip')
    with zipfile.ZipFile(f'{sys.argv[2]}/{name}.zip', 'a') as z:
        z.comment = comment
PY
    for comment in comment comment-lf comment-long; do
        make_sfx "$work/$comment.exe" "$work/$comment.zip" || return 1
        run "$work/$comment.exe" -l && expect_status 0 || return 1
        unzip -l "$work/$comment.zip" | tail -n +2 > "$work/expected"
        tail -n +2 "$work/stdout" | diff "$work/expected" - >&2 || { echo "$comment" >&2; return 1; }
    done
    make_sfx "$work/comment-controls.exe" "$work/comment-controls.zip" || return 1
    run "$work/comment-controls.exe" -l && expect_status 0 || return 1
    [ "$(sed -n 2,4p "$work/stdout")" = "$(printf 'esc?[31mred\n?2J\n  Length  forged')" ] &&
        ! grep -q "$(printf '\033')" "$work/stdout" || { cat -A "$work/stdout" >&2; return 1; }
}

help_and_version || fail "help and version"
usage_errors || fail "usage errors"
lists_as_unzip || fail "listing"
huge_listed_sizes || fail "declared sizes that sum past 64 bits"
lists_times_as_unzip || fail "listed times"
lists_comment_as_unzip || fail "listed comment"
control_bytes_in_names || fail "control bytes in names"
tests_entries || fail "testing"
extracts_unattended || fail "unattended extraction"
overwrite_options || fail "-n and -o"
# A later volume of a set, run by mistake, says to run the first one.
later_part() {
    run "$work/set/SETUP2.EXE" -q -d "$work/later" && expect_status 2 || return 1
    grep -q "later part of a multi-part archive" "$work/stderr" && [ ! -e "$work/later" ]
}

# A set whose second part is missing: the part is asked for once; the entry cut there is told
# as such, not as damaged, with no offer to try it again, and what the later parts hold, which no name can be given, as not
# tested (listed, extracted) in a line of its own.
missing_part() {
    mkdir -p "$work/cut" && cp "$work/set/SETUP.EXE" "$work/cut/" || return 1
    local mode what
    for mode in -t -l "-q -d $work/cut/out"; do
        run "$work/cut/SETUP.EXE" $mode && expect_status 3 || return 1
        case $mode in -t) what=tested ;; -l) what=listed ;; *) what=extracted ;; esac
        [ "$(grep -c "location of part 2" "$work/stderr")" = 1 ] &&
            grep -qx "not $what: any other files in the later parts of the archive, which could not be opened" "$work/stderr" &&
            ! grep -q "^not $what: a later part" "$work/stderr" &&
            ! grep -q "its data is damaged\|damaged data\|try copying the file again" "$work/stderr" ||
            { echo "$mode: $(cat "$work/stderr")" >&2; return 1; }
    done
    grep -q ": a later part of the archive could not be opened$" "$work/stderr"
}

# An entry whose data ends before the size its headers give is damaged in a set too, whether the
# local header of an entry cut by a volume's end holds its real compressed size or 0.
short_data_in_sets() {
    local cut
    python3 - "$work/short.zip" <<'PY' || return 1
import os, struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('a.bin', os.urandom(150000))
    z.writestr('b.txt', 'b\n')
data = bytearray(open(sys.argv[1], 'rb').read())
struct.pack_into('<I', data, 22, 150100)
struct.pack_into('<I', data, data.find(b'PK\x01\x02') + 24, 150100)
open(sys.argv[1], 'wb').write(data)
PY
    for cut in real zero; do
        mkdir -p "$work/short-$cut" &&
            make_sfx "$work/short-$cut/SETUP.EXE" "$work/short.zip" --volume-size $((stub_size + 60000)) --cut-sizes $cut ||
            return 1
        run "$work/short-$cut/SETUP.EXE" -t
        expect_status 3 && grep -q "^a.bin: damaged data" "$work/stderr" ||
            { echo "--cut-sizes $cut: $(cat "$work/stderr")" >&2; return 1; }
    done
}

# A set in a folder its user may not list (mode 711, as shared folders often are): the parts
# are opened by the names mksfx gives them, in the case of the running file's name or in
# capitals or small letters, from the set's folder or from another. Run as nobody, whom the
# mode stops (root it does not).
unlisted_set_folder() {
    if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
        echo "unlisted set folder: skipped (needs root to run as nobody)"
        return 0
    fi
    local f="$work/unlisted" size=$((stub_size + 25000)) what first folder
    chmod o+x "$work" && mkdir -p "$f/plain" "$f/long" "$f/renamed" || return 1
    setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$f" ||
        { echo "unlisted set folder: skipped (a folder above the test's is closed to nobody)"; return 0; }
    make_sfx "$f/plain/SETUP.EXE" "$work/plain.zip" --volume-size $size &&
        make_sfx "$f/long/Install.exe" "$work/plain.zip" --volume-size $size &&
        make_sfx "$f/renamed/SETUP.EXE" "$work/plain.zip" --volume-size $size &&
        mv "$f/renamed/SETUP.EXE" "$f/renamed/setup.exe" && [ -e "$f/long/Instal10.exe" ] &&
        chmod 711 "$f/plain" "$f/long" "$f/renamed" || return 1
    while IFS='|' read -r what first folder; do
        rm -rf "$f/out" && mkdir -m 777 "$f/out" || return 1
        status=0
        (cd "$folder" && timeout 30 setpriv --reuid=nobody --regid=nogroup --clear-groups \
            "$first" -q -d "$f/out" >/dev/null 2>"$work/stderr") || status=$?
        expect_status 0 && same_as_unzip "$work/plain.zip" "$f/out" || { echo "$what" >&2; return 1; }
    done <<EOF
run in the set's folder|$f/plain/SETUP.EXE|$f/plain
run from another folder|$f/plain/SETUP.EXE|$f/out
a name cut to eight characters (Instal10.exe)|$f/long/Install.exe|$f/long
a first part renamed to small letters|$f/renamed/setup.exe|$f/renamed
EOF
}

# A set with a part cut short (or grown): the run says the set is damaged, with -l, -t and -q
# alike, and never takes what lies behind the damage (the members of a zip stored in the set)
# for entries of its own.
cut_parts() {
    mkdir -p "$work/cutsrc/inner" || return 1
    head -c 150000 /dev/urandom > "$work/cutsrc/a_big.bin"   # stored, over parts 1 to 3
    echo "I am inside the inner zip" > "$work/cutsrc/inner/phantom.txt"
    head -c 20000 /dev/urandom > "$work/cutsrc/inner/zz_noise.bin"
    (cd "$work/cutsrc/inner" && zip -q -0 ../b_inner.zip phantom.txt zz_noise.bin) || return 1
    echo "after" > "$work/cutsrc/c_after.txt"
    (cd "$work/cutsrc" && zip -q -0 -X ../cutsrc.zip a_big.bin b_inner.zip c_after.txt) || return 1
    local part change mode last
    # part, and the bytes it loses (negative) or gains
    for cut in "2 -1000" "2 -30" "2 -1" "2 +500" "last -100"; do
        set -- $cut
        part=$1 change=$2
        rm -rf "$work/cutset" && mkdir -p "$work/cutset" || return 1
        make_sfx "$work/cutset/SETUP.EXE" "$work/cutsrc.zip" --volume-size $((stub_size + 60000))
        last=$(ls "$work/cutset" | sort -V | tail -1)
        [ "$part" = last ] && part=$last || part=SETUP$part.EXE
        case $change in
            -*) truncate -s "$change" "$work/cutset/$part" ;;
            +*) head -c "${change#+}" /dev/zero >> "$work/cutset/$part" ;;
        esac
        for mode in -l -t "-q -d $work/cutset/out"; do
            run "$work/cutset/SETUP.EXE" $mode
            expect_status 3 || { echo "$part $change, $mode" >&2; return 1; }
            grep -q "not [a-z]*: a part of the archive is damaged or cut short$" "$work/stderr" &&
                ! grep -q "phantom\|zz_noise" "$work/stdout" "$work/stderr" &&
                ! grep -q "later part of the archive could not be opened" "$work/stderr" ||
                { echo "$part $change, $mode: $(cat "$work/stdout" "$work/stderr")" >&2; return 1; }
        done
        [ -z "$(find "$work/cutset/out" -name 'phantom.txt' -o -name 'zz_noise.bin')" ] || return 1
    done
}

# Files that the next part's search meets but that are no part of the set: FIFOs named like
# parts (nobody ever writes into them), and the parts of another set of the same names, in the
# current folder or beside the program. Every run extracts its own set whole.
others_parts() {
    local f="$work/others"
    mkdir -p "$f/fifo" "$f/fifo2" "$f/A" "$f/B" "$f/two" "$work/sample2/docs/empty"
    cp "$work/set/"* "$f/fifo/" && mkfifo "$f/fifo/SETUQ.EXE" && mkfifo "$f/fifo2/SETUP2.EXE" || return 1
    # Another product of the same shape: other bytes under the same names.
    echo "Another archive." > "$work/sample2/readme.txt"
    seq 7 50006 > "$work/sample2/docs/numbers.txt"
    head -c 200000 /dev/urandom > "$work/sample2/docs/noise.bin"
    (cd "$work/sample2" && zip -q -X -r ../other.zip readme.txt docs) || return 1
    local size=$((stub_size + 60000))
    make_sfx "$f/A/SETUP.EXE" "$work/plain.zip" --volume-size $size &&
        make_sfx "$f/B/SETUP.EXE" "$work/other.zip" --volume-size $size &&
        make_sfx "$f/two/app-v1.exe" "$work/plain.zip" --volume-size $size &&
        make_sfx "$f/two/app-v2.exe" "$work/other.zip" --volume-size $size || return 1
    local what folder exe zip
    while IFS='|' read -r what folder exe zip; do
        rm -rf "$work/out"
        run_in "$folder" "$exe" -q -d "$work/out"
        expect_status 0 && same_as_unzip "$zip" "$work/out" || { echo "with $what" >&2; return 1; }
    done <<EOF
a FIFO named like a part beside the set|$f/fifo|$f/fifo/SETUP.EXE|$work/plain.zip
a FIFO as part 2 in the current folder|$f/fifo2|$work/set/SETUP.EXE|$work/plain.zip
another set's parts in the current folder|$f/B|$f/A/SETUP.EXE|$work/plain.zip
two sets in one folder (the first)|$f/two|$f/two/app-v1.exe|$work/plain.zip
two sets in one folder (the second)|$f/two|$f/two/app-v2.exe|$work/other.zip
EOF
    run_in "$f/fifo" "$f/fifo/SETUP.EXE" -l && expect_status 0
}

unmakeable_folder || fail "a folder that cannot be made"
deep_trees || fail "deep trees under a limit of open files"
refusing_disks || fail "disks that refuse the files"
file_size_limit || fail "a file-size limit"
later_part || fail "a later volume run by itself"
missing_part || fail "a set with a part missing"
unlisted_set_folder || fail "a set in a folder that cannot be listed"
cut_parts || fail "a set with a part cut short"
short_data_in_sets || fail "data shorter than its size in sets"
others_parts || fail "FIFOs and another set's parts beside a set"
unopenable_module || fail "a program that cannot open its own file"
removed_current_folder || fail "a current folder removed since"
archive_destinations || fail "the archive's own destination"
classic_names_destination || fail "a destination under 8.3 names"
destinations_through_links || fail "-d through a link"
file_folder_clash || fail "a file and a folder of one name"
closed_streams || fail "standard streams closed by the caller"
unwritable_output || fail "standard output that cannot be written"
damaged_directory || fail "a damaged central directory"
nameless_entries || fail "entries without a file name"
finish

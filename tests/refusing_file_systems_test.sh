#!/bin/bash
# The self-extractor on real file systems that refuse a file late or in their own way: a FUSE
# disk over its quota that tells so only when the file is closed, an append-only ext4 folder,
# and exFAT and FAT (through FUSE), which refuse some names. Each entry's line says why, what stood
# before stays as it was, and nothing else is left behind. Each needs root and its tools (a
# loop device, /dev/fuse, fusepy, exfat-fuse, fusefat): without them it is skipped.
. "$2/tests/support/stub_run.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

mounted=()
skipped=0
fuse_pid=
loop=
unmount_all() {
    local m
    for m in "${mounted[@]}"; do
        chattr -a "$m/ao" 2>/dev/null
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null
    done
    mounted=()
    [ -n "$fuse_pid" ] && wait "$fuse_pid" 2>/dev/null
    fuse_pid=
    [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
    loop=
}
trap 'unmount_all; cleanup' EXIT

mkdir -p "$work/sample"
head -c 300000 /dev/urandom > "$work/sample/big.bin"
echo "small" > "$work/sample/small.txt"
(cd "$work/sample" && zip -q -X ../plain.zip big.bin small.txt)
make_sfx "$work/plain.exe" "$work/plain.zip"

skip() {
    echo "$1"
    skipped=$((skipped + 1))
}

# run_into FOLDER EXE: extracts EXE into FOLDER, replacing files; status in $status, standard
# error in $work/stderr.
run_into() {
    status=0
    timeout 60 "$2" -q -o -d "$1" >/dev/null 2>"$work/stderr" || status=$?
}

# expect_line LINE: the run ended with 3 and said LINE on standard error.
expect_line() {
    [ "$status" = 3 ] && grep -qxF "$1" "$work/stderr" ||
        { echo "exit status $status; expected \"$1\" in: $(cat "$work/stderr")" >&2; return 1; }
}

# expect_names FOLDER NAME...: FOLDER holds these names and no other.
expect_names() {
    local folder=$1 found
    shift
    found=$(ls -A "$folder" | sort | tr '\n' ' ')
    [ "$found" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] ||
        { echo "$folder holds: $found" >&2; return 1; }
}

# A disk that tells ENOSPC only at the close (as NFS, CIFS or sshfs over quota do): big.bin
# fails with the cause and the old big.bin is kept, with no temporary file beside it.
close_refuses() {
    local back="$work/quota" mnt="$work/quota-mnt" i
    if [ "$(id -u)" != 0 ] || [ ! -c /dev/fuse ] || ! command -v fusermount3 >/dev/null ||
        ! /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
        skip "a disk that refuses at the close: skipped (needs root, /dev/fuse, fuse3 and fusepy)"
        return 0
    fi
    mkdir -p "$back" "$mnt"
    head -c 50000 /dev/urandom > "$back/big.bin"
    cp "$back/big.bin" "$work/old.bin"
    /usr/bin/python3 "$source/tests/support/flush_fail_fs.py" "$back" "$mnt" 100000 \
        2>"$work/fuse.log" &
    fuse_pid=$!
    for i in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
    if ! mountpoint -q "$mnt"; then
        skip "a disk that refuses at the close: skipped (FUSE did not mount: $(cat "$work/fuse.log"))"
        return 0
    fi
    mounted+=("$mnt")
    run_into "$mnt" "$work/plain.exe"
    unmount_all
    expect_line "big.bin: not extracted: it could not be written (the disk is full)" &&
        cmp -s "$back/big.bin" "$work/old.bin" &&
        cmp -s "$back/small.txt" "$work/sample/small.txt" &&
        expect_names "$back" big.bin small.txt ||
        { echo "the old big.bin was replaced or a file was left" >&2; return 1; }
}

# mount_image TYPE FOLDER: a small new file system of TYPE on a loop device mounted at FOLDER;
# false when this host cannot.
mount_image() {
    local type=$1 folder=$2 image="$work/$1.img"
    [ "$(id -u)" = 0 ] || return 1
    mkdir -p "$folder" && truncate -s 16M "$image" || return 1
    case $type in
    ext4)
        mkfs.ext4 -q "$image" 2>/dev/null && mount -o loop "$image" "$folder" 2>/dev/null || return 1
        ;;
    exfat)
        command -v mount.exfat-fuse >/dev/null && [ -c /dev/fuse ] &&
            mkfs.exfat "$image" >/dev/null 2>&1 && loop=$(losetup -f --show "$image" 2>/dev/null) &&
            mount.exfat-fuse "$loop" "$folder" >/dev/null 2>&1 || return 1
        ;;
    fat)
        command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null && [ -c /dev/fuse ] &&
            mkfs.vfat "$image" >/dev/null 2>&1 && fusefat -o rw+ "$image" "$folder" >/dev/null 2>&1 ||
            return 1
        ;;
    esac
    mounted+=("$folder")
}

# An append-only folder (chattr +a) lets no name go: a new file or link is extracted, one that
# would replace a file is refused before anything is made for it, and the probe for unnamed
# files names nothing. unzip -o leaves nothing there either.
append_only() {
    local mnt="$work/ext4"
    if ! command -v chattr >/dev/null || ! mount_image ext4 "$mnt"; then
        skip "an append-only folder: skipped (needs root, chattr and a loop-mounted ext4)"
        return 0
    fi
    mkdir -p "$work/links" && echo "f" > "$work/links/f" && ln -sf f "$work/links/new.lnk" &&
        ln -sf f "$work/links/old.lnk" &&
        (cd "$work/links" && zip -q -X -y ../links.zip f new.lnk old.lnk) &&
        make_sfx "$work/links.exe" "$work/links.zip" || return 1
    mkdir "$mnt/ao" && echo "old" > "$mnt/ao/small.txt" && echo "old" > "$mnt/ao/old.lnk" &&
        chattr +a "$mnt/ao" || return 1
    run_into "$mnt/ao" "$work/plain.exe"
    local result=0
    expect_line "small.txt: not extracted: it could not be written (permission denied)" &&
        cmp -s "$mnt/ao/big.bin" "$work/sample/big.bin" &&
        [ "$(cat "$mnt/ao/small.txt")" = old ] &&
        expect_names "$mnt/ao" big.bin old.lnk small.txt || result=1
    run_into "$mnt/ao" "$work/links.exe"
    expect_line "old.lnk: not extracted: it could not be written (permission denied)" &&
        [ "$(readlink "$mnt/ao/new.lnk")" = f ] && [ "$(cat "$mnt/ao/old.lnk")" = old ] &&
        expect_names "$mnt/ao" big.bin f new.lnk old.lnk small.txt || result=1
    unmount_all
    return $result
}

# exFAT and FAT refuse names with ":" or "?": exfat-fuse says ENOENT at the rename onto them,
# fusefat EPERM (and drops the temporary name it was asked to rename). Those entries say so, with
# no word of a temporary name kept, and the others are extracted. refused_names TYPE REASON
refused_names() {
    local type=$1 reason=$2 mnt="$work/$1"
    if [ ! -e "$work/names.exe" ]; then
        mkdir -p "$work/names"
        echo a > "$work/names/a:b.txt"
        echo q > "$work/names/q?.txt"
        echo ok > "$work/names/ok.txt"
        (cd "$work/names" && zip -q -X ../names.zip 'a:b.txt' 'q?.txt' ok.txt) || return 1
        make_sfx "$work/names.exe" "$work/names.zip" || return 1
    fi
    if ! mount_image "$type" "$mnt"; then
        skip "names $type refuses: skipped (needs root, a loop device, /dev/fuse and the $type tools)"
        return 0
    fi
    run_into "$mnt" "$work/names.exe"
    local result=0
    expect_line "a:b.txt: not extracted: it could not be written ($reason)" &&
        expect_line "q?.txt: not extracted: it could not be written ($reason)" &&
        expect_names "$mnt" ok.txt || result=1
    unmount_all
    return $result
}

close_refuses || fail "a disk that refuses the file at its close"
append_only || fail "an append-only folder"
refused_names exfat "its name is not allowed on this disk" || fail "names exFAT refuses"
refused_names fat "permission denied" || fail "names FAT refuses"
[ "$failures" = 0 ] && [ "$skipped" = 4 ] && exit 77  # nothing could be tried here
finish

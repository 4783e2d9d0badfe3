#!/bin/bash
# mksfx stopped before its end: a build that fails midway (a full disk, a file-size limit,
# something in a later volume's place) or is stopped by a signal leaves what stood at the
# output's names as it was, no temporary file behind, and no line saying a volume was written.
. "$2/tests/support/stub_run.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

mkdir -p "$work/r1" "$work/rb"
head -c 200000 /dev/urandom > "$work/r1/f"
head -c 2500000 /dev/urandom > "$work/rb/f"
(cd "$work/r1" && zip -q -0 -X ../r1.zip f) && (cd "$work/rb" && zip -q -0 -X ../rb.zip f) || exit 1
# Volume sizes are the stub's and the data each holds: the sanitizer build's stub is larger.
stub_size=$(stat -c %s "$build/sfxstub")
small=$((stub_size + 140000))  # r1 in two volumes, rb in many
large=$((stub_size + 1100000)) # rb in three

# What stands in a folder: names, kinds and the files' bytes.
contents() {
    (cd "$1" && find . -printf '%p %y\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# old_set FOLDER: a set of r1 in two volumes in FOLDER, its contents in $work/before.
old_set() {
    make_sfx "$1/SETUP.EXE" "$work/r1.zip" --split $small && [ -e "$1/SETUP2.EXE" ] || return 1
    contents "$1" > "$work/before"
}

# unchanged FOLDER: the folder holds what it held, no temporary file among it.
unchanged() {
    contents "$1" | diff "$work/before" - >&2
}

# A set of rb that fails midway leaves the old set whole and writes nothing on standard
# output: a folder in the place of volume 3, a disk that fills with volume 2 (a tmpfs, root
# only; the old set and the new volume 1 fit), a file-size limit (the write fails rather
# than the signal ending the build), and a volume that cannot be renamed into its place once
# all are written (the preload refuses it, as an immutable file would): volume 2, which
# replaces the old set's last, or volume 3, after the whole old set was replaced.
failed_set_keeps_the_old_one() {
    local out="$work/out" how size refused status
    while IFS='|' read -r how size refused; do
        mkdir -p "$out" || return 1
        # Room for the old set and the new first volume, not for the second.
        if [ "$how" = "full disk" ] &&
            { [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=$(((2 * small + large + 300000) / 1024))K tmpfs "$out"; }; then
            echo "a full disk: skipped (no tmpfs can be mounted)"
            continue
        fi
        old_set "$out" || return 1
        [ "$how" = "a folder at volume 3" ] && mkdir "$out/SETUP3.EXE" && contents "$out" > "$work/before"
        status=0
        (
            [ "$how" = "file-size limit" ] && ulimit -f $(((large - 400000) / 1024))
            # (A sanitizer build's runtime would ask to come first.)
            [ -n "$refused" ] && export LD_PRELOAD="$build/libfail_rename.so" SFX_FAIL_RENAME="$out/$refused" \
                ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
            exec "$build/mksfx" --stub "$build/sfxstub" -o "$out/SETUP.EXE" --split "${!size}" "$work/rb.zip"
        ) >"$work/stdout" 2>"$work/err" || status=$?
        unchanged "$out" && [ $status = 1 ] && [ ! -s "$work/stdout" ] && grep -q "^mksfx: " "$work/err" ||
            { echo "$how: status $status, $(cat "$work/stdout" "$work/err")" >&2; umount "$out" 2>/dev/null; return 1; }
        [ "$how" = "full disk" ] && umount "$out"
        rm -rf "$out"
    done <<'CASES'
a folder at volume 3|small
full disk|large
file-size limit|large
volume 2 not renamed|small|SETUP2.EXE
volume 3 not renamed|small|SETUP3.EXE
CASES
}

# A set built over an old one leaves its volumes alone in the folder: the old volumes it set
# aside are removed.
set_replaces_the_old_one() {
    local out="$work/replaced"
    mkdir -p "$out" && old_set "$out" || return 1
    "$build/mksfx" --stub "$build/sfxstub" -o "$out/SETUP.EXE" --split $small "$work/rb.zip" >"$work/stdout" || return 1
    [ "$(ls "$out")" = "$(cut -d' ' -f1 "$work/stdout" | xargs -n1 basename | sort)" ] &&
        [ "$(wc -l < "$work/stdout")" -ge 3 ] || { echo "in the folder: $(ls "$out")" >&2; return 1; }
}

# stop_while_writing SIGNAL PATTERN OUTPUT ARGS...: mksfx writing OUTPUT from rb.zip gets
# SIGNAL as it first writes into a file matching PATTERN (the preload sends it). True when it
# ended by that signal, as the shell tells it.
stop_while_writing() {
    local signal=$1 pattern=$2 output=$3 status=0
    shift 3
    (
        ulimit -c 0  # SIGQUIT, SIGXCPU and SIGSYS dump none
        export LD_PRELOAD="$build/libsignal_at_write.so" SFX_SIGNAL_AT="$pattern" \
            SFX_SIGNAL=$(kill -l "$signal") \
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
        exec env --default-signal "$build/mksfx" --stub "$build/sfxstub" -o "$output" "$@" "$work/rb.zip"
    ) >/dev/null 2>&1 || status=$?
    [ $status = $((128 + $(kill -l "$signal"))) ] || { echo "$signal: status $status" >&2; return 1; }
}

# A build stopped by a signal that ends it (from a terminal, a script, a limit, a timer)
# removes its temporary files and leaves the earlier output (a single file, or a set stopped
# while its second volume is written) as it was.
signal_leaves_nothing() {
    local out="$work/stopped" signal
    for signal in INT TERM HUP QUIT PIPE ALRM XCPU USR1 USR2 VTALRM PROF IO PWR STKFLT SYS \
        RTMIN RTMAX; do
        rm -rf "$out" && mkdir -p "$out" || return 1
        make_sfx "$out/setup.exe" "$work/r1.zip" && contents "$out" > "$work/before" || return 1
        stop_while_writing $signal "$out/setup.exe.*.part" "$out/setup.exe" || return 1
        unchanged "$out" || { echo "single, $signal" >&2; return 1; }
        rm -rf "$out" && mkdir -p "$out" && old_set "$out" || return 1
        stop_while_writing $signal "$out/SETUP2.EXE.*.part" "$out/SETUP.EXE" --split $large || return 1
        unchanged "$out" || { echo "set, $signal" >&2; return 1; }
    done
}

failed_set_keeps_the_old_one || fail "a set that fails midway"
set_replaces_the_old_one || fail "a set over an old one"
signal_leaves_nothing || fail "a build stopped by a signal"
finish

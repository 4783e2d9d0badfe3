#!/bin/bash
# A run under an address-space limit (ulimit -v) that leaves it too little memory. Below some
# limit nothing of the program runs: the kernel cannot map its image, or the C library's own
# start-up fails. From the lowest limit at which the program speaks, every limit ends in one
# of three ways: nothing run (2, "not enough memory to run"), entries left out for want of
# memory, each named so (3), or every entry done (0); never an abort or a crash, and never a
# memory failure taken for damaged data. The limits step through 2.5 to 9 MB, which covers
# start-up, a deflated entry and a bzip2 entry of 900k blocks (3.6 MB of its own).
. "$2/tests/support/stub_run.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

if readelf -d "$build/sfxstub" | grep -q NEEDED; then
    echo "the stub of this build is linked dynamically (a sanitizer build, which cannot run under a small ulimit -v): nothing to check"
    exit 77
fi

mkdir -p "$work/src"
echo "A small stored file." > "$work/src/first.txt"
seq 1 20000 > "$work/src/deflated.txt"
seq 1 30000 | sed 's/^/bzip2 /' > "$work/src/bzip2.txt"
echo "The last one." > "$work/src/last.txt"
python3 - "$work/src" "$work/m.zip" <<'PY'
import sys, zipfile
src, path = sys.argv[1:]
with zipfile.ZipFile(path, "w") as z:
    z.write(src + "/first.txt", "first.txt", zipfile.ZIP_STORED)
    z.write(src + "/bzip2.txt", "bzip2.txt", zipfile.ZIP_BZIP2, compresslevel=9)
    z.write(src + "/deflated.txt", "deflated.txt", zipfile.ZIP_DEFLATED)
    z.write(src + "/last.txt", "last.txt", zipfile.ZIP_STORED)
PY
make_sfx "$work/m.exe" "$work/m.zip"
memory="it needs more memory than this program allows"

# outcome MODE: what the run just made of its limit (ok, nothing, memory or dead), or a
# complaint on standard error.
outcome() {
    local line name
    case $status in
    0)
        if [ "$1" = -t ]; then
            grep -q "^No errors detected" "$work/stdout" && echo ok
        else
            diff -r "$work/src" "$work/out" >&2 && echo ok
        fi
        return ;;
    2)
        [ "$(cat "$work/stderr")" = "m.exe: not enough memory to run" ] && echo nothing
        return ;;
    3)
        # Each entry named is named for memory; what was written is whole.
        while IFS= read -r line; do
            case $line in
            *": $memory" | *": not extracted: $memory" | "not "*": the memory ran out at entry "*) ;;
            "Extraction Error: The file "*" could not be extracted: $memory."*) ;;
            *) echo "a line not about memory: $line" >&2; return ;;
            esac
        done <"$work/stderr"
        grep -q "memory" "$work/stderr" || return
        for name in $(ls -A "$work/out" 2>/dev/null); do
            cmp -s "$work/src/$name" "$work/out/$name" || { echo "$name is not whole" >&2; return; }
        done
        echo memory
        return ;;
    esac
    # Ended before any of the program's code ran: killed with no word, or the C library's own.
    if [ "$status" -gt 128 ] && [ "$status" != 134 ] && [ ! -s "$work/stderr" ]; then
        echo dead
    elif [ "$status" = 127 ] && grep -q "^Fatal glibc error" "$work/stderr"; then
        echo dead
    fi
}

# sweep ARGS...: the limits in turn, for -t or -q -d out.
sweep() {
    local kb seen=" " got
    for kb in $(seq 2500 50 9000); do
        rm -rf "$work/out"
        status=0
        # The shell's own word of a killed program goes to /dev/null, not into its stderr.
        (
            ulimit -v "$kb"
            cd "$work" && timeout 30 ./m.exe "$@" >"$work/stdout" 2>"$work/stderr"
        ) 2>/dev/null || status=$?
        got=$(outcome "$1")
        if [ -z "$got" ] || { [ "$got" = dead ] && [ "$seen" != " " ]; }; then
            echo "$1 under ulimit -v $kb: exit status $status, standard error: $(head -c 600 "$work/stderr")" >&2
            return 1
        fi
        [ "$got" = dead ] || case $seen in *" $got "*) ;; *) seen="$seen$got " ;; esac
    done
    # The steps reached each outcome in the order of more memory (the start-up's own needs,
    # its fonts and reads, may lie below the step above the C library's).
    case $seen in
    " nothing memory ok " | " memory ok ") ;;
    *) echo "$1: the outcomes were$seen" >&2; return 1 ;;
    esac
}

sweep -t || fail "tested under ulimit -v"
sweep -q -d out || fail "extracted under ulimit -v"
finish

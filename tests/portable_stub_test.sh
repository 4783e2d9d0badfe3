#!/bin/bash
# The stub runs on a machine that has nothing installed: it names no shared library; a quiet
# self-extractor extracts in a root that holds nothing but itself (no /proc, no loader, no
# libraries); a wizard in such a root, with only the X server's socket bound in, goes through
# its four pages under xdotool. mksfx writes the same bytes for the same inputs, and a set of
# 2M volumes (the README's example: the stub's size bound, so room for data in each) holds the
# stub.
. "$2/tests/support/stub_run.sh"

if readelf -d "$build/sfxstub" | grep -q NEEDED; then
    echo "the stub of this build is linked dynamically (a sanitizer build): nothing to check"
    exit 77
fi

mkdir -p "$work/sample/docs"
echo "Hello from an empty root." > "$work/sample/readme.txt"
seq 1 100000 > "$work/sample/docs/numbers.txt"
(cd "$work/sample" && zip -q -X -r ../sample.zip readme.txt docs)

# mksfx runs twice on the same inputs, a second apart, and the bytes agree.
same_bytes_twice() {
    make_sfx "$work/one.exe" "$work/sample.zip" --quiet || return 1
    sleep 1
    make_sfx "$work/two.exe" "$work/sample.zip" --quiet || return 1
    cmp "$work/one.exe" "$work/two.exe" || return 1
    head -c 3000000 /dev/urandom > "$work/sample/noise.bin"
    (cd "$work/sample" && zip -q -X -0 ../big.zip noise.bin readme.txt)
    mkdir -p "$work/set1" "$work/set2"
    make_sfx "$work/set1/SETUP.EXE" "$work/big.zip" --volume-size 2M || return 1
    sleep 1
    make_sfx "$work/set2/SETUP.EXE" "$work/big.zip" --volume-size 2M || return 1
    [ -e "$work/set1/SETUP3.EXE" ] || { echo "no third volume: $(ls "$work/set1")" >&2; return 1; }
    diff -r "$work/set1" "$work/set2" >&2
}

# A root of its own in a mount namespace of its own; $1 is the self-extractor, the rest is run
# by sh before the chroot (binding things in).
run_in_empty_root() {
    local exe=$1
    shift
    rm -rf "$work/root"
    mkdir -p "$work/root"
    cp "$exe" "$work/root/setup.exe"
    unshare --mount --propagation private sh -c "$* exec chroot '$work/root' /setup.exe" 2>"$work/stderr"
}

quiet_in_empty_root() {
    make_sfx "$work/quiet.exe" "$work/sample.zip" --quiet || return 1
    local status=0
    run_in_empty_root "$work/quiet.exe" || status=$?
    # The end of a run that extracted everything (the wizard's Finish ends the same way).
    [ "$status" = 0 ] && [ ! -s "$work/stderr" ] ||
        { echo "exit status $status: $(cat "$work/stderr")" >&2; return 1; }
    [ ! -e "$work/root/proc" ] || return 1
    rm "$work/root/setup.exe"
    same_as_unzip "$work/sample.zip" "$work/root"
}

wizard_in_empty_root() {
    desktop_start 1024x768 || return 1
    local socket=/tmp/.X11-unix/X${DISPLAY#:}
    make_sfx "$work/wizard.exe" "$work/sample.zip" --dest 'C:\OUT' || return 1
    run_in_empty_root "$work/wizard.exe" "mkdir -p '$work/root/tmp/.X11-unix' &&" \
        "touch '$work/root$socket' && mount --bind '$socket' '$work/root$socket' &&" &
    stub_pid=$!
    main=$(desktop_wait_window "$wizard_title") || return 1
    wizard_wait_page "$main" 0 || return 1
    xdotool key Return
    wizard_wait_page "$main" 1 || return 1
    shot desktop-empty-root-destination >/dev/null
    xdotool key Return
    desktop_wait_window "Destination Folder" >/dev/null || return 1
    xdotool key Return  # Yes
    wizard_wait_page "$main" 3 || return 1
    xdotool key Return  # Finish
    ended_with 0 || return 1
    same_as_unzip "$work/sample.zip" "$work/root/OUT"
}

same_bytes_twice || fail "two mksfx runs give the same bytes"
quiet_in_empty_root || fail "a quiet self-extractor in an empty root"
wizard_in_empty_root || fail "the wizard in an empty root with the X socket"
finish

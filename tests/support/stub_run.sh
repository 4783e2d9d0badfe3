# Sourced by the desktop tests (bash): self-extractors made with zip and mksfx, run on a private
# Xvfb with a stand-in for the desktop's opener, and their extracted trees compared with unzip's.
# Arguments of the test: the build folder and the source folder.
build=$1
source=$2
. "$source/tools/desktop.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/desktop-test.XXXXXX")
artifacts="$build/artifacts"
mkdir -p "$artifacts" "$work/bin"
failures=0
stub_pid=

cleanup() {
    [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null
    desktop_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP  # a test stopped from outside still stops its X server and stub

# Finish opens a file through xdg-open; the stand-in notes the file and the folder.
cat > "$work/bin/xdg-open" <<EOF
#!/bin/sh
echo "\$1 in \$(pwd)" >> "$work/opened"
EOF
chmod +x "$work/bin/xdg-open"

# A failed scenario leaves a screenshot and the list of windows behind, then stops the run.
fail() {
    failures=$((failures + 1))
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        kill -0 "${desktop_pid:-0}" 2>/dev/null || echo "the X server $DISPLAY has ended: $(cat "$desktop_dir/log")" >&2
        echo "windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
        shot "failed-$(basename "$0" .sh)-$failures" >/dev/null &&
            echo "screen: $artifacts/failed-$(basename "$0" .sh)-$failures.png" >&2
    fi
    [ -s "$work/stderr" ] && echo "its standard error: $(cat "$work/stderr")" >&2
    stop_stub
}

# The host folder as a DOS path on drive C:, the host root.
dos_path() {
    echo "C:$(echo "$1" | tr '/' '\\')"
}

# make_sfx OUTPUT ZIP [mksfx options]: a self-extractor of ZIP with the sample's texts.
make_sfx() {
    local out zip
    out=$1
    zip=$2
    shift 2
    "$build/mksfx" --stub "$build/sfxstub" --title "Desktop Test" --text "A self-extractor on a real display." \
        "$@" -o "$out" "$zip" >/dev/null
}

# Starts the self-extractor $1 in the background on the private display, with the arguments
# that follow.
run_stub() {
    rm -f "$work/opened" "$work/stderr"
    PATH="$work/bin:$PATH" "$@" 2>"$work/stderr" &
    stub_pid=$!
}

# wizard_on_destination EXE [ARGS...]: as run_stub, then goes with Enter to the wizard's
# destination page; main is its window.
wizard_on_destination() {
    run_stub "$@"
    main=$(desktop_wait_window "$wizard_title") || return 1
    wizard_wait_page "$main" 0 || return 1
    xdotool key Return
    wizard_wait_page "$main" 1
}

# Waits (up to $1 seconds, 20 by default) for the self-extractor to end; its exit status in
# $stub_status. False when it did not end in time (it is then stopped).
wait_stub() {
    local i limit
    i=0
    limit=$(( ${1:-20} * 20 ))
    while kill -0 "$stub_pid" 2>/dev/null; do
        i=$((i + 1))
        if [ $i -gt $limit ]; then
            echo "the self-extractor did not end" >&2
            stop_stub
            return 1
        fi
        sleep 0.05
    done
    stub_status=0
    wait "$stub_pid" || stub_status=$?
    stub_pid=
    return 0
}

stop_stub() {
    if [ -n "$stub_pid" ]; then
        kill "$stub_pid" 2>/dev/null
        wait "$stub_pid" 2>/dev/null
        stub_pid=
    fi
}

# ended_with CODE [SECONDS]: the run ended with exit status CODE and nothing on standard error.
ended_with() {
    wait_stub "${2:-20}" || return 1
    [ "$stub_status" = "$1" ] || { echo "the self-extractor ended with $stub_status, not $1: $(cat "$work/stderr")" >&2; return 1; }
    [ ! -s "$work/stderr" ] || { echo "standard error: $(cat "$work/stderr")" >&2; return 1; }
}

# same_as_unzip ZIP FOLDER [PASSWORD]: FOLDER holds what unzip extracts from ZIP, names,
# contents and modification times alike.
same_as_unzip() {
    local reference
    reference="$work/unzipped"
    rm -rf "$reference"
    unzip -q ${3:+-P "$3"} -d "$reference" "$1" || return 1
    diff -r "$reference" "$2" >&2 || return 1
    (cd "$2" && find . -type f -printf '%p %TY-%Tm-%Td %TT\n' | sort) > "$work/times.out"
    (cd "$reference" && find . -type f -printf '%p %TY-%Tm-%Td %TT\n' | sort) > "$work/times.ref"
    diff "$work/times.ref" "$work/times.out" >&2 || { echo "modification times differ" >&2; return 1; }
}

# shot NAME: a screenshot of the screen, kept in the artefacts; prints the name of the test's
# own copy, which checks read.
shot() {
    desktop_shot "$work/$1.png" && cp "$work/$1.png" "$artifacts/$1.png" && echo "$work/$1.png"
}

# client_colours FILE WINDOW x,y...: colours of client points of the main window on a
# screenshot of the whole screen.
client_colours() {
    local file ox oy points p
    file=$1
    set -- "$1" "$2" $(desktop_origin "$2") "${@:3}"
    ox=$3
    oy=$4
    points=""
    for p in "${@:5}"; do points="$points $((ox + wizard_x + ${p%,*})),$((oy + wizard_y + ${p#*,}))"; done
    echo $(desktop_colours "$file" $points)
}

finish() {
    if [ "$failures" = 0 ]; then
        echo "all scenarios passed"
        exit 0
    fi
    echo "$failures scenario(s) failed" >&2
    exit 1
}

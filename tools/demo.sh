#!/bin/sh
# Packs a sample folder into a self-extractor and runs its wizard: in a window on your display
# when there is one; otherwise on a private Xvfb, driven by a short script that takes a
# screenshot of each page. Either way the extracted files are compared with unzip's.
set -e
build=${1:-build}
out=$(mkdir -p "$build/demo" && cd "$build/demo" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/desktop.sh"

rm -rf "$out"/* && mkdir -p "$out/sample/docs" "$out/sample/secret"
echo "Hello from the sample archive." > "$out/sample/readme.txt"
seq 1 150000 > "$out/sample/docs/numbers.txt"
seq 150001 300000 > "$out/sample/secret/more-numbers.txt"
# One file is encrypted, so the run stops half-way for its password.
(cd "$out/sample" && zip -q -r ../sample.zip readme.txt docs && zip -q -P demo ../sample.zip secret/more-numbers.txt)
dest="$out/extracted"
dos_dest="C:$(echo "$dest" | tr '/' '\\')"
"$build/mksfx" --stub "$build/sfxstub" --title "Sample Archive" \
    --text "This self-extractor holds a small sample. One of its files is encrypted: its password is demo." \
    --dest "$dos_dest" --open readme.txt -o "$out/setup.exe" "$out/sample.zip"
echo "Built $out/setup.exe."

# The extracted tree must be unzip's.
check() {
    rm -rf "$out/unzipped"
    unzip -q -P demo -d "$out/unzipped" "$out/sample.zip"
    if diff -r "$out/unzipped" "$dest" >/dev/null 2>&1; then
        echo "The files in $dest are those unzip extracts."
    else
        echo "The files in $dest differ from unzip's:" >&2
        diff -r "$out/unzipped" "$dest" >&2 || true
        exit 1
    fi
}

# With a display: the person at it answers the wizard.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Running it on your display (the password of the encrypted file is demo)."
    status=0
    "$out/setup.exe" 2>"$out/stderr" || status=$?
    if [ "$status" = 0 ] || [ "$status" = 1 ] || [ "$status" = 3 ]; then
        if [ -d "$dest" ]; then check; else echo "Nothing was extracted to $dest."; fi
        exit 0
    fi
    cat "$out/stderr" >&2
    [ "$status" = 2 ] || { echo "setup.exe ended with $status" >&2; exit 1; }
    echo "Your display cannot be reached; running the wizard on a private X server instead."
fi

# Without one: a private X server, and a script in the person's place.
shots="$out/screenshots"
mkdir -p "$shots" "$out/bin"
# Finish opens readme.txt through the desktop's opener; here a stand-in notes what it was asked.
cat > "$out/bin/xdg-open" <<EOF
#!/bin/sh
echo "opened \$1 in \$(pwd)" > "$out/opened.txt"
EOF
chmod +x "$out/bin/xdg-open"
desktop_start 1280x1024
trap desktop_stop EXIT
trap 'exit 1' INT TERM HUP
PATH="$out/bin:$PATH" "$out/setup.exe" 2>"$out/stderr" &
pid=$!
fail() {
    echo "demo: $1" >&2
    cat "$out/stderr" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
}
main=$(desktop_wait_window "$wizard_title") || fail "the wizard did not open"
wizard_wait_page "$main" 0 || fail "no welcome page"
desktop_shot "$shots/1-welcome.png" "$main"
xdotool key Return
wizard_wait_page "$main" 1 || fail "no destination page"
desktop_shot "$shots/2-destination.png" "$main"
xdotool key Return
question=$(desktop_wait_window "Destination Folder") || fail "no question about the new folder"
xdotool key Return  # Yes, create it
password=$(desktop_wait_window "$wizard_title" "$main") || fail "no password dialog"
# The dialog is put aside (dragged by its caption) so the progress page shows whole.
set -- $(xdotool getwindowgeometry "$password" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
desktop_drag "$password" $(($1 / 2)) 10 640 40
wizard_wait_page "$main" 2 || fail "no progress page"
desktop_wait_look "$main" 5 "$(wizard_point 45 178)=0000FF" || fail "the progress bar shows no progress"
desktop_shot "$shots/3-progress.png" "$main"
xdotool type demo
xdotool key Return
wizard_wait_page "$main" 3 30 || fail "no completion page"
desktop_shot "$shots/4-complete.png" "$main"
wizard_click_cancel "$main"  # Finish
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "setup.exe ended with $status"
check
[ -f "$out/opened.txt" ] && echo "Finish asked the desktop to open readme.txt: $(cat "$out/opened.txt")."
echo "Screenshots of the four pages are in $shots:"
ls "$shots"

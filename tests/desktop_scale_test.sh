#!/bin/bash
# On a dense screen (the resource Xft.dpi at 192) every window is shown at twice its size with
# square pixels, and clicks are scaled back: Next clicked at its doubled place turns the page.
. "$2/tests/support/stub_run.sh"
desktop_start 1920x1080 || exit 1
echo "Xft.dpi: 192" | xrdb -merge || { echo "xrdb failed" >&2; exit 1; }

mkdir -p "$work/sample"
echo "Hello from a dense screen." > "$work/sample/readme.txt"
(cd "$work/sample" && zip -q -X -r ../sample.zip readme.txt)

# Points of the main window's client area, doubled, as desktop_wait_look takes them.
doubled() {
    echo "$(( ($1 + wizard_x) * 2 + 1 )),$(( ($2 + wizard_y) * 2 + 1 ))=$3"
}

twice_the_size_with_square_pixels() {
    make_sfx "$work/scaled.exe" "$work/sample.zip" --dest "$(dos_path "$work/out")" || return 1
    run_stub "$work/scaled.exe"
    main=$(desktop_wait_window "$wizard_title") || return 1
    size=$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: //p')
    [ "$size" = "976x654" ] || { echo "the wizard is $size, not twice 488x327" >&2; return 1; }
    # The welcome page: its text box (white) at two points, as the other desktop tests tell it.
    desktop_wait_look "$main" 10 "$(doubled 30 170 FFFFFF)" "$(doubled 240 166 FFFFFF)" || return 1
    desktop_shot "$work/window.png" "$main"
    cp "$work/window.png" "$artifacts/desktop-scaled-2x.png"
    # Each pixel of the layer is a square of 2 x 2: halved and doubled again, nothing changes.
    convert "$work/window.png" -sample 50% -sample 200% "$work/again.png"
    differ=$(compare -metric AE "$work/window.png" "$work/again.png" null: 2>&1)
    [ "$differ" = 0 ] || { echo "$differ pixels are not in squares of 2 x 2" >&2; return 1; }
    set -- $(desktop_origin "$main")
    xdotool mousemove $(($1 + (312 + wizard_x) * 2)) $(($2 + (280 + wizard_y) * 2)) click 1
    desktop_wait_look "$main" 10 "$(doubled 457 94 FFFFFF)" "$(doubled 30 170 C0C0C0)" ||
        { echo "Next clicked at its doubled place did not turn to the destination page" >&2; return 1; }
    xdotool key Escape
    wait_stub || return 1
}

twice_the_size_with_square_pixels || fail "the wizard at 2x"
finish

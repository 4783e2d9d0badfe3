#!/bin/bash
# On a dense screen (the resource Xft.dpi at 192) every window is shown at twice its size with
# square pixels, and clicks are scaled back: Next clicked at its doubled place turns the page.
# On a screen too small for that the scale is lowered until the wizard fits.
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
# A scale the screen cannot hold is lowered, not below 1, until the wizard fits: on 800 x 600
# at Xft.dpi 192 the 488 x 327 window is shown as it is, on 1024 x 768 at GDK_SCALE=3 at twice
# its size, centred and whole on the screen; Next clicked at its place at that scale turns the
# page.
fits_the_screen() {  # SCREEN SETTING SCALE
    local screen setting scale size expected origin
    screen=$1
    setting=$2
    scale=$3
    desktop_stop
    desktop_start "$screen" || return 1
    if [ "${setting%%=*}" = GDK_SCALE ]; then
        run_stub env "$setting" "$work/scaled.exe"
    else
        echo "$setting" | xrdb -merge || { echo "xrdb failed" >&2; return 1; }
        run_stub "$work/scaled.exe"
    fi
    main=$(desktop_wait_window "$wizard_title") || return 1
    size=$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: //p')
    expected="$((488 * scale))x$((327 * scale))"
    [ "$size" = "$expected" ] || { echo "the wizard is $size, not $expected" >&2; return 1; }
    origin=$(desktop_origin "$main")
    set -- $origin
    local width=${screen%x*} height=${screen#*x}
    [ "$1" = $(( (width / scale - 488) / 2 * scale )) ] && [ "$2" = $(( (height / scale - 327) / 2 * scale )) ] ||
        { echo "the wizard is at $origin, not centred on $screen" >&2; return 1; }
    xdotool mousemove $(($1 + (312 + wizard_x) * scale)) $(($2 + (280 + wizard_y) * scale)) click 1
    desktop_wait_look "$main" 10 "$(( (457 + wizard_x) * scale )),$(( (94 + wizard_y) * scale ))=FFFFFF" \
        "$(( (30 + wizard_x) * scale )),$(( (170 + wizard_y) * scale ))=C0C0C0" ||
        { echo "Next clicked at its place did not turn to the destination page" >&2; return 1; }
    desktop_shot "$artifacts/desktop-fitted-$screen.png" "$main"
    xdotool key Escape
    wait_stub || return 1
}

make_sfx "$work/scaled.exe" "$work/sample.zip" --dest "$(dos_path "$work/out")" || fail "mksfx"
fits_the_screen 800x600 "Xft.dpi: 192" 1 || fail "800 x 600 at Xft.dpi 192"
fits_the_screen 1024x768 GDK_SCALE=3 2 || fail "1024 x 768 at GDK_SCALE=3"

# A message box shown before the wizard fits too: a quiet archive whose folder cannot be made
# tells so first, on 800 x 600 at GDK_SCALE=3, then shows the destination page. The box is
# whole on the screen, its caption and OK button included; the wizard after it is at scale 1.
box_before_the_wizard_fits() {
    local box size origin
    desktop_stop
    desktop_start 800x600 || return 1
    echo "a file where the folder should be" > "$work/blocker"
    make_sfx "$work/blocked.exe" "$work/sample.zip" --quiet \
        --dest "$(dos_path "$work/blocker/folder")" || return 1
    run_stub env GDK_SCALE=3 "$work/blocked.exe"
    box=$(desktop_wait_window "Folder Creation Error") || return 1
    size=$(xdotool getwindowgeometry "$box" | sed -n 's/.*Geometry: //p')
    set -- $(desktop_origin "$box") ${size%x*} ${size#*x}
    desktop_shot "$artifacts/desktop-fitted-box.png"
    [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le 800 ] && [ $(($2 + $4)) -le 600 ] ||
        { echo "the box is $size at $1,$2, not whole on 800x600" >&2; return 1; }
    xdotool key Return
    main=$(desktop_wait_window "$wizard_title") || return 1
    size=$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: //p')
    [ "$size" = 488x327 ] || { echo "the wizard after the box is $size" >&2; return 1; }
    xdotool key Escape
    wait_stub || return 1
}

box_before_the_wizard_fits || fail "a message box before the wizard at GDK_SCALE=3"

finish

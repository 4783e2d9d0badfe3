#!/bin/bash
# The wizard on a real display (a private Xvfb), driven with xdotool as a person would: the four
# pages with Enter; a destination typed into the edit box with clicks on Next and Finish, and
# with Enter and Escape in the box (and a relative one, whose file Finish opens as well); the
# overwrite question over the progress page; closing from the system menu and with Alt+F4.
# Each run's files are compared with unzip's, and screenshots of the pages go to the build
# folder's artifacts. A destination given with -d fills the destination page.
. "$2/tests/support/stub_run.sh"
desktop_start 1024x768 || exit 1

face=C0C0C0
blue=0000FF
white=FFFFFF

# The sample, in a fixed order: the larger file "before.txt" comes ahead of "numbers.txt", so a
# question about the latter finds the progress bar half full.
mkdir -p "$work/sample/docs/deep"
echo "Hello from the desktop test." > "$work/sample/readme.txt"
seq 1 200000 > "$work/sample/docs/before.txt"
printf 'long name %.0s' $(seq 1 300) > "$work/sample/docs/deep/Long File Name.txt"
seq 200001 400000 > "$work/sample/docs/numbers.txt"
# Without extended timestamps (-X) unzip sets the DOS times, as the stub does.
(cd "$work/sample" && zip -q -X -r ../sample.zip readme.txt docs/before.txt docs/deep docs/numbers.txt)

# Face colour at two corners of the client area of the main window on a screenshot.
face_at_corners() {
    colours=$(client_colours "$1" "$2" 2,2 476,296)
    [ "$colours" = "$face $face" ] || { echo "client corners of $1 are $colours, not the face colour" >&2; return 1; }
}

enter_through_the_pages() {
    dest="$work/enter/out"
    make_sfx "$work/enter.exe" "$work/sample.zip" --dest "$(dos_path "$dest")" || return 1
    run_stub "$work/enter.exe"
    main=$(desktop_wait_window "$wizard_title") || return 1
    wizard_wait_page "$main" 0 || return 1
    face_at_corners "$(shot desktop-welcome)" "$main" || return 1
    xdotool key Return
    wizard_wait_page "$main" 1 || return 1
    face_at_corners "$(shot desktop-destination)" "$main" || return 1
    xdotool key Return
    desktop_wait_window "Destination Folder" >/dev/null || return 1
    shot desktop-create-folder >/dev/null
    xdotool key Return  # Yes
    wizard_wait_page "$main" 3 || return 1
    face_at_corners "$(shot desktop-complete)" "$main" || return 1
    xdotool key Return  # Finish
    ended_with 0 || return 1
    same_as_unzip "$work/sample.zip" "$dest" || return 1
    [ ! -e "$work/opened" ] || { echo "Finish opened $(cat "$work/opened") though the archive names no file" >&2; return 1; }
}

typed_destination_and_clicks() {
    default="$work/typed/default"
    wanted="$work/typed/My Files"
    make_sfx "$work/typed.exe" "$work/sample.zip" --dest "$(dos_path "$default")" --open readme.txt || return 1
    run_stub "$work/typed.exe"
    main=$(desktop_wait_window "$wizard_title") || return 1
    wizard_wait_page "$main" 0 || return 1
    wizard_click_next "$main"
    wizard_wait_page "$main" 1 || return 1
    wizard_click_folder "$main"
    xdotool key Home shift+End
    xdotool type --delay 15 "$(dos_path "$wanted")"
    shot desktop-typed-destination >/dev/null
    wizard_click_next "$main"
    desktop_wait_window "Destination Folder" >/dev/null || return 1
    xdotool key Return  # Yes
    wizard_wait_page "$main" 3 || return 1
    wizard_click_cancel "$main"  # Finish
    ended_with 0 || return 1
    same_as_unzip "$work/sample.zip" "$wanted" || return 1
    [ ! -e "$default" ] || { echo "the default folder was created too" >&2; return 1; }
    [ "$(cat "$work/opened" 2>/dev/null)" = "$wanted/readme.txt in $wanted" ] ||
        { echo "Finish opened: $(cat "$work/opened" 2>/dev/null)" >&2; return 1; }
}

# Once the folder box was clicked to type in it, Enter is still Next and Escape still Cancel.
keys_in_the_folder_box() {
    wanted="$work/keys/typed"
    make_sfx "$work/keys.exe" "$work/sample.zip" --dest "$(dos_path "$work/keys/default")" || return 1
    wizard_on_destination "$work/keys.exe" || return 1
    wizard_click_folder "$main"
    xdotool key Home shift+End
    xdotool type --delay 15 "$(dos_path "$wanted")"
    xdotool key Return
    desktop_wait_window "Destination Folder" >/dev/null || return 1
    xdotool key Return  # Yes
    wizard_wait_page "$main" 3 || return 1
    xdotool key Return  # Finish
    ended_with 0 || return 1
    same_as_unzip "$work/sample.zip" "$wanted" || return 1

    wizard_on_destination "$work/keys.exe" || return 1
    wizard_click_folder "$main"
    xdotool key Escape
    ended_with 1 || return 1
    [ ! -e "$work/keys/default" ] || { echo "Escape in the folder box extracted" >&2; return 1; }
}

# A relative destination typed on the page is taken in the folder the self-extractor was
# started from, and Finish opens the archive's file there.
typed_relative_destination() {
    local typed start="$work/relative"
    make_sfx "$work/relative.exe" "$work/sample.zip" --dest "$(dos_path "$work/relative-default")" \
        --open readme.txt || return 1
    for typed in rel-open ./rel-open; do
        rm -rf "$start" && mkdir -p "$start" && cd "$start" || return 1
        run_stub "$work/relative.exe"
        cd "$OLDPWD" || return 1
        main=$(desktop_wait_window "$wizard_title") || return 1
        wizard_wait_page "$main" 0 || return 1
        xdotool key Return
        wizard_wait_page "$main" 1 || return 1
        wizard_click_folder "$main"
        xdotool key Home shift+End
        xdotool type --delay 15 "$typed"
        wizard_click_next "$main"
        desktop_wait_window "Destination Folder" >/dev/null || return 1
        xdotool key Return  # Yes
        wizard_wait_page "$main" 3 || return 1
        xdotool key Return  # Finish
        ended_with 0 || return 1
        same_as_unzip "$work/sample.zip" "$start/rel-open" || return 1
        [ "$(cat "$work/opened" 2>/dev/null)" = "$start/rel-open/readme.txt in $start/rel-open" ] ||
            { echo "Finish with $typed typed opened: $(cat "$work/opened" 2>/dev/null)" >&2; return 1; }
    done
}

overwrite_question() {
    dest="$work/over/out"
    mkdir -p "$dest/docs"
    echo "an older numbers file" > "$dest/docs/numbers.txt"
    make_sfx "$work/over.exe" "$work/sample.zip" --dest "$(dos_path "$dest")" --confirm-overwrite || return 1
    wizard_on_destination "$work/over.exe" || return 1
    xdotool key Return  # the folder exists: no question
    question=$(desktop_wait_window "Confirm Overwrite") || return 1
    shot desktop-overwrite-question >/dev/null
    # The question is dragged aside by its caption to look at the progress page under it.
    set -- $(xdotool getwindowgeometry "$question" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    desktop_drag "$question" $(($1 / 2)) 10 512 30
    wizard_wait_page "$main" 2 || return 1
    desktop_wait_look "$main" 5 "$(wizard_point 46 178)=$blue" "$(wizard_point 433 178)=$white" ||
        { echo "the bar does not show the first half done" >&2; return 1; }
    face_at_corners "$(shot desktop-progress)" "$main" || return 1
    xdotool key alt+n  # keep the older file
    wizard_wait_page "$main" 3 || return 1
    xdotool key Return
    ended_with 0 || return 1
    [ "$(cat "$dest/docs/numbers.txt")" = "an older numbers file" ] || { echo "the kept file was replaced" >&2; return 1; }
    cmp -s "$work/sample/docs/before.txt" "$dest/docs/before.txt" || { echo "before.txt is wrong" >&2; return 1; }

    # Again: every file exists now, and "Yes to All" answers the first question for all.
    wizard_on_destination "$work/over.exe" || return 1
    xdotool key Return
    desktop_wait_window "Confirm Overwrite" >/dev/null || return 1
    xdotool key Tab space  # the second button, "Yes to All"
    wizard_wait_page "$main" 3 || return 1
    [ -z "$(desktop_windows "Confirm Overwrite")" ] || { echo "asked again after Yes to All" >&2; return 1; }
    xdotool key Return
    ended_with 0 || return 1
    same_as_unzip "$work/sample.zip" "$dest"
}

# Closing the window ends the program: from the system menu on the last page (the menu a
# window of its own on the desktop) without opening the file Finish would open, and with
# Alt+F4 on the first page without extracting anything.
closing_the_window() {
    dest="$work/close/out"
    make_sfx "$work/close.exe" "$work/sample.zip" --dest "$(dos_path "$dest")" --open readme.txt || return 1
    wizard_on_destination "$work/close.exe" || return 1
    xdotool key Return
    desktop_wait_window "Destination Folder" >/dev/null || return 1
    xdotool key Return
    wizard_wait_page "$main" 3 || return 1
    desktop_click "$main" 12 12  # the system menu box
    desktop_wait_look "$main" 5 "100,34=$white" || { echo "no system menu" >&2; return 1; }
    shot desktop-system-menu >/dev/null
    desktop_click "$main" 60 54  # its second item, "Close"
    ended_with 0 || return 1
    same_as_unzip "$work/sample.zip" "$dest" || return 1
    [ ! -e "$work/opened" ] || { echo "closing opened $(cat "$work/opened")" >&2; return 1; }

    rm -rf "$dest"
    run_stub "$work/close.exe"
    main=$(desktop_wait_window "$wizard_title") || return 1
    wizard_wait_page "$main" 0 || return 1
    xdotool key alt+F4
    ended_with 1 || return 1
    [ ! -e "$dest" ] || { echo "Alt+F4 on the welcome page extracted" >&2; return 1; }
}

# -d DIR takes the archive's own folder's place on the destination page: the page looks just as
# that of an archive made with DIR as its folder, and Next extracts into DIR.
destination_from_the_command_line() {
    own="$work/dflag/own"
    wanted="$work/dflag/given on the command line"
    make_sfx "$work/dflag.exe" "$work/sample.zip" --dest "$(dos_path "$own")" || return 1
    make_sfx "$work/dflag-made.exe" "$work/sample.zip" --dest "$(dos_path "$wanted")" || return 1
    wizard_on_destination "$work/dflag-made.exe" || return 1
    desktop_shot "$work/made.png" "$main" || return 1
    stop_stub
    desktop_wait_gone "$main" || return 1

    wizard_on_destination "$work/dflag.exe" -d "$wanted" || return 1
    desktop_shot "$work/given.png" "$main" || return 1
    cp "$work/given.png" "$artifacts/desktop-destination-from-d.png"
    cp "$work/made.png" "$artifacts/desktop-destination-made.png"
    differing=$(compare -metric AE "$work/made.png" "$work/given.png" null: 2>&1)
    [ "$differing" = 0 ] || { echo "the destination page differs from that of an archive made with the folder ($differing pixels)" >&2; return 1; }
    xdotool key Return
    desktop_wait_window "Destination Folder" >/dev/null || return 1
    xdotool key Return  # Yes, create it
    wizard_wait_page "$main" 3 || return 1
    xdotool key Return  # Finish
    ended_with 0 || return 1
    same_as_unzip "$work/sample.zip" "$wanted" || return 1
    [ ! -e "$own" ] || { echo "the archive's own folder was created too" >&2; return 1; }
}

enter_through_the_pages || fail "the four pages with Enter"
typed_destination_and_clicks || fail "a typed destination, Next and Finish clicked"
keys_in_the_folder_box || fail "Enter and Escape in the folder box"
typed_relative_destination || fail "a relative destination typed, its file opened"
overwrite_question || fail "the overwrite question"
closing_the_window || fail "closing the window"
destination_from_the_command_line || fail "-d on the destination page"
finish

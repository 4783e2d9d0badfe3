#!/bin/bash
# The wizard's dialogs on a real display (a private Xvfb), answered with xdotool as a person
# would: the password dialog by typing (a wrong password first, and passwords of 50 characters
# and of 42 bytes), the part-location dialog (a host path, a folder), and the abort dialog
# opened with Escape while the extraction runs, continued once and confirmed once; windows
# destroyed by another client. Each run's files are compared with unzip's.
. "$2/tests/support/stub_run.sh"
desktop_start 1024x768 || exit 1

blue=0000FF
white=FFFFFF

# Larger plain files around an encrypted one: the password is asked with a part written, and
# the rest takes a while.
mkdir -p "$work/sample/data"
seq 1 200000 > "$work/sample/data/first.txt"
echo "The secret of the desktop test." > "$work/sample/data/secret.txt"
seq 200001 900000 > "$work/sample/data/last.txt"
# Without extended timestamps (-X) unzip sets the DOS times, as the stub does.
(cd "$work/sample" && zip -q -X ../sample.zip data/first.txt &&
    zip -q -X -P opensesame ../sample.zip data/secret.txt && zip -q -X ../sample.zip data/last.txt)

# Runs the wizard to the password dialog; prints the main window's id, then the dialog's.
to_the_password() {
    local main password
    main=$(desktop_wait_window "$wizard_title") || return 1
    wizard_wait_page "$main" 0 || return 1
    xdotool key Return
    wizard_wait_page "$main" 1 || return 1
    xdotool key Return
    # The password dialog carries the main window's title.
    password=$(desktop_wait_window "$wizard_title" "$main") || return 1
    echo "$main $password"
}

# Waits (up to 5 seconds) until window $1 shows its text: dark letters on the dialog's grey in
# the band below the caption, where an unpainted window is all black or all grey.
text_painted() {
    local i=0 colours
    while [ $i -lt 50 ]; do
        colours=$(import -window "$1" png:- 2>/dev/null | convert - -crop 260x30+8+28 +repage \
            -format %c histogram:info: 2>/dev/null)
        echo "$colours" | grep -q '#000000' && echo "$colours" | grep -q '#C0C0C0' && return 0
        i=$((i + 1))
        sleep 0.1
    done
    echo "window $1 never showed its text" >&2
    return 1
}

password_typed() {
    dest="$work/password/out"
    mkdir -p "$dest"
    make_sfx "$work/password.exe" "$work/sample.zip" --dest "$(dos_path "$dest")" || return 1
    run_stub "$work/password.exe"
    set -- $(to_the_password) || return 1
    [ $# = 2 ] || return 1
    text_painted "$2" || return 1
    shot desktop-password >/dev/null
    xdotool type --delay 15 "wrong"
    xdotool key Return
    # A wrong password is asked for again, in a new dialog.
    desktop_wait_gone "$2" || return 1
    again=$(desktop_wait_window "$wizard_title" "$1") || return 1
    xdotool type --delay 15 "opensesame"
    xdotool key Return
    desktop_wait_gone "$again" || return 1
    wizard_wait_page "$1" 3 || return 1
    xdotool key Return
    ended_with 0 || return 1
    same_as_unzip "$work/sample.zip" "$dest" opensesame
}

# A password as long as --password-file takes is typed whole: 50 characters, then 21 of two
# bytes each (the field's limit is in bytes).
long_password_typed() {
    local password dest="$work/long/out"
    for password in "$(printf 'abcdefghij%.0s' 1 2 3 4 5)" "$(printf 'ä%.0s' $(seq 21))"; do
        rm -rf "$dest" "$work/long.zip" && mkdir -p "$dest"
        (cd "$work/sample" && zip -q -X -P "$password" ../long.zip data/secret.txt)
        make_sfx "$work/long.exe" "$work/long.zip" --dest "$(dos_path "$dest")" || return 1
        run_stub "$work/long.exe"
        set -- $(to_the_password) || return 1
        [ $# = 2 ] || return 1
        # Typed once the dialog is painted, and slowly: xdotool types a character the keyboard
        # map lacks by remapping a key for it, which a loaded server may not take in time.
        text_painted "$2" || return 1
        xdotool type --delay 40 "$password"
        xdotool key Return
        desktop_wait_gone "$2" || return 1
        wizard_wait_page "$1" 3 || { echo "the password $password was refused" >&2; return 1; }
        xdotool key Return
        ended_with 0 || return 1
        same_as_unzip "$work/long.zip" "$dest" "$password" || return 1
    done
}

# The part-location dialog takes a host path of the part, and the folder that holds it: the
# second volume of a set lies apart from the first, and the dialog asks for it.
part_location_typed() {
    local location dest="$work/parts/out" apart="$work/parts/elsewhere"
    mkdir -p "$work/parts/set" "$work/parts/data"
    head -c 80000 /dev/urandom > "$work/parts/data/noise.bin"
    (cd "$work/parts" && zip -q -X ../parts.zip data/noise.bin)
    make_sfx "$work/parts/set/SETUP.EXE" "$work/parts.zip" --dest "$(dos_path "$dest")" \
        --volume-size $(($(stat -c %s "$build/sfxstub") + 60000)) || return 1
    [ -e "$work/parts/set/SETUP2.EXE" ] && [ ! -e "$work/parts/set/SETUP3.EXE" ] ||
        { echo "the set is not of two volumes" >&2; return 1; }
    mkdir -p "$apart" && mv "$work/parts/set/SETUP2.EXE" "$apart/"
    for location in "$apart/SETUP2.EXE" "$(dos_path "$apart")"; do
        rm -rf "$dest"
        wizard_on_destination "$work/parts/set/SETUP.EXE" || return 1
        xdotool key Return
        desktop_wait_window "Destination Folder" >/dev/null || return 1
        xdotool key Return  # Yes
        prompt=$(desktop_wait_window "$wizard_title" "$main") || return 1
        text_painted "$prompt" || return 1
        xdotool key Tab Tab  # from OK past Cancel to the field, its text selected
        xdotool type --delay 15 "$location"
        xdotool key Return
        desktop_wait_gone "$prompt" || return 1
        wizard_wait_page "$main" 3 || { echo "the location $location was refused" >&2; return 1; }
        xdotool key Return
        ended_with 0 || return 1
        same_as_unzip "$work/parts.zip" "$dest" || return 1
    done
}

# Runs $1 to the abort dialog, opened with Escape right behind the Return that closes the
# password dialog: the driver meets it at its next look at the queue, with the first half
# written. The windows' ids in $main and $abort.
run_to_the_abort() {
    run_stub "$1"
    set -- $(to_the_password) || return 1
    [ $# = 2 ] || return 1
    main=$1
    xdotool type --delay 15 "opensesame"
    xdotool key --delay 0 Return Escape
    abort=$(desktop_wait_window "Abort Extraction")
}

# The files of the sample ahead of last.txt are complete in $1, and nothing else is there.
only_the_first_half() {
    cmp -s "$work/sample/data/first.txt" "$1/data/first.txt" || { echo "first.txt is not complete" >&2; return 1; }
    cmp -s "$work/sample/data/secret.txt" "$1/data/secret.txt" || { echo "secret.txt is not complete" >&2; return 1; }
    local left
    left=$(cd "$1" && find . -type f | sort | tr '\n' ' ')
    [ "$left" = "./data/first.txt ./data/secret.txt " ] || { echo "the cancelled run left: $left" >&2; return 1; }
}

# Escape during the extraction: continued once, then confirmed.
abort_continued_and_confirmed() {
    dest="$work/abort/out"
    mkdir -p "$dest"
    make_sfx "$work/abort.exe" "$work/sample.zip" --dest "$(dos_path "$dest")" || return 1
    run_to_the_abort "$work/abort.exe" || return 1
    shot desktop-abort >/dev/null
    set -- $(xdotool getwindowgeometry "$abort" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    desktop_drag "$abort" $(($1 / 2)) 10 512 30
    desktop_wait_look "$main" 5 "$(wizard_point 46 178)=$blue" "$(wizard_point 433 178)=$white" ||
        { echo "the bar does not show the first half done" >&2; return 1; }
    shot desktop-abort-progress >/dev/null
    # Escape leaves the dialog open; Enter chooses Continue.
    xdotool key Escape
    sleep 0.3
    [ -n "$(desktop_windows "Abort Extraction")" ] || { echo "Escape closed the abort dialog" >&2; return 1; }
    xdotool key Return
    wizard_wait_page "$main" 3 || return 1
    xdotool key Return
    ended_with 0 || return 1
    same_as_unzip "$work/sample.zip" "$dest" opensesame || return 1

    # Again, and this time the abort is confirmed: the window closes and the program ends,
    # with the files before the cancel complete and the last one not written.
    rm -rf "$dest" && mkdir -p "$dest"
    run_to_the_abort "$work/abort.exe" || return 1
    xdotool key alt+n  # "Ca&ncel"
    desktop_wait_gone "$main" || return 1
    ended_with 1 || return 1
    only_the_first_half "$dest"
}

# Another client destroys a window of ours (xdotool windowclose): that is the desktop's close. On
# the first two pages and while the extraction runs the run ends as a cancel does, with exit 1
# and the file being written not left behind; the abort dialog, which only its buttons end, and
# the main window under it come back, to be answered.
destroyed_from_outside() {
    local dest="$work/destroyed" page main abort
    make_sfx "$work/destroyed.exe" "$work/sample.zip" --dest "$(dos_path "$dest")" || return 1
    for page in 0 1; do
        rm -rf "$dest"
        run_stub "$work/destroyed.exe"
        main=$(desktop_wait_window "$wizard_title") || return 1
        wizard_wait_page "$main" 0 || return 1
        [ $page = 0 ] || { xdotool key Return && wizard_wait_page "$main" 1; } || return 1
        xdotool windowclose "$main"
        ended_with 1 || { echo "on page $page" >&2; return 1; }
        [ ! -e "$dest" ] || { echo "destroyed on page $page, the run made $dest" >&2; return 1; }
    done

    # Destroyed right behind the Return that closes the password dialog, the stub held still
    # until both wait on its connection: the driver meets the destroy at its next look at the
    # queue, with the first half written, however fast the rest would go.
    rm -rf "$dest" && mkdir -p "$dest"
    run_stub "$work/destroyed.exe"
    set -- $(to_the_password) || return 1
    [ $# = 2 ] || return 1
    xdotool type --delay 15 "opensesame"
    kill -STOP "$stub_pid"
    xdotool key Return windowclose "$1"
    kill -CONT "$stub_pid"
    ended_with 1 || { echo "during the extraction" >&2; return 1; }
    only_the_first_half "$dest" || return 1

    rm -rf "$dest" && mkdir -p "$dest"
    run_to_the_abort "$work/destroyed.exe" || return 1
    xdotool windowclose "$abort"
    abort=$(desktop_wait_window "Abort Extraction" "$abort" 5) || return 1
    xdotool windowclose "$main"
    main=$(desktop_wait_window "$wizard_title" "$main" 5) || return 1
    desktop_wait_look "$main" 5 "$(wizard_point 46 178)=$blue" ||
        { echo "the main window came back without its progress page" >&2; return 1; }
    shot desktop-destroyed-and-back >/dev/null
    xdotool key alt+n  # "Ca&ncel"
    ended_with 1 || return 1
    only_the_first_half "$dest"
}

# Runs of -q and -t on the desktop show no window: a question nobody may be there to answer
# (retry, overwrite, password) must not hold a script up. Each is told on standard error with
# the answer that changes nothing, and the run ends with 3.
unattended_asks_nothing() {
    python3 - "$work/sample.zip" "$work/damaged.zip" <<'PY' || return 1
import sys, zipfile
data = bytearray(open(sys.argv[1], 'rb').read())
info = zipfile.ZipFile(sys.argv[1]).getinfo('data/last.txt')
start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
data[start + info.compress_size // 2] ^= 0x55
open(sys.argv[2], 'wb').write(data)
PY
    make_sfx "$work/damaged.exe" "$work/damaged.zip" || return 1
    make_sfx "$work/ask.exe" "$work/sample.zip" --confirm-overwrite || return 1
    make_sfx "$work/plain.exe" "$work/sample.zip" || return 1
    local dest="$work/unattended" exe args question
    while IFS='|' read -r exe args question; do
        rm -rf "$dest" && mkdir -p "$dest/data" && echo "already here" > "$dest/data/first.txt"
        run_stub "$work/$exe" $args -d "$dest"
        wait_stub 20 || { echo "$exe $args waited for an answer" >&2; return 1; }
        [ "$stub_status" = 3 ] || { echo "$exe $args ended with $stub_status, not 3: $(cat "$work/stderr")" >&2; return 1; }
        grep -qF "$question (no window to ask in" "$work/stderr" ||
            { echo "$exe $args did not tell: $question; standard error: $(cat "$work/stderr")" >&2; return 1; }
    done <<CASES
damaged.exe|-q -o|Would you like to try copying the file again?
ask.exe|-q --password-file /dev/null|already exists.  Overwrite it?
plain.exe|-t|Please enter the decryption password.
CASES
}

# A display that takes the connection and never answers (a stopped X server; a far host
# behaves alike) holds up no run of -l, -t or -q, nor a quiet self-extractor's run that asks
# nothing: they never connect to it.
silent_display() {
    local opt status=0
    echo opensesame > "$work/silent.pw"
    (cd "$work/sample" && zip -q -X ../open.zip data/first.txt data/last.txt) || return 1
    make_sfx "$work/quiet.exe" "$work/open.zip" --quiet --dest "$(dos_path "$work/silent-quiet")" || return 1
    kill -STOP "$desktop_pid" || return 1
    for opt in -l -t "-q -o -d $work/silent"; do
        timeout 20 "$work/plain.exe" $opt --password-file "$work/silent.pw" >/dev/null 2>"$work/stderr" || status=$?
        [ "$status" = 0 ] || break
    done
    [ "$status" != 0 ] || { opt=quiet.exe; timeout 20 "$work/quiet.exe" 2>"$work/stderr" || status=$?; }
    kill -CONT "$desktop_pid"
    [ "$status" = 0 ] || { echo "$opt ended with $status: $(cat "$work/stderr")" >&2; return 1; }
    cmp "$work/sample/data/last.txt" "$work/silent/data/last.txt" &&
        cmp "$work/sample/data/last.txt" "$work/silent-quiet/data/last.txt"
}

password_typed || fail "the password dialog answered by typing"
long_password_typed || fail "a password of more than 40 bytes typed"
part_location_typed || fail "the location of a part typed as a host path or a folder"
unattended_asks_nothing || fail "-q and -t on the desktop ask nothing"
abort_continued_and_confirmed || fail "the abort dialog from Escape during the extraction"
destroyed_from_outside || fail "windows destroyed by another client"
silent_display || fail "-l, -t and -q beside a display that does not answer"
finish

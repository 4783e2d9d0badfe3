#!/bin/bash
# Names beyond ASCII on a real display (a private Xvfb): self-extractors saved in folders named
# in Cyrillic, Chinese and French with "€" run quietly and as a wizard, with TEMP in Cyrillic;
# the names of the archive (Info-ZIP on Linux: UTF-8 without a flag) come out as unzip writes
# them, and the progress page and the overwrite question show them (screenshots in the build
# folder's artifacts).
. "$2/tests/support/stub_run.sh"
desktop_start 1024x768 || exit 1

mkdir -p "$work/sample/Ärger"
echo "coffee" > "$work/sample/café.txt"
seq 1 200000 > "$work/sample/Ärger/ü.txt"
echo "nihongo" > "$work/sample/日本語.txt"
echo "smile" > "$work/sample/😀.txt"
(cd "$work/sample" && zip -q -X -r ../names.zip café.txt Ärger 日本語.txt 😀.txt)

# The sample's self-extractor saved as $1/setup.exe; quiet with $2 = --quiet.
saved_in() {
    mkdir -p "$1"
    make_sfx "$1/setup.exe" "$work/names.zip" ${2:+"$2"} || return 1
}

quiet_from_folder() {
    folder="$work/home/$1"
    saved_in "$folder" --quiet || return 1
    (cd "$folder" && PATH="$work/bin:$PATH" timeout 20 ./setup.exe 2>"$work/stderr")
    stub_status=$?
    [ "$stub_status" = 0 ] || { echo "exit status $stub_status: $(cat "$work/stderr")" >&2; return 1; }
    rm "$folder/setup.exe"
    same_as_unzip "$work/names.zip" "$folder"
}

# The wizard offers TEMP (in Cyrillic), and Enter takes it through the pages.
wizard_from_folder() {
    folder="$work/home/$1"
    temp="$work/Временные файлы"
    rm -rf "$temp"
    mkdir -p "$temp"
    saved_in "$folder" || return 1
    TEMP="$temp" run_stub "$folder/setup.exe"
    main=$(desktop_wait_window "$wizard_title") || return 1
    wizard_wait_page "$main" 0 || return 1
    xdotool key Return
    wizard_wait_page "$main" 1 || return 1
    [ -n "$2" ] && shot "$2" >/dev/null
    xdotool key Return
    wizard_wait_page "$main" 3 || return 1
    xdotool key Return
    ended_with 0 || return 1
    same_as_unzip "$work/names.zip" "$temp"
}

# The overwrite question names the file, over the progress page that shows it.
overwrite_shows_the_name() {
    folder="$work/home/Загрузки"
    # A short TEMP, so the status line has room for the file's name.
    temp=$(mktemp -d /tmp/Тмп.XXXXXX)
    mkdir -p "$temp/Ärger"
    echo "an older file" > "$temp/Ärger/ü.txt"
    mkdir -p "$folder"
    make_sfx "$folder/over.exe" "$work/names.zip" --confirm-overwrite || return 1
    TEMP="$temp" run_stub "$folder/over.exe"
    main=$(desktop_wait_window "$wizard_title") || return 1
    wizard_wait_page "$main" 0 || return 1
    xdotool key Return
    wizard_wait_page "$main" 1 || return 1
    xdotool key Return
    question=$(desktop_wait_window "Confirm Overwrite") || return 1
    shot desktop-unicode-overwrite-question >/dev/null
    set -- $(xdotool getwindowgeometry "$question" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    desktop_drag "$question" $(($1 / 2)) 10 512 30
    wizard_wait_page "$main" 2 || return 1
    shot desktop-unicode-progress >/dev/null
    xdotool key alt+n  # keep the older file
    wizard_wait_page "$main" 3 || return 1
    xdotool key Return
    ended_with 0 || return 1
    [ "$(cat "$temp/Ärger/ü.txt")" = "an older file" ] || { echo "the kept file was replaced" >&2; return 1; }
    cmp -s "$work/sample/café.txt" "$temp/café.txt" || { echo "café.txt is wrong" >&2; return 1; }
    rm -rf "$temp"
}

# A destination typed in Cyrillic: its letters go on spare keys first (xdotool would otherwise
# put each on a key for a moment only); the edit box takes each character whole.
typed_destination() {
    local keys
    keys=($(xmodmap -pke | awk 'NF == 3 && $2 > 8 { print $2 }' | head -3))
    [ ${#keys[@]} = 3 ] || { echo "no spare keys" >&2; return 1; }
    xmodmap -e "keycode ${keys[0]} = Cyrillic_pe Cyrillic_PE" -e "keycode ${keys[1]} = Cyrillic_a" \
        -e "keycode ${keys[2]} = Cyrillic_ka" || return 1
    folder="$work/home/Загрузки"
    wanted="$work/Папка"
    saved_in "$folder" || return 1
    TEMP="$work" run_stub "$folder/setup.exe"
    main=$(desktop_wait_window "$wizard_title") || return 1
    wizard_wait_page "$main" 0 || return 1
    xdotool key Return
    wizard_wait_page "$main" 1 || return 1
    wizard_click_folder "$main"
    xdotool key End
    LC_ALL=C.UTF-8 xdotool type --delay 30 '\Папкаx'
    xdotool key BackSpace  # the "x" goes, and nothing of the letter before it
    shot desktop-unicode-typed-destination >/dev/null
    wizard_click_next "$main"
    desktop_wait_window "Destination Folder" >/dev/null || return 1
    xdotool key Return  # Yes
    wizard_wait_page "$main" 3 || return 1
    xdotool key Return
    ended_with 0 || return 1
    same_as_unzip "$work/names.zip" "$wanted"
}

for name in Загрузки 下载 "Téléchargements €"; do
    quiet_from_folder "$name" || fail "a quiet run from $name"
done
wizard_from_folder Загрузки desktop-unicode-destination || fail "the wizard from Загрузки"
wizard_from_folder 下载 || fail "the wizard from 下载"
wizard_from_folder "Téléchargements €" || fail "the wizard from Téléchargements €"
overwrite_shows_the_name || fail "the overwrite question for Ärger/ü.txt"
typed_destination || fail "a destination typed in Cyrillic"
finish

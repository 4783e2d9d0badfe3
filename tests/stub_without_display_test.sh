#!/bin/bash
# The self-extractor where no display can be reached: the wizard ends at once with a message
# and exit code 2; a quiet archive extracts without any window. Its questions (a password, an
# overwrite) go to standard error with their whole text and take the answer that changes
# nothing, and the run goes on to its end (exit code 3: some entries not extracted); only a
# window that must be seen (the destination page after a folder it cannot create) ends it.
. "$2/tests/support/stub_run.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

mkdir -p "$work/sample/docs"
echo "Hello from the test without a display." > "$work/sample/readme.txt"
seq 1 50000 > "$work/sample/docs/numbers.txt"
# Enough files in one folder that the stub makes their unnamed files ahead on a second thread,
# which the run must end cleanly.
mkdir -p "$work/sample/docs/many"
for i in $(seq 1 400); do echo "file $i" > "$work/sample/docs/many/f$i.txt"; done
# Without extended timestamps (-X) unzip sets the DOS times, as the stub does.
(cd "$work/sample" && zip -q -X -r ../plain.zip readme.txt docs)
cp "$work/plain.zip" "$work/locked.zip"
echo "behind a password" > "$work/sample/secret.txt"
(cd "$work/sample" && zip -q -X -P secret ../locked.zip secret.txt)

# run_quietly EXE: runs it to its end (at most 20 seconds); status in $stub_status, standard
# error in $work/stderr.
run_quietly() {
    stub_status=0
    timeout 20 "$1" 2>"$work/stderr" >/dev/null || stub_status=$?
}

# ends_for_want_of_a_display WINDOW: the run ended with code 2 and the one-line message that
# names the window it could not show.
ends_for_want_of_a_display() {
    [ "$stub_status" = 2 ] || { echo "exit status $stub_status, not 2" >&2; return 1; }
    grep -qx ".*: cannot show the window \"$1\": no display is available (DISPLAY and WAYLAND_DISPLAY are not set)\." \
        "$work/stderr" || { echo "message: $(cat "$work/stderr")" >&2; return 1; }
}

wizard_ends_at_once() {
    dest="$work/wizard/out"
    make_sfx "$work/wizard.exe" "$work/plain.zip" --dest "$(dos_path "$dest")" || return 1
    run_quietly "$work/wizard.exe"
    ends_for_want_of_a_display "$wizard_title" || return 1
    [ ! -e "$dest" ] || { echo "the wizard extracted without being seen" >&2; return 1; }
}

quiet_extracts() {
    dest="$work/quiet/out"
    make_sfx "$work/quiet.exe" "$work/plain.zip" --dest "$(dos_path "$dest")" --quiet || return 1
    run_quietly "$work/quiet.exe"
    [ "$stub_status" = 0 ] || { echo "exit status $stub_status: $(cat "$work/stderr")" >&2; return 1; }
    [ ! -s "$work/stderr" ] || { echo "standard error: $(cat "$work/stderr")" >&2; return 1; }
    same_as_unzip "$work/plain.zip" "$dest"
}

# told LINE: standard error holds the line.
told() {
    grep -qxF "$1" "$work/stderr" || { echo "not told: $1; standard error: $(cat "$work/stderr")" >&2; return 1; }
}

ended_not_all_extracted() {
    [ "$stub_status" = 3 ] || { echo "exit status $stub_status, not 3: $(cat "$work/stderr")" >&2; return 1; }
}

quiet_password_skipped() {
    dest="$work/locked/out"
    make_sfx "$work/locked.exe" "$work/locked.zip" --dest "$(dos_path "$dest")" --quiet || return 1
    run_quietly "$work/locked.exe"
    ended_not_all_extracted || return 1
    told "$wizard_title: The file secret.txt is encrypted.  Please enter the decryption password. (no window to ask in)" || return 1
    told "secret.txt: not extracted: it is encrypted, and no password that opens it was given" || return 1
    cmp -s "$work/sample/docs/numbers.txt" "$dest/docs/numbers.txt" || { echo "numbers.txt missing" >&2; return 1; }
    [ ! -e "$dest/secret.txt" ] || { echo "secret.txt was written without its password" >&2; return 1; }
}

# The question names the file by its whole path, however long: standard error has room for it.
quiet_overwrite_declined() {
    dest="$work/over/$(printf 'a-folder-of-a-long-name-%.0s' 1 2 3 4)/out"
    mkdir -p "$dest/docs"
    echo "kept" > "$dest/docs/numbers.txt"
    make_sfx "$work/over.exe" "$work/plain.zip" --dest "$(dos_path "$dest")" --quiet --confirm-overwrite || return 1
    run_quietly "$work/over.exe"
    ended_not_all_extracted || return 1
    told "Confirm Overwrite: The file \"$dest/docs/numbers.txt\" already exists.  Overwrite it? (no window to ask in)" || return 1
    told "docs/numbers.txt: not extracted: a file of its name exists, and nobody could be asked whether to replace it" || return 1
    [ "$(cat "$dest/docs/numbers.txt")" = kept ] || { echo "the file was replaced unasked" >&2; return 1; }
    cmp -s "$work/sample/readme.txt" "$dest/readme.txt" || { echo "readme.txt missing" >&2; return 1; }
}

# A byte flipped in the middle of numbers.txt's data: the retry question names the file by its
# host path, and No leaves it out.
quiet_retry_declined() {
    dest="$work/damaged/out"
    python3 -c "
import struct, sys, zipfile
data = bytearray(open(sys.argv[1], 'rb').read())
info = zipfile.ZipFile(sys.argv[1]).getinfo('docs/numbers.txt')
at = info.header_offset + 30 + sum(struct.unpack('<HH', data[info.header_offset + 26:][:4]))
data[at + info.compress_size // 2] ^= 0x10
open(sys.argv[2], 'wb').write(data)" "$work/plain.zip" "$work/damaged.zip" || return 1
    make_sfx "$work/damaged.exe" "$work/damaged.zip" --dest "$(dos_path "$dest")" --quiet || return 1
    run_quietly "$work/damaged.exe"
    ended_not_all_extracted || return 1
    told "Extraction Error: An error occurred extracting $dest/docs/numbers.txt (the file's data is damaged or could not be written).  Would you like to try copying the file again? (no window to ask in: No)" || return 1
    told "docs/numbers.txt: not extracted: its data is damaged" || return 1
    [ ! -e "$dest/docs/numbers.txt" ] || { echo "the damaged file was kept" >&2; return 1; }
}

quiet_folder_error_ends() {
    echo "a file where the folder should be" > "$work/blocker"
    make_sfx "$work/blocked.exe" "$work/plain.zip" --dest "$(dos_path "$work/blocker")" --quiet || return 1
    run_quietly "$work/blocked.exe"
    # The error, a message box, is told; the destination page that follows cannot be.
    grep -q "^Folder Creation Error: " "$work/stderr" || { echo "not told: $(cat "$work/stderr")" >&2; return 1; }
    sed -i '/^Folder Creation Error: /d' "$work/stderr"
    ends_for_want_of_a_display "$wizard_title" || return 1
    [ "$(cat "$work/blocker")" = "a file where the folder should be" ] || { echo "the file was touched" >&2; return 1; }
}

wizard_ends_at_once || fail "the wizard without a display"
quiet_extracts || fail "a quiet extraction without a display"
quiet_password_skipped || fail "a password asked without a display"
quiet_overwrite_declined || fail "an overwrite question without a display"
quiet_retry_declined || fail "a retry question without a display"
quiet_folder_error_ends || fail "a folder error without a display"
finish

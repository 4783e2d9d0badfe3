#!/bin/bash
# mksfx given a folder: the archive it writes holds the folder as it is (names in UTF-8,
# modes, links, times, empty folders), read back by unzip and by the stub; two builds of one
# folder are the same bytes.
. "$2/tests/support/stub_run.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

src="$work/folder"
mkdir -p "$src/sub/deeper" "$src/empty"
echo "hello" > "$src/readme.txt"
printf '#!/bin/sh\necho ran\n' > "$src/run.sh"
chmod 755 "$src/run.sh"
chmod 640 "$src/readme.txt"
seq 1 30000 > "$src/sub/deeper/numbers.txt"
head -c 20000 /dev/urandom > "$src/noise.bin"
ln -s readme.txt "$src/link"
echo "grüße" > "$src/$(printf 'gr\xc3\xbc\xc3\x9fe.txt')"
touch -d "2021-03-04 05:06:07" "$src/readme.txt" "$src/sub/deeper/numbers.txt"
echo "later" > "$src/later.txt"
touch -d "2040-01-01 12:00:00 UTC" "$src/later.txt"  # past the signed 32-bit seconds

# The tree as find sees it: type, mode, link target, a file's whole-second time (unzip gives
# a link the time of its making); links not followed.
tree_of() {
    (cd "$1" && find . -mindepth 1 -type f -printf '%p %m %TY-%Tm-%Td %TH:%TM:%.2TS\n' -o -printf '%p %y %m %l\n' | sort)
}

builds_are_identical() {
    make_sfx "$work/one.exe" "$src" || return 1
    make_sfx "$work/two.exe" "$src" || return 1
    cmp "$work/one.exe" "$work/two.exe" >&2
}

# unzip as the oracle of what the archive says: the same tree, modes, links and times.
unzip_sees_the_folder() {
    rm -rf "$work/unzipped"
    unzip -q -d "$work/unzipped" "$work/one.exe" 2>/dev/null
    [ $? -le 1 ] || return 1  # 1: the stub in front of the zip is reported
    diff -r --no-dereference "$src" "$work/unzipped" >&2 || return 1
    diff <(tree_of "$src") <(tree_of "$work/unzipped") >&2
}

# The records themselves: Unix as the system that made them, bit 11 on the UTF-8 name alone,
# an extended timestamp on each, deflate where it helps and stored where it does not.
records_are_as_written() {
    python3 - "$work/one.exe" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
infos = {i.filename: i for i in z.infolist()}
for name, i in infos.items():
    assert i.create_system == 3, name
    assert (i.flag_bits & 0x800 != 0) == (not name.isascii()), name
    assert b'UT\x05\x00\x01' in i.extra, name
assert 'empty/' in infos and 'sub/' in infos and 'sub/deeper/' in infos
assert infos['sub/deeper/numbers.txt'].compress_type == zipfile.ZIP_DEFLATED
assert infos['noise.bin'].compress_type == zipfile.ZIP_STORED
assert infos['link'].external_attr >> 28 == 0o12
assert z.testzip() is None
names = [i.filename for i in z.infolist()]
assert names == sorted(names, key=lambda n: n.encode()), names
PY
}

level_option() {
    make_sfx "$work/stored.exe" "$src" --level 0 || return 1
    python3 -c "import sys, zipfile; assert all(i.compress_type == 0 for i in zipfile.ZipFile(sys.argv[1]).infolist())" "$work/stored.exe" || return 1
    make_sfx "$work/small.exe" "$src" --level 9 || return 1
    "$build/mksfx" --stub "$build/sfxstub" -o "$work/bad.exe" --level x "$src" 2>/dev/null
    [ $? = 2 ] && [ ! -e "$work/bad.exe" ]
}

# The stub extracts the folder as it is: names, bytes, kinds, modes, link targets and the
# files' times.
stub_extracts_the_folder() {
    rm -rf "$work/out"
    "$work/one.exe" -q -d "$work/out" 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
    diff -r --no-dereference "$src" "$work/out" >&2 || return 1
    diff <(tree_of "$src") <(tree_of "$work/out") >&2
}

# A host name that is not UTF-8 (Latin-1 bytes) goes without the UTF-8 flag: Python opens
# the archive, unzip writes the name's bytes back, and the stub the same name in UTF-8.
latin1_name() {
    local latin="$work/latin"
    rm -rf "$latin" "$work/latin-out" "$work/latin-stub" && mkdir -p "$latin" || return 1
    echo x > "$latin/$(printf 'caf\xe9.txt')"
    make_sfx "$work/latin.exe" "$latin" || return 1
    python3 -c "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert not any(i.flag_bits & 0x800 for i in z.infolist())" "$work/latin.exe" || return 1
    unzip -q -d "$work/latin-out" "$work/latin.exe" 2>/dev/null
    [ -f "$work/latin-out/$(printf 'caf\xe9.txt')" ] || return 1
    "$work/latin.exe" -q -d "$work/latin-stub" && [ -f "$work/latin-stub/café.txt" ]
}

# A host name holding "\" would come out as a folder and a file: refused, nothing written.
backslash_name() {
    local odd="$work/odd"
    rm -rf "$odd" && mkdir -p "$odd" && echo x > "$odd/back\\slash.txt" || return 1
    "$build/mksfx" --stub "$build/sfxstub" -o "$work/odd.exe" "$odd" 2>"$work/odd.err"
    [ $? = 1 ] && grep -q "folder separator" "$work/odd.err" && [ ! -e "$work/odd.exe" ]
}

# Times the 32-bit field cannot hold both ways: one before 1970 keeps its own, one past 2106
# ends as the last DOS time (2107-12-31 23:59:58 local).
times_beyond_the_field() {
    local old="$work/old"
    rm -rf "$old" "$work/old-out"
    mkdir -p "$old"
    echo a > "$old/1965.txt"
    echo b > "$old/2110.txt"
    touch -d "1965-06-01 10:00:00 UTC" "$old/1965.txt"
    touch -d "2110-01-01 00:00:00 UTC" "$old/2110.txt"
    make_sfx "$work/old.exe" "$old" || return 1
    "$work/old.exe" -q -d "$work/old-out" 2>&2 || return 1
    [ "$(stat -c %Y "$work/old-out/1965.txt")" = "$(stat -c %Y "$old/1965.txt")" ] || return 1
    [ "$(date -r "$work/old-out/2110.txt" '+%F %T')" = "2107-12-31 23:59:58" ]
}

# The output goes through a fresh temporary file, never through what stands at a fixed name
# (a link planted beside it); a pipe, device or folder of the output's name (or a link to one)
# is refused, not replaced;
# the program is runnable as the umask lets it be read.
output_where_it_goes() {
    local place="$work/place"
    rm -rf "$place" && mkdir -p "$place" || return 1
    echo precious > "$place/precious"
    ln -s precious "$place/setup.exe.part"
    (umask 077 && make_sfx "$place/setup.exe" "$src") || return 1
    [ "$(cat "$place/precious")" = precious ] && [ -L "$place/setup.exe.part" ] || return 1
    [ "$(stat -c %a "$place/setup.exe")" = 700 ] || return 1
    [ -z "$(find "$place" -name '*.part' ! -name setup.exe.part)" ] || return 1
    mkfifo "$place/pipe.exe"
    make_sfx "$place/pipe.exe" "$src" 2>/dev/null
    [ $? = 1 ] && [ -p "$place/pipe.exe" ] || return 1
    # So is a link to a folder; a link to a file is replaced, the file left as it was.
    mkdir "$place/dist" && ln -s dist "$place/to-folder" && ln -s precious "$place/to-file"
    make_sfx "$place/to-folder" "$src" 2>/dev/null
    [ $? = 1 ] && [ -L "$place/to-folder" ] || return 1
    make_sfx "$place/to-file" "$src" && [ -f "$place/to-file" ] && [ ! -L "$place/to-file" ] &&
        [ "$(cat "$place/precious")" = precious ]
}

# An earlier build's output inside the folder (a set's volumes too) is not packed again.
output_inside_the_folder() {
    local inside="$work/inside"
    rm -rf "$inside" && mkdir -p "$inside" && echo a > "$inside/a.txt" || return 1
    make_sfx "$inside/setup.exe" "$inside" && make_sfx "$inside/setup.exe" "$inside" || return 1
    [ "$(unzip -Z1 "$inside/setup.exe" 2>/dev/null)" = a.txt ] || return 1
    local size=$(($(stat -c %s "$build/sfxstub") + 60000))
    head -c 100000 /dev/urandom > "$inside/noise.bin"
    make_sfx "$inside/SETUP.EXE" "$inside" --volume-size $size || return 1
    make_sfx "$inside/SETUP.EXE" "$inside" --volume-size $size || return 1
    rm -rf "$work/inside-out"
    (cd "$inside" && ./SETUP.EXE -q -d "$work/inside-out" 2>&2) || return 1
    [ "$(cd "$work/inside-out" && ls)" = "$(printf 'a.txt\nnoise.bin\nsetup.exe')" ] || return 1
    # A single build over the set leaves out all its volumes, not the first alone.
    [ -e "$inside/SETUP3.EXE" ] || return 1
    make_sfx "$inside/SETUP.EXE" "$inside" || return 1
    [ "$(unzip -Z1 "$inside/SETUP.EXE" 2>/dev/null)" = "$(printf 'a.txt\nnoise.bin\nsetup.exe')" ] ||
        { unzip -Z1 "$inside/SETUP.EXE" >&2; return 1; }
}

# What stands at the output's name inside the folder and is no earlier output (a file of the
# user's, a link, a file at a later volume's name of a set) is an input: refused, nothing
# written or lost. A link at the output's name outside the folder is replaced, and its
# target, inside, is packed all the same.
output_names_an_input_in_the_folder() {
    local mine="$work/mine" aside="$work/mine-aside" before output options expected status
    while IFS='|' read -r output options expected; do
        rm -rf "$mine" "$aside" && mkdir -p "$mine" "$aside" || return 1
        echo hello > "$mine/a.txt" && seq 1000 > "$mine/b.txt" && ln -s a.txt "$mine/lnk" || return 1
        echo user > "$mine/SETUP2.EXE" && ln -s ../mine/a.txt "$aside/lnk" || return 1
        before=$(cd "$mine" && find . -printf '%p %y %s %l\n' | sort && cat a.txt b.txt SETUP2.EXE)
        status=0
        "$build/mksfx" --stub "$build/sfxstub" -o "$work/$output" $options "$mine" >/dev/null 2>"$work/err" || status=$?
        if [ -z "$expected" ]; then
            [ $status = 1 ] && grep -q "^mksfx: .* is an input; name another file" "$work/err" ||
                { echo "$output: $status $(cat "$work/err")" >&2; return 1; }
        else
            [ $status = 0 ] && [ "$(unzip -Z1 "$work/$output" 2>/dev/null | tr '\n' ' ')" = "$expected" ] ||
                { echo "$output: $status $(cat "$work/err") $(unzip -Z1 "$work/$output")" >&2; return 1; }
            rm "$work/$output"
        fi
        [ "$(cd "$mine" && find . -printf '%p %y %s %l\n' | sort && cat a.txt b.txt SETUP2.EXE)" = "$before" ] ||
            { echo "$output: the folder changed" >&2; return 1; }
        [ -z "$(find "$mine" "$aside" -name '*.part')" ] || return 1
    done <<'CASES'
mine/a.txt||
mine/lnk||
mine/SETUP.EXE|--split 2100000|
mine/SETUP.EXE||SETUP2.EXE a.txt b.txt lnk 
mine-aside/lnk||SETUP2.EXE a.txt b.txt lnk 
CASES
}

# The folder's zip is made beside the output (or in TMPDIR) and is gone from that folder at
# once: a build killed while it zips leaves nothing there; without TMPDIR it is the output's
# folder, not /tmp (which may be memory, smaller than the folder).
folder_zip_leaves_nothing() {
    local big="$work/bigfolder" aside="$work/aside" pid
    rm -rf "$big" "$aside" && mkdir -p "$big" "$aside/out" || return 1
    head -c 60000000 /dev/urandom > "$big/noise.bin"
    TMPDIR="$aside" "$build/mksfx" --stub "$build/sfxstub" --level 9 -o "$aside/out/setup.exe" "$big" >/dev/null 2>&1 &
    pid=$!
    sleep 0.5
    kill -KILL $pid && wait $pid 2>/dev/null
    [ -z "$(ls -A "$aside")" ] || [ "$(ls -A "$aside")" = out ] || { ls -la "$aside" >&2; return 1; }
    [ -z "$(ls -A "$aside/out")" ] || { ls -la "$aside/out" >&2; return 1; }
    # The leak checker of a sanitizer build cannot run under strace.
    ( unset TMPDIR && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -e trace=openat -o "$work/opens" "$build/mksfx" --stub "$build/sfxstub" -o "$aside/out/setup.exe" "$src" >/dev/null ) || return 1
    grep -q "\"$aside/out/.mksfx-folder-" "$work/opens" || { grep 'mksfx-folder' "$work/opens" >&2; return 1; }
}

# The progress line on a terminal counts each byte of the folder once, also a file deflate did
# not shrink and that was read again to be stored.
progress_counts_once() {
    local noisy="$work/noisy"
    rm -rf "$noisy" && mkdir -p "$noisy" || return 1
    head -c 5000000 /dev/urandom > "$noisy/noise.bin"
    script -qec "'$build/mksfx' --stub '$build/sfxstub' -o '$work/noisy.exe' '$noisy'" /dev/null > "$work/progress" || return 1
    tr '\r' '\n' < "$work/progress" | grep -a 'MB read' | tail -1 | grep -q 'mksfx: 1 entry, 4 MB read' || { cat -A "$work/progress" >&2; return 1; }
}

# Type, mode and link target of each thing below a folder, the mode less the umask given
# (links keep theirs).
modes_of() {
    (cd "$1" && find . -mindepth 1 -printf '%p %y %m %l\n' | sort) | while read -r path kind mode target; do
        [ "$kind" = l ] || mode=$(printf %o $((0$mode & ~0${2:-0})))
        echo "$path $kind $mode $target"
    done
}

# A set of the folder keeps its modes and links as the single archive does: what unzip
# extracts from the single archive less the umask (unzip does not apply it), and the link
# leading outside refused for both, with the same status.
set_keeps_modes_and_links() {
    local tree="$work/modes" set="$work/modes-set" single
    rm -rf "$tree" "$set" "$work/modes-"* && mkdir -p "$tree/sub" "$set" || return 1
    printf '#!/bin/sh\necho ran\n' > "$tree/run.sh"
    head -c 30000 /dev/urandom > "$tree/plain.bin"
    head -c 30000 /dev/urandom > "$tree/sub/read-only.bin"
    chmod 755 "$tree/run.sh" && chmod 644 "$tree/plain.bin" && chmod 444 "$tree/sub/read-only.bin"
    ln -s ../run.sh "$tree/sub/inside"
    ln -s ../../outside "$tree/sub/outside"
    make_sfx "$work/modes.exe" "$tree" || return 1
    make_sfx "$set/SETUP.EXE" "$tree" --volume-size $(($(stat -c %s "$build/sfxstub") + 25000)) || return 1
    [ "$(ls "$set" | wc -l)" -ge 3 ] || return 1
    unzip -q -d "$work/modes-unzip" "$work/modes.exe" 2>/dev/null
    [ $? -le 1 ] || return 1
    (umask 027 && "$work/modes.exe" -q -d "$work/modes-single" 2>/dev/null)
    single=$?
    (umask 027 && "$set/SETUP.EXE" -q -d "$work/modes-out" 2>"$work/stderr")
    [ $? = "$single" ] && [ "$single" != 0 ] || return 1
    grep -q "sub/outside: not extracted: it is a link" "$work/stderr" || return 1
    diff <(modes_of "$work/modes-unzip" 027 | grep -v '^./sub/outside ') <(modes_of "$work/modes-out") >&2 || return 1
    diff -r --no-dereference "$work/modes-single" "$work/modes-out" >&2
}

# A file rewritten at its size while it is zipped (by a preloaded library, the moment mksfx
# has read it to its end) is noticed by its new time: the build is refused and nothing is
# written, whether the file is stored or deflated.
changed_while_read() {
    local busy="$work/busy" level
    rm -rf "$busy" && mkdir -p "$busy" && seq 1 2000 > "$busy/log.txt" || return 1
    for level in 0 6; do
        cp "$busy/log.txt" "$work/log.before"
        touch -d "2021-03-04 05:06:07" "$busy/log.txt"
        SFX_REWRITE_AT_END="$(realpath "$busy/log.txt")" LD_PRELOAD="$build/librewrite_at_end.so" \
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
            "$build/mksfx" --stub "$build/sfxstub" --level $level -o "$work/busy.exe" "$busy" 2>"$work/busy.err"
        local status=$?
        if cmp -s "$busy/log.txt" "$work/log.before"; then
            echo "skipped: the preloaded library does not reach mksfx's reads" >&2
            return 0
        fi
        [ $status = 1 ] && grep -q "^mksfx: $busy/log.txt changed while it was read$" "$work/busy.err" &&
            [ ! -e "$work/busy.exe" ] || { echo "level $level, status $status: $(cat "$work/busy.err")" >&2; return 1; }
    done
}

# What cannot be read is named with the host's reason: a file and a folder without read
# permission (as nobody where the test runs as root, whom permissions do not stop), and a
# path longer than the host takes.
messages_give_the_reason() {
    local base="$work/unreadable" long="$work/long" as_user=() dir i
    [ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 711 "$work" && rm -rf "$base" && mkdir -p "$base/file/sub" "$base/folder/locked" "$base/out" || return 1
    echo a > "$base/file/a.txt" && echo secret > "$base/file/sub/secret" && echo b > "$base/folder/b.txt" || return 1
    chmod -R go+rX "$base/file" "$base/folder" && chmod 000 "$base/file/sub/secret" "$base/folder/locked" && chmod 777 "$base/out"
    for i in "file:cannot open $base/file/sub/secret: Permission denied" \
             "folder:cannot read the folder $base/folder/locked: Permission denied"; do
        TMPDIR= "${as_user[@]}" "$build/mksfx" --stub "$build/sfxstub" -o "$base/out/setup.exe" "$base/${i%%:*}" 2>"$work/reason.err"
        [ $? = 1 ] && [ "$(cat "$work/reason.err")" = "mksfx: ${i#*:}" ] || { echo "got: $(cat "$work/reason.err")" >&2; return 1; }
    done
    chmod 755 "$base/folder/locked"
    rm -rf "$long" && mkdir -p "$long" || return 1
    dir=$(printf 'd%.0s' $(seq 250))
    (cd "$long" && for i in $(seq 17); do mkdir "$dir" && cd "$dir" || exit 1; done && echo x > file) || return 1
    "$build/mksfx" --stub "$build/sfxstub" -o "$work/long.exe" "$long" 2>"$work/reason.err"
    [ $? = 1 ] && grep -q "^mksfx: cannot read $long/$dir/.*: File name too long$" "$work/reason.err" ||
        { cat "$work/reason.err" >&2; return 1; }
}

# On a terminal, the message that ends a run starts a line of its own, after the progress line.
progress_ends_before_a_message() {
    local odd="$work/with-fifo"
    rm -rf "$odd" && mkdir -p "$odd" && echo a > "$odd/a.txt" && mkfifo "$odd/zz_fifo" || return 1
    script -qec "'$build/mksfx' --stub '$build/sfxstub' -o '$work/fifo.exe' '$odd'" /dev/null > "$work/progress"
    [ $? = 1 ] && tr '\r' '\n' < "$work/progress" | grep -aq "^mksfx: $odd/zz_fifo is neither a file" ||
        { cat -A "$work/progress" >&2; return 1; }
}

builds_are_identical || fail "two builds of one folder differ"
unzip_sees_the_folder || fail "unzip's view of the folder's archive"
records_are_as_written || fail "the records of the folder's archive"
level_option || fail "--level"
stub_extracts_the_folder || fail "the stub extracting the folder's archive"
times_beyond_the_field || fail "times before 1970 and past 2106"
latin1_name || fail "a name that is not UTF-8"
backslash_name || fail "a name holding a backslash"
output_where_it_goes || fail "the output's temporary file, a pipe as output, the umask"
output_inside_the_folder || fail "an earlier output inside the folder"
output_names_an_input_in_the_folder || fail "an output that names an input inside the folder"
folder_zip_leaves_nothing || fail "the folder's temporary zip"
progress_counts_once || fail "the progress line's count of bytes read"
set_keeps_modes_and_links || fail "modes and links in a set of the folder"
changed_while_read || fail "a file rewritten while it is read"
messages_give_the_reason || fail "the reasons of what cannot be read"
progress_ends_before_a_message || fail "the progress line before a message"
finish

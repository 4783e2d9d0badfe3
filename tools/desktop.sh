# Driving the self-extractor's windows on an X display as a person would: a private Xvfb,
# windows found by their titles, keys and clicks through xdotool, screenshots through
# ImageMagick. Sourced by the demo and the desktop tests (POSIX sh with "local", as dash and
# bash have it; the functions keep their variables to themselves).

# Starts Xvfb on a free display number and exports DISPLAY. Stop it with desktop_stop.
desktop_start() {
    local i
    desktop_dir=$(mktemp -d "${TMPDIR:-/tmp}/desktop.XXXXXX")
    # -noreset: the server would otherwise reset whenever its last client leaves, and a program
    # started in that moment could not connect.
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 3>"$desktop_dir/display" \
        >"$desktop_dir/log" 2>&1 &
    desktop_pid=$!
    i=0
    until [ -s "$desktop_dir/display" ]; do
        i=$((i + 1))
        if [ $i -gt 300 ] || ! kill -0 "$desktop_pid" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$desktop_dir/log" >&2
            return 1
        fi
        sleep 0.05
    done
    DISPLAY=:$(cat "$desktop_dir/display")
    export DISPLAY
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

desktop_stop() {
    if [ -n "${desktop_pid:-}" ]; then
        kill "$desktop_pid" 2>/dev/null
        wait "$desktop_pid" 2>/dev/null
        desktop_pid=
    fi
    [ -n "${desktop_dir:-}" ] && rm -rf "$desktop_dir"
    desktop_dir=
}

# The ids of the visible windows titled exactly $1, one a line.
desktop_windows() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null
}

# Waits (up to $3 seconds, 10 by default) for a visible window titled $1 whose id is not in
# the list $2, and prints its id.
desktop_wait_window() {
    local i limit id
    i=0
    limit=$(( ${3:-10} * 20 ))
    while [ $i -lt $limit ]; do
        for id in $(desktop_windows "$1"); do
            case " $2 " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
        done
        i=$((i + 1))
        sleep 0.05
    done
    echo "no window \"$1\" appeared" >&2
    return 1
}

# Waits (up to $2 seconds, 10 by default) until window $1 is no longer visible.
desktop_wait_gone() {
    local i limit
    i=0
    limit=$(( ${2:-10} * 20 ))
    while [ $i -lt $limit ]; do
        xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
        xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
        i=$((i + 1))
        sleep 0.05
    done
    echo "window $1 is still there" >&2
    return 1
}

# Screen position of the top left corner of window $1: "x y".
desktop_origin() {
    xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\1 \2/p'
}

# Clicks at the point ($2, $3) of window $1 (window coordinates, frame included).
desktop_click() {
    set -- "$1" "$2" "$3" $(desktop_origin "$1")
    xdotool mousemove $(($4 + $2)) $(($5 + $3)) click 1
}

# Drags window $1 by the point ($2, $3) of its caption to the screen point ($4, $5).
desktop_drag() {
    set -- "$1" "$2" "$3" "$4" "$5" $(desktop_origin "$1")
    xdotool mousemove $(($6 + $2)) $(($7 + $3)) mousedown 1 \
        mousemove $(( ($6 + $2 + $4) / 2 )) $(( ($7 + $3 + $5) / 2 )) \
        mousemove "$4" "$5" mouseup 1
}

# Screenshot of the whole screen ($2 unset) or of window $2 into the PNG file $1.
desktop_shot() {
    import -window "${2:-root}" "$1"
}

# The colours (RRGGBB) of the points "x,y" $2... of the PNG file $1, one line, blank-separated.
desktop_colours() {
    local file format point
    file=$1
    shift
    format=""
    for point in "$@"; do format="$format%[hex:u.p{$point}] "; done
    convert "$file" -format "$format" info: 2>/dev/null
}

# Waits (up to $2 seconds) until the screen shows, in window $1, the colours given as
# "x,y=RRGGBB" (window coordinates, frame included) in $3...
desktop_wait_look() {
    local id limit ox oy points wanted spec x rest shot i seen
    id=$1
    limit=$(( $2 * 10 ))
    shift 2
    set -- $(desktop_origin "$id") "$@"
    ox=$1
    oy=$2
    shift 2
    points=""
    wanted=""
    for spec in "$@"; do
        x=${spec%%,*}
        rest=${spec#*,}
        points="$points $((ox + x)),$((oy + ${rest%%=*}))"
        wanted="$wanted ${spec#*=}"
    done
    shot="${desktop_dir:-/tmp}/look.png"
    i=0
    while [ $i -lt $limit ]; do
        if import -window root "$shot" 2>/dev/null; then
            seen=$(desktop_colours "$shot" $points)
            [ "$(echo $seen)" = "$(echo $wanted)" ] && return 0
        fi
        i=$((i + 1))
        sleep 0.1
    done
    echo "window $id never showed$wanted at$points (it shows $seen)" >&2
    return 1
}

# The wizard's main window: "Vellorin Self-Extracting Archive", a thick frame of 4 pixels and
# a caption of 19 above the 480 x 300 client area (base units 8 and 16).
wizard_title="Vellorin Self-Extracting Archive"
wizard_x=4
wizard_y=23

# A point of the main window's client area as window coordinates: "x,y".
wizard_point() {
    echo "$(($1 + wizard_x)),$(($2 + wizard_y))"
}

# Clicks the client point ($2, $3) of main window $1.
wizard_click() {
    desktop_click "$1" $(($2 + wizard_x)) $(($3 + wizard_y))
}
wizard_click_next() { wizard_click "$1" 312 280; }
wizard_click_back() { wizard_click "$1" 202 280; }
wizard_click_cancel() { wizard_click "$1" 422 280; }  # also Finish on the last page
wizard_click_folder() { wizard_click "$1" 240 105; }

# Waits (up to $3 seconds, 10 by default) for page $2 of main window $1, told apart by what
# lies at a few points clear of any text: the welcome text box's bottom left, the folder edit
# box's top right, the progress bar's frame at its top and at its left end. The left end lies
# clear of the dialogs centred over the progress page, whose last picture may stay on the
# screen for a moment after they close: a face-coloured ghost over the bar's top alone must
# not pass for the completion page.
wizard_wait_page() {
    local face white text_box folder_box bar bar_end
    face=C0C0C0
    white=FFFFFF
    text_box=$(wizard_point 30 170)
    folder_box=$(wizard_point 457 94)
    bar=$(wizard_point 240 166)
    bar_end=$(wizard_point 40 178)
    case $2 in
        0) set -- "$1" "${3:-10}" "$text_box=$white" "$bar=$white" ;;
        1) set -- "$1" "${3:-10}" "$folder_box=$white" "$text_box=$face" ;;
        2) set -- "$1" "${3:-10}" "$bar=000000" "$bar_end=000000" "$text_box=$face" "$folder_box=$face" ;;
        3) set -- "$1" "${3:-10}" "$bar=$face" "$bar_end=$face" "$text_box=$face" "$folder_box=$face" ;;
    esac
    desktop_wait_look "$@"
}

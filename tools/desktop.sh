# Driving the self-extractor's windows on an X display as a person would: a private Xvfb,
# windows found by their titles, keys and clicks through xdotool, screenshots through
# ImageMagick. Sourced by the demo and the desktop tests (POSIX sh).

# Starts Xvfb on a free display number and exports DISPLAY. Stop it with desktop_stop.
desktop_start() {
    desktop_dir=$(mktemp -d "${TMPDIR:-/tmp}/desktop.XXXXXX")
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$desktop_dir/display" \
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

# The colour of pixel ($2, $3) of the PNG file $1 as RRGGBB.
desktop_pixel() {
    convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr a-f A-F
}

# Waits (up to $5 seconds, 10 by default) until the screen pixel at point ($2, $3) of window
# $1 has the colour $4 (RRGGBB).
desktop_wait_pixel() {
    i=0
    limit=$(( ${5:-10} * 10 ))
    shot="${desktop_dir:-/tmp}/poll.png"
    set -- "$1" "$2" "$3" "$4" "$5" $(desktop_origin "$1")
    while [ $i -lt $limit ]; do
        import -window root -crop "1x1+$(($6 + $2))+$(($7 + $3))" +repage "$shot" 2>/dev/null &&
            [ "$(desktop_pixel "$shot" 0 0)" = "$4" ] && return 0
        i=$((i + 1))
        sleep 0.1
    done
    echo "pixel ($2, $3) of window $1 never became $4 (it is $(desktop_pixel "$shot" 0 0))" >&2
    return 1
}

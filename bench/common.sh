# Shared by the desktop benchmarks (sourced, not run).

# The first display number from $1 up with neither a socket nor a lock.
free_display() {
    local n=$1
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    echo "$n"
}

# CPU time of the process to the nanosecond: the run time of each of its
# threads from schedstat. utime + stime come in ticks of 10 ms, which over two
# minutes is 0.008 % of a core, several percent of a figure here. Only live
# threads have a schedstat: a caller that needs every thread checks that they
# stay the same.
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'
}

# Every process a benchmark starts goes into CHILDREN; stop_children ends
# them all (the scripts trap it on exit).
CHILDREN=""
stop_children() {
    local pid
    # shellcheck disable=SC2086
    for pid in $CHILDREN; do kill "$pid" 2>/dev/null || true; done
    for pid in $CHILDREN; do wait "$pid" 2>/dev/null || true; done
    CHILDREN=""
}

# start_desktop NAME DISPLAY_NUMBER: an Xvfb with a root colour and xcompmgr;
# sets ${NAME}_XVFB, ${NAME}_COMP and ${NAME}_DISPLAY.
start_desktop() {
    local name=$1 display=":$2" i=0
    Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
    local xvfb=$!
    CHILDREN="$CHILDREN $xvfb"
    until DISPLAY=$display xdpyinfo >/dev/null 2>&1; do
        i=$((i + 1))
        [ $i -gt 100 ] && { echo "${0##*/}: Xvfb $display did not start" >&2; exit 1; }
        sleep 0.1
    done
    DISPLAY=$display xsetroot -solid '#3a6ea5' 2>/dev/null || true
    DISPLAY=$display xcompmgr >/dev/null 2>&1 &
    local comp=$!
    CHILDREN="$CHILDREN $comp"
    printf -v "${name}_XVFB" %s "$xvfb"
    printf -v "${name}_COMP" %s "$comp"
    printf -v "${name}_DISPLAY" %s "$display"
}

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

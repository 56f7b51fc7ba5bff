#!/usr/bin/env bash
# Sourced by the tools that start background processes.
#
#   vessara_stop_pids [SECONDS] -- PID...
#
# Asks each process to end (SIGTERM), gives them SECONDS (default 5) to do so,
# then kills what is left (SIGKILL) and reaps the shell's own children. A
# process that has ended but is not reaped yet counts as ended.

vessara_pid_alive() {
    local stat state
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    # The state follows the command name, which may hold spaces and parentheses.
    state=${stat##*) }
    state=${state%% *}
    [ "$state" != Z ] && [ "$state" != X ]
}

vessara_stop_pids() {
    local grace=5 pid left
    if [ "${1:-}" != -- ]; then
        grace=$1
        shift
    fi
    shift
    [ $# -gt 0 ] || return 0
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
    done
    local tries=$((grace * 10))
    while [ "$tries" -gt 0 ]; do
        left=
        for pid in "$@"; do
            if vessara_pid_alive "$pid"; then
                left=1
                break
            fi
        done
        [ -n "$left" ] || break
        sleep 0.1
        tries=$((tries - 1))
    done
    for pid in "$@"; do
        if vessara_pid_alive "$pid"; then
            echo "stopping $pid: it did not end on SIGTERM, killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
}

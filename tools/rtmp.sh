#!/usr/bin/env bash
# A local video server: nginx with the RTMP module (application "flvplayback",
# live) and one ffmpeg test-picture publisher per stream. A stream nobody
# publishes is answered with NetStream.Play.StreamNotFound ("No such stream").
# With VESSARA_RTMP_ON_DEMAND=1 the application also serves an (empty) on-demand
# directory instead: a missing stream is then answered "Video on demand stream not
# found"; nginx sends that answer for live streams too, so players fail on them.
#
# Source it and call the functions, or run it:
#   tools/rtmp.sh PORT NAME [NAME...]    serve until interrupted
#
# Functions:
#   vessara_rtmp_start PORT [DIR]        start nginx on 127.0.0.1:PORT, state in DIR
#   vessara_rtmp_publish NAME [WxH]      start a publisher for stream NAME
#   vessara_rtmp_wait NAME [SECONDS]     wait until NAME can be played (15 s at most)
#   vessara_rtmp_stop                    stop the publishers and nginx
# Stream names are letters, digits, "_" and "-". nginx and every publisher run
# as the current user; the configuration and logs are kept in the state
# directory ($VESSARA_RTMP_DIR).

# shellcheck source=tools/procs.sh
source "$(dirname "${BASH_SOURCE[0]}")/procs.sh"

VESSARA_RTMP_MODULE=${VESSARA_RTMP_MODULE:-/usr/lib/nginx/modules/ngx_rtmp_module.so}
VESSARA_RTMP_FONT=${VESSARA_RTMP_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}

vessara_rtmp_start() {
    local port=$1
    VESSARA_RTMP_PORT=$port
    VESSARA_RTMP_DIR=${2:-$(mktemp -d -t vessara-rtmp.XXXXXX)}
    VESSARA_RTMP_PUBLISHERS=()
    mkdir -p "$VESSARA_RTMP_DIR/logs" "$VESSARA_RTMP_DIR/vod"
    local on_demand="idle_streams off;"
    if [ "${VESSARA_RTMP_ON_DEMAND:-0}" = 1 ]; then
        on_demand="play $VESSARA_RTMP_DIR/vod;"
    fi
    cat >"$VESSARA_RTMP_DIR/nginx.conf" <<CONF
load_module $VESSARA_RTMP_MODULE;
daemon off;
master_process off;
worker_processes 1;
pid $VESSARA_RTMP_DIR/nginx.pid;
error_log $VESSARA_RTMP_DIR/logs/error.log warn;
events { worker_connections 256; }
rtmp {
    server {
        listen 127.0.0.1:$port;
        chunk_size 4096;
        application flvplayback {
            live on;
            wait_key on;
            wait_video on;
            $on_demand
        }
    }
}
CONF
    nginx -p "$VESSARA_RTMP_DIR" -c "$VESSARA_RTMP_DIR/nginx.conf" \
        >"$VESSARA_RTMP_DIR/logs/nginx.out" 2>&1 &
    VESSARA_RTMP_NGINX=$!
    local _
    for _ in $(seq 1 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            return 0
        fi
        if ! vessara_pid_alive "$VESSARA_RTMP_NGINX"; then
            cat "$VESSARA_RTMP_DIR/logs/nginx.out" >&2
            wait "$VESSARA_RTMP_NGINX" 2>/dev/null || true
            VESSARA_RTMP_NGINX=
            return 1
        fi
        sleep 0.1
    done
    echo "nginx-rtmp did not open port $port" >&2
    # Running but of no use: it must not stay behind.
    vessara_stop_pids -- "$VESSARA_RTMP_NGINX"
    VESSARA_RTMP_NGINX=
    return 1
}

vessara_rtmp_publish() {
    local name=$1 size=${2:-640x480}
    # The name ends up in a filter expression and an address: plain names only.
    if [[ ! $name =~ ^[A-Za-z0-9_-]{1,64}$ ]] || [[ ! $size =~ ^[0-9]{2,4}x[0-9]{2,4}$ ]]; then
        echo "vessara_rtmp_publish: bad stream name or size: $name $size" >&2
        return 1
    fi
    ffmpeg -hide_banner -loglevel error -nostdin -re \
        -f lavfi -i "testsrc2=size=$size:rate=25" \
        -vf "drawtext=fontfile=$VESSARA_RTMP_FONT:text='$name %{n}':x=10:y=10:fontsize=24:fontcolor=white:box=1:boxcolor=black" \
        -c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -g 25 \
        -f flv "rtmp://127.0.0.1:$VESSARA_RTMP_PORT/flvplayback/$name" \
        >"$VESSARA_RTMP_DIR/logs/publish-$name.log" 2>&1 &
    VESSARA_RTMP_PUBLISHERS+=($!)
}

vessara_rtmp_wait() {
    local name=$1 seconds=${2:-15}
    local deadline=$((SECONDS + seconds)) left
    # Until its publisher has connected, a stream is refused at once: ask again.
    while :; do
        left=$((deadline - SECONDS))
        [ "$left" -gt 0 ] || return 1
        if timeout "$left" ffmpeg -hide_banner -loglevel error -nostdin \
            -rtmp_live live -i "rtmp://127.0.0.1:$VESSARA_RTMP_PORT/flvplayback/$name" \
            -frames:v 1 -f null - >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.2
    done
}

vessara_rtmp_stop() {
    vessara_stop_pids -- "${VESSARA_RTMP_PUBLISHERS[@]}"
    VESSARA_RTMP_PUBLISHERS=()
    if [ -n "${VESSARA_RTMP_NGINX:-}" ]; then
        vessara_stop_pids -- "$VESSARA_RTMP_NGINX"
        VESSARA_RTMP_NGINX=
    fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    if [ $# -lt 2 ]; then
        echo "usage: $0 PORT NAME [NAME...]" >&2
        exit 2
    fi
    port=$1
    shift
    vessara_rtmp_start "$port" || exit 1
    trap 'vessara_rtmp_stop; exit 0' INT TERM
    for name in "$@"; do
        vessara_rtmp_publish "$name"
    done
    for name in "$@"; do
        vessara_rtmp_wait "$name" && echo "rtmp://127.0.0.1:$port/flvplayback/$name"
    done
    echo "serving (state in $VESSARA_RTMP_DIR); Ctrl-C stops"
    wait "$VESSARA_RTMP_NGINX"
    vessara_rtmp_stop
fi

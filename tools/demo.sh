#!/usr/bin/env bash
# Starts a local deployment on loopback (soketi, the pond, the video server with
# a camera of the pond for every rod) with fresh secrets for this run, then the
# client against it. Stops everything when the client ends, or when this script
# is interrupted.
#
#   tools/demo.sh [client options...]
#
# VESSARA_BUILD_DIR names the build folder to run from (default build, the one
# tools/run.sh makes; relative to the repository's root, or absolute).
# VESSARA_MINUTE_SECONDS=N makes a minute of fishing time last N real seconds
# (default 60), so periods can be watched to their end.
# VESSARA_BITE_SECONDS=MIN-MAX: a fish bites that long after the float last
# moved (default 40-150; 0 for never).
# VESSARA_CAMERA_CLOCK=HH:MM starts the cameras' day at that hour instead of
# the local time (try 21:30 for the night).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# shellcheck source=tools/procs.sh
source tools/procs.sh
# shellcheck source=tools/client.sh
source tools/client.sh

soketi_bin=".deps/soketi/node_modules/.bin/soketi"
build_dir="${VESSARA_BUILD_DIR:-build}"
pond_bin="$build_dir/pond/pond"
camera_bin="$build_dir/pond/pond-camera"
client_bin="$build_dir/vessara"
web_bin="$build_dir/vessara-web"
rods=4
for bin in "$soketi_bin" "$pond_bin" "$camera_bin" "$client_bin" "$web_bin"; do
    if [ ! -x "$bin" ]; then
        echo "demo: $bin is missing; run tools/run.sh (it builds and installs everything)" >&2
        exit 1
    fi
done

# Secrets and settings live in a directory only this user can read.
umask 077
run_dir="$(mktemp -d "${TMPDIR:-/tmp}/vessara-demo.XXXXXX")"
chmod 700 "$run_dir"
pids=()
video_started=

# shellcheck disable=SC2317 # called by the trap
stop_all() {
    # The cameras first, so that they end their streams while the video server listens.
    vessara_stop_pids -- "${pids[@]}"
    pids=()
    if [ -n "${video_started:-}" ]; then
        vessara_rtmp_stop || true
    fi
    rm -rf "$run_dir"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

random_text() { # length, character class
    local out=""
    while [ "${#out}" -lt "$1" ]; do
        out+="$(head -c 256 /dev/urandom | LC_ALL=C tr -dc "$2")"
    done
    printf '%s' "${out:0:$1}"
}

port_answers() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Ports are taken below the range the system hands out by itself, and held by
# a lock (shared with the tests' peers) for as long as this script runs, so
# that no parallel run is given the same one: soketi listens with SO_REUSEPORT
# and would share a port with another soketi without a word.
port_locks="${TMPDIR:-/tmp}/vessara-ports"
read -r port_low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || port_low=32768
if [ "$port_low" -ge 6000 ]; then
    port_first=$((port_low > 13024 ? port_low - 12000 : 1024))
    port_span=$((port_low - port_first))
else
    port_first=20000
    port_span=40000
fi

take_port() { # variable to set
    # Its own names stay apart from the caller's variable (bash scopes dynamically).
    local candidate lock
    # Shared by every user's runs, and sticky as /tmp is.
    if [ ! -d "$port_locks" ] && mkdir -p "$port_locks" 2>/dev/null; then
        chmod 1777 "$port_locks" 2>/dev/null || true
    fi
    for _ in $(seq 1 500); do
        candidate=$((port_first + (RANDOM * 32768 + RANDOM) % port_span))
        if { exec {lock}>>"$port_locks/$candidate"; } 2>/dev/null; then
            if ! flock -n "$lock"; then
                exec {lock}>&-
                continue
            fi
        fi
        if ! port_answers "$candidate"; then
            printf -v "$1" '%s' "$candidate"
            return 0
        fi
    done
    echo "demo: no free port found" >&2
    return 1
}

wait_for_port() { # port, what
    for _ in $(seq 1 300); do
        if port_answers "$1"; then
            return 0
        fi
        sleep 0.1
    done
    echo "demo: $2 did not answer on port $1" >&2
    return 1
}

signing_secret="$(random_text 17 'A-Za-z0-9')"
push_key="$(random_text 20 'a-f0-9')"
push_secret="$(random_text 32 'a-f0-9')"
push_app_id="$(random_text 6 '1-9')"
admin_token="$(random_text 32 'a-f0-9')"
# The social networks' applications, known to the pond's stand-in networks.
vk_app_id="$(random_text 1 '1-9')$(random_text 6 '0-9')"
ok_app_id="$(random_text 1 '1-9')$(random_text 8 '0-9')"
ok_app_secret="$(random_text 24 'A-F0-9')"
ok_app_key="$(random_text 17 'A-Z')"

soketi_port=
start_soketi() {
    local metrics_port
    take_port soketi_port
    take_port metrics_port
    SOKETI_PORT="$soketi_port" \
        SOKETI_HOST=127.0.0.1 \
        SOKETI_DEFAULT_APP_ID="$push_app_id" \
        SOKETI_DEFAULT_APP_KEY="$push_key" \
        SOKETI_DEFAULT_APP_SECRET="$push_secret" \
        SOKETI_METRICS_ENABLED=false \
        SOKETI_METRICS_SERVER_PORT="$metrics_port" \
        SOKETI_DEBUG=0 \
        "$soketi_bin" start >"$run_dir/soketi.log" 2>&1 &
    pids+=("$!")
    wait_for_port "$soketi_port" soketi
}

start_pond() {
    # The secrets go in a file, not on the command line where any user can read them.
    cat >"$run_dir/pond.ini" <<INI
secret=$signing_secret
admin-token=$admin_token
soketi-host=127.0.0.1
soketi-port=$soketi_port
soketi-app-id=$push_app_id
soketi-key=$push_key
soketi-secret=$push_secret
minute-seconds=${VESSARA_MINUTE_SECONDS:-60}
bite-seconds=${VESSARA_BITE_SECONDS:-40-150}
rods=$rods
ready-file=$run_dir/pond.ready
vk-app-id=$vk_app_id
ok-app-id=$ok_app_id
ok-app-secret=$ok_app_secret
ok-app-key=$ok_app_key
INI
    "$pond_bin" --config "$run_dir/pond.ini" >"$run_dir/pond.log" 2>&1 &
    pids+=("$!")
    for _ in $(seq 1 100); do
        [ -s "$run_dir/pond.ready" ] && break
        sleep 0.1
    done
    if [ ! -s "$run_dir/pond.ready" ]; then
        echo "demo: the pond did not start" >&2
        cat "$run_dir/pond.log" >&2
        return 1
    fi
    local ready
    ready="$(cat "$run_dir/pond.ready")"
    pond_http_port="$(sed -E 's/.*"http":([0-9]+).*/\1/' <<<"$ready")"
    pond_rod_port="$(sed -E 's/.*"rod":([0-9]+).*/\1/' <<<"$ready")"
    wait_for_port "$pond_http_port" "the pond"
}

# The video server: nginx-rtmp, and a camera of the pond for each rod that
# draws the rod's scene and publishes it as the rod record names it (rod_01 ..).
start_video_server() {
    # shellcheck source=rtmp.sh
    source "$root/tools/rtmp.sh"
    local port
    take_port port
    vessara_rtmp_start "$port" "$run_dir/rtmp"
    video_started=1
    VIDEO_URL="rtmp://127.0.0.1:$port/flvplayback"
}

start_cameras() {
    # The admin token, again in a file of its own rather than on a command line.
    cat >"$run_dir/camera.ini" <<INI
pond=http://127.0.0.1:$pond_http_port
admin-token=$admin_token
video-url=$VIDEO_URL
INI
    local rod clock=()
    if [ -n "${VESSARA_CAMERA_CLOCK:-}" ]; then
        clock=(--clock "$VESSARA_CAMERA_CLOCK")
    fi
    for rod in $(seq 1 "$rods"); do
        "$camera_bin" --config "$run_dir/camera.ini" --rod "$rod" "${clock[@]}" \
            >"$run_dir/camera-$rod.log" 2>&1 &
        pids+=("$!")
    done
    # A camera connects once it has drawn its first picture. All are asked at
    # once; the answers land in files, as the waits run in subshells.
    local waits=() missing=() name
    for rod in $(seq -f '%02g' 1 "$rods"); do
        (vessara_rtmp_wait "rod_$rod" 20 || : >"$run_dir/missing-rod_$rod") &
        waits+=("$!")
    done
    wait "${waits[@]}" || true
    for rod in $(seq -f '%02g' 1 "$rods"); do
        name="rod_$rod"
        if [ -e "$run_dir/missing-$name" ]; then
            missing+=("$name")
        fi
    done
    if [ "${#missing[@]}" -eq "$rods" ]; then
        echo "demo: the cameras did not start; the video stays dark" >&2
        cat "$run_dir/camera-1.log" >&2
    elif [ "${#missing[@]}" -gt 0 ]; then
        echo "demo: no picture from ${missing[*]}" >&2
    fi
}

write_client_settings() {
    local social
    social="http://127.0.0.1:$(sed -E 's/.*"social":([0-9]+).*/\1/' "$run_dir/pond.ready")"
    cat >"$run_dir/vessara.ini" <<INI
PHP_SERVER=http://127.0.0.1:$pond_http_port
SERVER=127.0.0.1
PORT=$pond_rod_port
DOMAIN_POLICY_PATH=127.0.0.1
PUSHER_KEY=$push_key
PUSHER_HOST=127.0.0.1
PUSHER_PORT=$soketi_port
SECRET_KEY=$signing_secret
VIDEO_URL=$VIDEO_URL
vkAppID=$vk_app_id
okAppID=$ok_app_id
okSecretID=$ok_app_secret
okAppKEY=$ok_app_key
VK_OAUTH_SERVER=$social/vk/oauth
VK_API_SERVER=$social/vk/api
OK_OAUTH_SERVER=$social/ok/connect
OK_API_SERVER=$social/ok/api
INI
    chmod 600 "$run_dir/vessara.ini"
}

start_soketi
start_pond
start_video_server
start_cameras
write_client_settings
chmod 600 "$run_dir"/*

echo "demo: pond on http://127.0.0.1:$pond_http_port (rod control $pond_rod_port)," \
    "soketi on $soketi_port; accounts demo/demo and angler/angler"
echo "demo: the operator's page: http://127.0.0.1:$pond_http_port/operator/"
echo "demo: the admin token is in $run_dir/pond.ini (removed when the demo ends);" \
    "the page asks for its admin-token line"

# In the background so that a signal to this script runs the trap at once,
# which then stops the client too.
vessara_client_env
"$client_bin" --config "$run_dir/vessara.ini" "$@" &
client_pid=$!
pids+=("$client_pid")
status=0
wait "$client_pid" || status=$?
exit "$status"

#!/usr/bin/env bash
# Sourced by the tools that start the client, so that however it is started it
# starts the same way.
#
#   vessara_client_env
#
# The embedded browser of the social sign-in keeps its sandbox, which needs an
# ordinary user; as root it refuses to start inside one, so only then is it
# told to do without.

vessara_client_env() {
    if [ "$(id -u)" -eq 0 ]; then
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
}

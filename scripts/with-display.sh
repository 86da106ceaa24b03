#!/usr/bin/env bash
# Runs a command with an X display: the caller's when DISPLAY is set, otherwise a
# private virtual one that lives as long as the command.
set -u
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"

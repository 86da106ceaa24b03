#!/usr/bin/env bash
# Runs a command with an X display: the caller's when DISPLAY is set, otherwise a
# private virtual one that lives as long as the command.
# -noreset: by default the server resets whenever its last client leaves, and a client
# connecting during that reset is hung up on. Tests that start the window one process
# after another hit that gap now and then, most often on a busy machine.
set -u
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"

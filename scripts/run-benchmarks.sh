#!/usr/bin/env bash
# Runs every benchmark program of a build folder, each in a scratch folder of its own.
set -eu
build="$(cd "${1:-build}" && pwd)"
status=0
for b in "$build"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    work=$(mktemp -d)
    (cd "$work" && VEZ_BUILD="$build" "$b") || status=1
    rm -rf "$work"
done
exit $status

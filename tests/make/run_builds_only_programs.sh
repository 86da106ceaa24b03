#!/bin/sh
# `make run` builds what it starts, the window and vesk, and none of the tests or
# benchmarks that a plain build also makes. Read from make's dry run, so nothing is built.
set -eu
source_dir=$1
plan=$(make -n -C "$source_dir" run BUILD=/nonexistent/vez-run-plan JOBS=1)
builds=$(printf '%s\n' "$plan" | grep 'cmake --build' || true)
if [ -z "$builds" ]; then
    echo "make run builds nothing:"; printf '%s\n' "$plan"; exit 1
fi
printf '%s\n' "$builds" | while read -r line; do
    case "$line" in
    *"--target vezarazoz vesk") ;;
    *) echo "make run builds more than the programs: $line"; exit 1 ;;
    esac
done
printf '%s\n' "$plan" | grep -q '/nonexistent/vez-run-plan/app/vezarazoz' || {
    echo "make run does not start the window:"; printf '%s\n' "$plan"; exit 1
}

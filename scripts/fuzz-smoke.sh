#!/usr/bin/env bash
# A short fuzzing run for the test suite: each target for a few seconds from its seeds,
# so that a regression that crashes on an early input fails the build.
set -u
top="$(cd "$(dirname "$0")/.." && pwd)"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
bash "$top/scripts/fuzz.sh" "${FUZZ_SMOKE_SECONDS:-20}" "$corpus"

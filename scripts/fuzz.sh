#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds from
# its seed corpus. Findings (crashes, sanitizer reports, timeouts, out-of-memory) are kept
# under fuzz-findings/<target>/; the exit status is non-zero when any target found one.
#   scripts/fuzz.sh SECONDS [CORPUS_ROOT]
set -u
seconds="${1:-60}"
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-fuzz"
corpus_root="${2:-$top/fuzz-corpus}"
findings="$top/fuzz-findings"

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is not installed; skipping the fuzz targets" >&2
    exit 0
fi

cmake -S "$top" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEZ_FUZZ=ON -DVEZ_BUILD_GUI=OFF >/dev/null || exit 1
targets=$(cd "$top/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//' | grep -v '_seeds$')
built=""
for t in $targets; do
    if cmake --build "$build" -j "$(nproc)" --target "$t" >/dev/null 2>"$build/$t.build.log"; then
        built="$built $t"
    else
        echo "fuzz: $t did not build:" >&2; cat "$build/$t.build.log" >&2; exit 1
    fi
done
cmake --build "$build" --target fuzz_seeds >/dev/null || exit 1
cmake --build "$build" --target fuzz_sound_seeds >/dev/null || exit 1
cmake --build "$build" --target fuzz_pictureimport_seeds >/dev/null || exit 1
if [ -f "$top/fuzz/fuzz_config_seeds.cpp" ]; then
    cmake --build "$build" --target fuzz_config_seeds >/dev/null || exit 1
fi

status=0
for t in $built; do
    corpus="$corpus_root/$t"
    seeds="$build/seeds/$t"
    mkdir -p "$corpus" "$seeds" "$findings/$t"
    case "$t" in
        fuzz_config) [ -x "$build/fuzz/fuzz_config_seeds" ] && "$build/fuzz/fuzz_config_seeds" "$seeds" ;;
        fuzz_decoder) "$build/fuzz/fuzz_seeds" --decoder "$seeds" ;;
        fuzz_iconfile) "$build/fuzz/fuzz_seeds" --icons "$seeds" ;;
        fuzz_sound) "$build/fuzz/fuzz_sound_seeds" "$seeds" ;;
        fuzz_pictureimport) "$build/fuzz/fuzz_pictureimport_seeds" "$seeds" ;;
        *) "$build/fuzz/fuzz_seeds" "$seeds" ;;
    esac
    echo "fuzz: $t for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$build/fuzz/$t" "$corpus" "$seeds" -dict="$top/fuzz/vsk.dict" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -artifact_prefix="$findings/$t/" -print_final_stats=1 >"$build/$t.log" 2>&1
    rc=$?
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|cov: " "$build/$t.log" | tail -n 3
    if [ $rc -ne 0 ]; then
        echo "fuzz: $t found something (exit $rc); see $build/$t.log and $findings/$t/" >&2
        tail -n 40 "$build/$t.log" >&2
        status=1
    fi
done
exit $status

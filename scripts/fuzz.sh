#!/usr/bin/env bash
# Fuzzes every parser of text from outside the program: builds the targets in
# tests/fuzz/ with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, as many at
# once as there are cores, starting from its checked-in seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs by name (default all):
# encoder_output profile user_dirs command_line output_names.
# New inputs that reach new code collect in $TANDREL_FUZZ_BUILD_DIR/corpus/
# (default build-fuzz/); the checked-in corpora in tests/fuzz/corpus/ are
# only read. An input that breaks a target is kept in
# build-fuzz/findings/TARGET/, its log is shown, and the script fails. To
# replay one:
#   build-fuzz/fuzz/fuzz_TARGET build-fuzz/findings/TARGET/crash-...
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TANDREL_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(encoder_output profile user_dirs command_line output_names id3_comment)

source "$root/scripts/packages.sh"
install_missing cmake make clang libclang-rt-14-dev qt6-base-dev libgl-dev ffmpeg

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTANDREL_FUZZ=ON -DTANDREL_SANITIZE=address,undefined -DTANDREL_TESTS=OFF \
      -DTANDREL_BENCH=OFF -DTANDREL_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_targets

run_one() {
    local target=$1 seconds=$2 root=$3 build=$4
    local corpus="$build/corpus/$target" findings="$build/findings/$target"
    local dict="$root/tests/fuzz/$target.dict" options=()
    mkdir -p "$corpus" "$findings"
    [ -f "$dict" ] && options+=(-dict="$dict")
    # Each input gets 10 s before it counts as a hang; 16 KiB is room for
    # a whole probe's output.
    if "$build/fuzz/fuzz_$target" "${options[@]}" -max_total_time="$seconds" -timeout=10 \
        -max_len=16384 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "$root/tests/fuzz/corpus/$target" \
        >"$build/$target.log" 2>&1; then
        local runs
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
        echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, corpus $(ls "$corpus" | wc -l) + seeds, nothing found"
    else
        echo "fuzz $target: FOUND A FAULT (kept in $findings):"
        grep -v '^INFO:\|^#[0-9]' "$build/$target.log" | head -60
        return 1
    fi
}
export -f run_one
printf '%s\n' "${targets[@]}" |
    xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$root" "$build"

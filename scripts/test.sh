#!/usr/bin/env bash
# Sets everything up (packages, build) and runs every test.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TANDREL_BUILD_DIR:-$root/build}
# The project's own builds treat every warning in its code as an error.
export TANDREL_WERROR=ON
"$root/scripts/setup.sh"

# A Release build must compile too (an optimising build warns differently).
release=${TANDREL_RELEASE_BUILD_DIR:-$root/build-release}
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release -DTANDREL_WERROR=ON \
      -DTANDREL_BENCH=OFF >/dev/null
cmake --build "$release" -j"$(nproc)"


export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j2

# The runner's tests once more under ThreadSanitizer.
tsan=${TANDREL_TSAN_BUILD_DIR:-$root/build-tsan}
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDREL_SANITIZE=thread \
      -DTANDREL_WERROR=ON -DTANDREL_BENCH=OFF >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target runner_tests fake_encoder
cd "$tsan"
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --output-on-failure -j2 -R 'Runner|EncoderEvents'

# The whole Linux suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer: leaks checked, and the first report of either
# ends its test as a failure. Only leaks inside system libraries are let
# through (tests/lsan_suppressions.txt).
asan=${TANDREL_ASAN_BUILD_DIR:-$root/build-asan}
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDREL_SANITIZE=address,undefined \
      -DTANDREL_WERROR=ON -DTANDREL_BENCH=OFF >/dev/null
cmake --build "$asan" -j"$(nproc)"
cd "$asan"
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1:detect_stack_use_after_return=1" \
LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    ctest --output-on-failure -j2

# Every parser of text from outside, under the fuzzer for a bounded time.
"$root/scripts/fuzz.sh" "${TANDREL_FUZZ_SECONDS:-60}"

# The Windows build, and its tests under Wine.
"$root/scripts/test-windows.sh"

#!/usr/bin/env bash
# test.sh: builds and runs the whole test suite: the native build with every test, a
# 32-bit build (-m32) of the libraries and unit tests, the 32-bit Windows DLLs with their
# export table, their unit tests and a C host under Wine, and their ZIP package, the
# native build again under AddressSanitizer and UndefinedBehaviorSanitizer
# with leak detection, the threaded tests under ThreadSanitizer, then every fuzz target
# on the inputs fuzzers have flagged and for a fixed number of runs from its seed corpus.
# Warnings are errors. JOBS=N bounds the build jobs and the tests run at once.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ensure_packages "${base_packages[@]}" g++-multilib googletest libgtest-dev libxpm-dev libx11-dev xvfb \
  libbenchmark-dev libsdl2-image-dev imagemagick netpbm x11-common fvwm-icons \
  clang-14 clang-format-14 libclang-rt-14-dev g++-mingw-w64-i686

run_suite() {  # run_suite NAME CMAKE-ARGS...
  local name=$1; shift
  local dir="${XPMFILTER_BUILD_ROOT:-$root/build}/$name"
  echo "== $name build"
  cmake -S "$root" -B "$dir" -G Ninja -DXPMFILTER_WERROR=ON -DXPMFILTER_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $name tests"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 300
}

# The native build also builds the benchmark program and runs it on tiny workloads.
run_suite native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXPMFILTER_BUILD_BENCH=ON
run_suite m32 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
  -DXPMFILTER_BUILD_TOOL=OFF -DXPMFILTER_GTEST_FROM_SOURCE=ON
# The 32-bit Windows DLLs, cross-compiled: their export table, the tests under Wine and
# the ZIP package.
bash "$root/scripts/check_windows.sh"
# Any sanitizer finding, a leak included, ends the test program with a failure.
(
  export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1
  export LSAN_OPTIONS=suppressions=$root/tests/support/lsan_peers.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXPMFILTER_SANITIZE=ON
)
# ThreadSanitizer (clang 14) on the programs that run threads: the kernel's tests and
# the concurrency test. A reported race ends the test program with a failure.
(
  export TSAN_OPTIONS=halt_on_error=1:abort_on_error=0:exitcode=66
  dir="${XPMFILTER_BUILD_ROOT:-$root/build}/tsan"
  echo "== tsan build"
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DXPMFILTER_WERROR=ON \
    -DXPMFILTER_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXPMFILTER_THREAD_SANITIZE=ON \
    -DXPMFILTER_BUILD_TOOL=OFF -DXPMFILTER_GTEST_FROM_SOURCE=ON >/dev/null
  cmake --build "$dir" -j "$jobs" --target kernel_test kernel_posix_test concurrency_test
  echo "== tsan tests"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 \
    -R '^(Kernel|ShippedKernel|Concurrency)\.' --no-tests=error
)
# Every fuzz target on the inputs of fuzz/regressions/, then a fixed number of runs from
# a fixed seed, the same on every run; a crash, leak or timeout fails it.
bash "$root/fuzz/run.sh" check

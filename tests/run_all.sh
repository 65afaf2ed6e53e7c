#!/usr/bin/env bash
# Builds and tests every configuration this machine can build: gcc and
# clang natively, the Windows cross-build (its tests under Wine) and the
# arm64 cross-build (its tests under qemu); then the sanitizer builds, gcc
# at -O0 and -O2 with a comparison of output bits across builds, and the
# fuzzers for a bounded time; then the Python and R packages and the npm
# package of the WebAssembly modules, built and installed as their users
# do. A configuration whose tools are missing is skipped with a note, or
# fails the run when QUORVEL_REQUIRE_ALL=1 (as in CI).
set -u -o pipefail
cd "$(dirname "$0")/.."
require_all=${QUORVEL_REQUIRE_ALL:-0}
failed=()
skipped=()
# Each step's output is kept in build/step-logs, and the end of a failed
# step's is printed again last, where a log read from its end shows it.
step_logs=build/step-logs
failed_tail_lines=25
mkdir -p "$step_logs"
failed_logs=()

step() {  # step NAME TOOL COMMAND...
  local name=$1 tool=$2 log
  shift 2
  log=$step_logs/$(tr -c 'A-Za-z0-9\n' '_' <<<"$name").log
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ "$require_all" = 1 ]; then
      echo "=== $name: $tool is missing" >&2
      failed+=("$name (missing $tool)")
    else
      echo "=== $name: skipped, $tool is not installed" >&2
      skipped+=("$name")
    fi
    return
  fi
  echo "=== $name"
  local start=$SECONDS
  # pipefail: the step's status, not tee's.
  if "$@" 2>&1 | tee "$log"; then
    echo "=== $name: passed in $((SECONDS - start)) s"
  else
    echo "=== $name: FAILED after $((SECONDS - start)) s" >&2
    failed+=("$name")
    failed_logs+=("$log")
  fi
}

step "gcc" g++ cmake --workflow --preset default
step "clang" clang++ cmake --workflow --preset clang
step "windows (mingw)" x86_64-w64-mingw32-g++ cmake --workflow --preset mingw
# The mingw workflow runs its Windows programs under Wine when wine is there.
command -v wine >/dev/null 2>&1 || step "windows under wine" wine true
if command -v qemu-aarch64 >/dev/null 2>&1; then
  step "arm64 (qemu)" aarch64-linux-gnu-g++ cmake --workflow --preset arm64
else
  step "arm64 (qemu)" qemu-aarch64 true
fi
# The packages: the .tar.gz, the .deb (unpacked into a temporary folder and
# used from there; installed and removed only in CI, on a machine without
# quorvel) and the Windows .zip (its quorvel-run.exe under Wine).
step "packages (tgz, deb, zip)" dpkg-deb bash tests/install/check_packages.sh
# Under the sanitizers, at -O0 and -O2 (Release is -O3), and the outputs of
# one seeded set compared bit for bit across compilers and levels.
step "asan+ubsan (gcc)" g++ cmake --workflow --preset asan
step "tsan (gcc)" g++ cmake --workflow --preset tsan
step "gcc -O0" g++ cmake --workflow --preset gcc-O0
step "gcc -O2" g++ cmake --workflow --preset gcc-O2
step "same bits at gcc -O0, -O2, -O3 and clang -O3" clang++ \
  bash tests/same_bits_across_builds.sh build/gcc-O0 build/gcc-O2 build/default build/clang
# Each native workflow runs memcheck_call under valgrind when it is there.
command -v valgrind >/dev/null 2>&1 || step "memcheck (valgrind)" valgrind true
step "fuzzers (clang, asan+ubsan)" clang++ bash fuzz/run_fuzzers.sh
# The benchmark builds and runs (a quick pass at the smallest size; the
# figures come from bench/run_scaling.sh, never from a test).
bench_smoke() {
  cmake --preset bench >/dev/null && cmake --build --preset bench &&
    build/bench/bench/bench_integral --benchmark_filter='/256$' --benchmark_min_time=0.01
}
step "benchmark builds and runs" g++ bench_smoke
# The Python package installed offline by pip into a fresh venv and tested
# from outside the tree, against the gcc build's quorvel-run and recorded
# calls.
step "python package (pip, pytest)" /usr/bin/python3 bash python/run_tests.sh build/default
# The R package: R CMD build, R CMD check (no ERROR, no WARNING), then
# installed and its testthat tests run from outside the tree.
step "r package (R CMD check, testthat)" R bash r/run_tests.sh build/default

# WebAssembly (Debian's emscripten): both modules and the npm package, the
# package installed offline and compared bit for bit with the native
# library under Node and in headless Chromium, once on each module.
# Both tools are needed: the step names whichever is missing.
wasm_tool=emcc
command -v emcc >/dev/null 2>&1 && wasm_tool=chromium
step "wasm (emscripten, node, chromium)" $wasm_tool cmake --workflow --preset wasm
step "wasm-simd (emscripten, node, chromium)" $wasm_tool cmake --workflow --preset wasm-simd

[ ${#skipped[@]} -eq 0 ] || echo "skipped: ${skipped[*]}"
# The machine, which decides the paths run natively and the time taken.
echo "on: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -1)," \
  "$(nproc 2>/dev/null) processors, avx512f: $(grep -qw avx512f /proc/cpuinfo 2>/dev/null && echo yes || echo no)"
if [ ${#failed[@]} -ne 0 ]; then
  for log in "${failed_logs[@]}"; do
    echo "--- the end of $log:" >&2
    tail -n "$failed_tail_lines" "$log" >&2
  done
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "all passed"

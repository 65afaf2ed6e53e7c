#!/usr/bin/env bash
# Builds the fuzzers with clang under ASan and UBSan in build/fuzz and runs
# each for a bounded time (QUORVEL_FUZZ_SECONDS, 60 by default), side by
# side, starting from the committed corpus; new inputs go to
# build/fuzz/corpus/<name>, crashes to build/fuzz/artifacts/. Prints the
# executions of each fuzzer. Without clang or the libFuzzer runtime it skips,
# or fails when QUORVEL_REQUIRE_ALL=1.
#
# To add to a committed corpus what a run reached beyond it (by edges only,
# which keeps it small):
#   build/fuzz/fuzz/fuzz_kernel -merge=1 -use_counters=0 fuzz/corpus/kernel build/fuzz/corpus/kernel
set -u -o pipefail
cd "$(dirname "$0")/.."
seconds=${QUORVEL_FUZZ_SECONDS:-60}
build=build/fuzz
fuzzers=(kernel csv)

skip() {
  if [ "${QUORVEL_REQUIRE_ALL:-0}" = 1 ]; then
    echo "fuzzers: $1" >&2
    exit 1
  fi
  echo "fuzzers skipped: $1" >&2
  exit 0
}

command -v clang++ >/dev/null 2>&1 || skip "clang++ is not installed"
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log" ||
  skip "clang cannot link a libFuzzer binary (libclang-rt-14-dev, libfuzzer-14-dev): $(head -3 "$probe/log")"

sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
sanitize+=" -fsanitize-coverage-ignorelist=$PWD/fuzz/coverage_ignorelist.txt"
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_FUZZERS=ON \
  -DQUORVEL_BARE_LINK=OFF "-DCMAKE_C_FLAGS=$sanitize" "-DCMAKE_CXX_FLAGS=$sanitize" >/dev/null || exit 1
# Only the fuzzers: the shared library is not linked with the sanitizer runtimes.
targets=()
for f in "${fuzzers[@]}"; do targets+=("fuzz_$f"); done
cmake --build "$build" -j 2 --target "${targets[@]}" || exit 1

mkdir -p "$build/artifacts"
pids=()
for f in "${fuzzers[@]}"; do
  mkdir -p "$build/corpus/$f"
  "$build/fuzz/fuzz_$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -entropic_scale_per_exec_time=1 -artifact_prefix="$build/artifacts/$f-" \
    "$build/corpus/$f" "fuzz/corpus/$f" >"$build/$f.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!fuzzers[@]}"; do
  f=${fuzzers[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$f.log")
    echo "fuzz_$f: ${runs:-?} executions in ${seconds} s, no fault"
  else
    echo "fuzz_$f: FAILED (log $build/$f.log):" >&2
    tail -40 "$build/$f.log" >&2
    status=1
  fi
done
exit $status

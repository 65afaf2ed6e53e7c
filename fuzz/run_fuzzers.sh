#!/usr/bin/env bash
# Builds the fuzzers with clang under ASan (and UBSan, but for the kernel
# fuzzer's hot loops, see fuzz/CMakeLists.txt) in build/fuzz and runs them
# side by side, starting from the committed corpus; new inputs go to
# build/fuzz/corpus/<name>, crashes to build/fuzz/artifacts/. The table
# reader's fuzzer runs for QUORVEL_FUZZ_SECONDS (60 by default); the
# kernel's runs on every core (-fork) until it has made
# QUORVEL_FUZZ_KERNEL_EXECUTIONS executions (1 000 000 by default) or spent
# QUORVEL_FUZZ_KERNEL_SECONDS (900 by default), whichever comes first: a
# first round of QUORVEL_FUZZ_SECONDS, then rounds as long as the rate of
# the last one says the rest needs; or for one round when
# QUORVEL_FUZZ_SECONDS is given. Prints the executions of each fuzzer, and
# says so when the kernel's fell short of the count within its time (two
# cores make about a sixth of it, thirteen 85 %: the plain reference it is
# compared with costs O(n^2), about a second at the largest counts). Without clang
# or the libFuzzer runtime it skips, or fails when QUORVEL_REQUIRE_ALL=1.
#
# To add to a committed corpus what a run reached beyond it (by edges only,
# which keeps it small):
#   build/fuzz/fuzz/fuzz_kernel -merge=1 -use_counters=0 fuzz/corpus/kernel build/fuzz/corpus/kernel
set -u -o pipefail
cd "$(dirname "$0")/.."
seconds=${QUORVEL_FUZZ_SECONDS:-60}
kernel_executions=${QUORVEL_FUZZ_KERNEL_EXECUTIONS:-1000000}
kernel_seconds=${QUORVEL_FUZZ_KERNEL_SECONDS:-900}
[ -n "${QUORVEL_FUZZ_SECONDS:-}" ] && kernel_executions=0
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
cmake --build "$build" -j 8 --target "${targets[@]}" || exit 1

mkdir -p "$build/artifacts"
# Fork mode keeps its jobs' inputs and logs in a folder under TMPDIR, left
# behind if the run is killed: under the build folder, not the user's.
mkdir -p "$build/tmp"
export TMPDIR=$PWD/$build/tmp
for f in "${fuzzers[@]}"; do mkdir -p "$build/corpus/$f"; done
common=(-timeout=10 -rss_limit_mb=2048 -entropic_scale_per_exec_time=1)

# The kernel's fuzzer on every core, round after round until the count is
# reached or its time spent; each round starts afresh from the committed seeds. In fork
# mode the parent's last status line gives the executions of all its jobs.
fuzz_kernel_rounds() {
  local jobs total=0 round=0 start=$SECONDS done_now round_start elapsed rate need
  local round_seconds=$seconds budget=$kernel_seconds
  jobs=$(nproc 2>/dev/null || echo 2)
  while :; do
    round=$((round + 1))
    # Each round from the committed seeds, its finds in a folder of its
    # own: a corpus grown over many rounds makes the parent's first pass
    # outlast a round, and the round then counts nothing.
    rm -rf "$build/corpus/kernel-round"
    mkdir -p "$build/corpus/kernel-round"
    round_start=$SECONDS
    "$build/fuzz/fuzz_kernel" -fork="$jobs" -max_total_time="$round_seconds" "${common[@]}" \
      -artifact_prefix="$build/artifacts/kernel-" "$build/corpus/kernel-round" fuzz/corpus/kernel \
      >"$build/kernel.log" 2>&1 || return 1
    cp -n "$build/corpus/kernel-round/"* "$build/corpus/kernel/" 2>/dev/null || true
    done_now=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$build/kernel.log" | tail -1)
    total=$((total + ${done_now:-0}))
    [ "$total" -ge "$kernel_executions" ] && break
    # Every round begins with a pass over the seeds on one process (about
    # half of a minute's round on two cores), so the next round is sized
    # to finish the count at this round's rate, a tenth to spare, within
    # what is left of the kernel's time.
    elapsed=$((SECONDS - start))
    [ "$elapsed" -ge "$budget" ] && break
    rate=$(( ${done_now:-0} / (SECONDS - round_start + 1) ))
    [ "$rate" -ge 1 ] || rate=1
    need=$(( (kernel_executions - total) * 11 / 10 / rate + 30 ))
    round_seconds=$need
    [ "$round_seconds" -ge "$seconds" ] || round_seconds=$seconds
    # A round shorter than the first would spend itself on the seeds.
    [ $((budget - elapsed)) -ge "$seconds" ] || break
    [ "$round_seconds" -le $((budget - elapsed)) ] || round_seconds=$((budget - elapsed))
  done
  echo "fuzz_kernel: $total executions in $((SECONDS - start)) s on $jobs processes ($round rounds), no fault"
  if [ "$total" -lt "$kernel_executions" ]; then
    echo "fuzz_kernel: short of $kernel_executions executions within its $budget s on $jobs processes"
  fi
}

fuzz_kernel_rounds >"$build/kernel.summary" 2>&1 &
kernel_pid=$!
"$build/fuzz/fuzz_csv" -max_total_time="$seconds" "${common[@]}" -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/csv-" "$build/corpus/csv" fuzz/corpus/csv \
  >"$build/csv.log" 2>&1 &
csv_pid=$!

status=0
if wait "$csv_pid"; then
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/csv.log")
  echo "fuzz_csv: ${runs:-?} executions in ${seconds} s, no fault"
else
  echo "fuzz_csv: FAILED (log $build/csv.log):" >&2
  tail -40 "$build/csv.log" >&2
  status=1
fi
if wait "$kernel_pid"; then
  cat "$build/kernel.summary"
else
  cat "$build/kernel.summary" >&2
  echo "fuzz_kernel: FAILED (log $build/kernel.log):" >&2
  tail -40 "$build/kernel.log" >&2
  status=1
fi
exit $status

#!/usr/bin/env bash
# Compares one fast path of two revisions call by call in one program
# (compare_revisions.cpp): each revision's copy is compiled from its own
# src/ with the path's flags, and calls of the two alternate on the same
# data. Where code lands moves its time by several percent on its own (an
# identical copy measured up to 7 % apart), so the program is built twice,
# the two copies in either order, and the ratio reported is the geometric
# mean of the two orders' ratios of the fastest calls: B / A, below 1 when
# B is faster. For changes too small for bench_integral's side-by-side
# runs on a shared machine; a performance claim still names the CPU.
#
# usage: bench/compare_revisions.sh [-i avx512|avx2] [-c CORE] REV_A REV_B N:KIND:ROUNDS...
#   e.g. bench/compare_revisions.sh -c 3 HEAD~1 HEAD 256:random:20000 2048:sorted:300
#   KIND: random, sorted or nonnegative. REV may be a commit or "worktree".
set -eu -o pipefail
cd "$(dirname "$0")/.."
isa=avx512
core=
while getopts "i:c:" opt; do
  case $opt in
    i) isa=$OPTARG ;;
    c) core=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 3 ]; then
  sed -n 's/^# usage: //p' "$0"
  exit 2
fi
case $isa in
  avx512) flags="-mavx512f -mno-fma"; ops=avx512_ops ;;
  avx2) flags="-mavx2 -mno-fma"; ops=avx2_ops ;;
  *) echo "isa: avx512 or avx2" >&2; exit 2 ;;
esac
cxx=${CXX:-g++}
common="-O3 -std=c++17 -ffp-contract=off -fno-fast-math -DQUORVEL_HAVE_X86_PATHS=1"
work=build/compare
rm -rf "$work" && mkdir -p "$work/a" "$work/b"
tree() {  # revision, folder: the revision's src/ into the folder
  if [ "$1" = worktree ]; then cp -r src "$2/"; else git archive "$1" src | tar -x -C "$2"; fi
}
tree "$1" "$work/a"
tree "$2" "$work/b"
copy() {  # folder, entry point, object
  # shellcheck disable=SC2086
  "$cxx" $common $flags -I"$1/src" -DQUORVEL_COMPARE_OPS_HEADER="\"ops_$isa.h\"" \
    -DQUORVEL_COMPARE_OPS="$ops" -DQUORVEL_COMPARE_ENTRY="$2" \
    -c bench/compare_revision_path.cpp -o "$3"
}
copy "$work/a" compare_first "$work/a_first.o"
copy "$work/b" compare_second "$work/b_second.o"
copy "$work/b" compare_first "$work/b_first.o"
copy "$work/a" compare_second "$work/a_second.o"
# shellcheck disable=SC2086
"$cxx" $common -I"$work/a/src" bench/compare_revisions.cpp "$work/a_first.o" "$work/b_second.o" \
  -o "$work/a_then_b"
# shellcheck disable=SC2086
"$cxx" $common -I"$work/a/src" bench/compare_revisions.cpp "$work/b_first.o" "$work/a_second.o" \
  -o "$work/b_then_a"
run() { if [ -n "$core" ]; then taskset -c "$core" "$@"; else "$@"; fi; }
ratio() { sed -n 's/.*second \/ first min \([0-9.]*\) .*/\1/p'; }
echo "$isa: B ($2) over A ($1); $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), cpu family $(grep -m1 'cpu family' /proc/cpuinfo | sed 's/.*: //')"
shift 2
for c in "$@"; do
  IFS=: read -r n kind rounds <<<"$c"
  ab=$(run "$work/a_then_b" "$n" "$kind" "$rounds" | ratio)
  ba=$(run "$work/b_then_a" "$n" "$kind" "$rounds" | ratio)
  python3 -c "import math,sys; ab,ba=float(sys.argv[1]),float(sys.argv[2]); print(f'n {sys.argv[3]:>6} {sys.argv[4]:<12} B/A {math.sqrt(ab/ba):.3f}  (A first: {ab:.3f}, B first: {1/ba:.3f})')" \
    "$ab" "$ba" "$n" "$kind"
done

#!/usr/bin/env bash
# Runs tests/write_outputs of each given build directory and requires the
# files to be byte-identical: every compiler and optimisation level gives
# the same bits on the same seeded argument blocks.
set -u -o pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 build-dir build-dir..." >&2
  exit 2
fi
first=""
status=0
for dir in "$@"; do
  writer=$dir/tests/write_outputs
  if [ ! -x "$writer" ]; then
    echo "$writer is missing (build $dir first)" >&2
    exit 1
  fi
  "$writer" "$dir/outputs.txt" || { echo "$writer failed" >&2; exit 1; }
  if [ -z "$first" ]; then
    first=$dir/outputs.txt
    echo "$first: $(wc -l <"$first") lines"
  elif cmp -s "$first" "$dir/outputs.txt"; then
    echo "$dir/outputs.txt: identical"
  else
    echo "$dir/outputs.txt differs from $first:" >&2
    diff "$first" "$dir/outputs.txt" | head -20 >&2
    status=1
  fi
done
exit $status

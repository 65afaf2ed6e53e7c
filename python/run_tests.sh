#!/usr/bin/env bash
# Builds and installs the Python package as a user would, offline, in a
# fresh virtual environment of Debian's python3, then runs its tests from
# outside the source tree: once as it is (with numpy when the interpreter
# has it) and once with numpy made unimportable. Also builds the wheel and
# checks that it is a platform wheel holding the library.
#
#   bash python/run_tests.sh [BUILD_DIR]
#
# BUILD_DIR (default build/default): a native build of the project, whose
# quorvel-run and recorded calls the tests compare bits with.
set -eu -o pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(realpath "${1:-build/default}")
python=${QUORVEL_PYTHON:-/usr/bin/python3}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-python.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --no-build-isolation --no-index "$source_dir/python"

"$work/venv/bin/pip" wheel --no-build-isolation --no-index --no-deps -w "$work/wheel" "$source_dir/python"
wheel=$(ls "$work"/wheel/quorvel-*.whl)
echo "wheel: $(basename "$wheel")"
case $wheel in
  *-none-any.whl) echo "not a platform wheel: $wheel" >&2; exit 1 ;;
esac
"$work/venv/bin/python" -m zipfile -l "$wheel" | grep -q 'quorvel/lib/quorvel\.so' ||
  { echo "the wheel holds no quorvel/lib/quorvel.so" >&2; exit 1; }

export QUORVEL_RUN=$build_dir/bin/quorvel-run
export QUORVEL_CASES=$build_dir/tests/recorded_cases.txt
export QUORVEL_EXAMPLES=$source_dir/examples
cd "$work"
"$work/venv/bin/python" -m pytest -p no:cacheprovider -q "$source_dir/python/tests"
QUORVEL_TEST_NUMPY=block "$work/venv/bin/python" -m pytest -p no:cacheprovider -q "$source_dir/python/tests"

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

# Built from a copy of the tree: pip builds a local folder in place, and
# its build/ and egg-info stay out of the source tree.
mkdir "$work/tree"
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude='./python/build' \
  --exclude='*.egg-info' -cf - . | tar -C "$work/tree" -xf -

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --no-build-isolation --no-index "$work/tree/python"

"$work/venv/bin/pip" wheel --no-build-isolation --no-index --no-deps -w "$work/wheel" "$work/tree/python"
wheel=$(ls "$work"/wheel/quorvel-*.whl)
echo "wheel: $(basename "$wheel")"
case $wheel in
  *-none-any.whl) echo "not a platform wheel: $wheel" >&2; exit 1 ;;
esac
listing=$("$work/venv/bin/python" -m zipfile -l "$wheel")
grep -q 'quorvel/lib/quorvel\.so' <<<"$listing" ||
  { echo "the wheel holds no quorvel/lib/quorvel.so" >&2; exit 1; }
grep -Eq '\.dist-info/(licenses/)?LICENSE ' <<<"$listing" ||
  { echo "the wheel holds no LICENSE" >&2; exit 1; }
# The source archive (offline, as the wheel): the LICENSE inside, the
# sources under src/.
(cd "$work/tree/python" && "$work/venv/bin/python" -c \
  'import sys; from setuptools import build_meta; build_meta.build_sdist(sys.argv[1])' "$work/sdist") >/dev/null
sdist=$(ls "$work"/sdist/quorvel-*.tar.gz)
for member in LICENSE src/quorvel/__init__.py; do
  tar -tzf "$sdist" | grep -qx "quorvel-[0-9.]*/$member" ||
    { echo "the source archive holds no $member" >&2; exit 1; }
done

export QUORVEL_RUN=$build_dir/bin/quorvel-run
export QUORVEL_CASES=$build_dir/tests/recorded_cases.txt
export QUORVEL_EXAMPLES=$source_dir/examples
cd "$work"
# pytest's temporary folders in the work folder, not under the user's.
"$work/venv/bin/python" -m pytest -p no:cacheprovider -q --basetemp="$work/pytest" \
  "$source_dir/python/tests"
QUORVEL_TEST_NUMPY=block "$work/venv/bin/python" -m pytest -p no:cacheprovider -q \
  --basetemp="$work/pytest-without-numpy" "$source_dir/python/tests"

#!/usr/bin/env bash
# Builds the Fortran hosts as a Fortran user would and runs them:
# module_test.f90, and the README's examples/worked_example.f90, whose
# output is compared with the worked example's.
#
#   run_module_test.sh --install BUILD_DIR    the tree `cmake --install`
#                                             puts in a temporary prefix
#   run_module_test.sh quorvel.f90 quorvel.so a module source and library
#
# The compiler is $FC (gfortran by default); $FFLAGS adds flags, e.g. a
# sanitizer the library was built with. The module file goes to a temporary
# folder, and the programs find the library through their run path.
set -eu -o pipefail
usage="usage: run_module_test.sh --install BUILD_DIR | quorvel.f90 quorvel.so"
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
fc=${FC:-gfortran}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$1" = --install ]; then
  prefix="$work/prefix with spaces"
  cmake --install "$2" --prefix "$prefix" >/dev/null
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$2/CMakeCache.txt")
  module_source=$prefix/include/quorvel.f90
  library=$prefix/$libdir/quorvel.so
  echo "installed into $prefix"
else
  module_source=$1
  library=$2
fi
library_dir=$(cd "$(dirname "$library")" && pwd)

build() {  # build PROGRAM SOURCE
  # shellcheck disable=SC2086  # FFLAGS is a list of flags
  "$fc" -std=f2018 -Wall -Werror -ffp-contract=off ${FFLAGS:-} -J "$work" \
    "$module_source" "$2" "$library" -Wl,-rpath,"$library_dir" -o "$work/$1"
}

build module_test "$here/module_test.f90"
"$work/module_test"

# The worked example raises no floating-point flag step by step, so built
# as a host that traps on invalid, divide-by-zero and overflow, it must run
# to the end with the same output.
for traps in "" "-ffpe-trap=invalid,zero,overflow"; do
  FFLAGS="${FFLAGS:-} $traps" build worked_example "$here/../../examples/worked_example.f90"
  "$work/worked_example" >"$work/worked_example.out"
  diff -u - "$work/worked_example.out" <<'END'
weight        1.0  8.0  4.0
coefficient   1.0  0.0  6.0
result        0.0  7.0 15.0
END
  echo "examples/worked_example.f90${traps:+ built with $traps} prints the worked example's outputs"
done

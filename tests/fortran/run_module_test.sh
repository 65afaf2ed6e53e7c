#!/usr/bin/env bash
# Builds module_test.f90 as a Fortran user would, with the module source and
# the library given (a build tree's or an installed prefix's), and runs it:
#
#   run_module_test.sh path/to/quorvel.f90 path/to/quorvel.so
#
# The compiler is $FC (gfortran by default); $FFLAGS adds flags, e.g. a
# sanitizer the library was built with. The module file goes to a temporary
# folder, and the program finds the library through its run path.
set -eu -o pipefail
module_source=${1:?usage: run_module_test.sh quorvel.f90 quorvel.so}
library=${2:?usage: run_module_test.sh quorvel.f90 quorvel.so}
fc=${FC:-gfortran}
library_dir=$(cd "$(dirname "$library")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086  # FFLAGS is a list of flags
"$fc" -std=f2018 -Wall -Werror -ffp-contract=off ${FFLAGS:-} -J "$work" \
  "$module_source" "$(dirname "$0")/module_test.f90" "$library" \
  -Wl,-rpath,"$library_dir" -o "$work/module_test"
"$work/module_test"

#!/usr/bin/env bash
# Builds the R package as its users get it (R CMD build, which copies the
# kernel sources in), checks the tarball (R CMD check --no-manual: no ERROR
# and no WARNING allowed), installs it into a temporary library and runs its
# tests from outside the source tree, with the calls the gcc build recorded.
#
#   bash r/run_tests.sh [BUILD_DIR]
#
# BUILD_DIR (default build/default): a native build of the project, whose
# tests/recorded_cases.txt the tests replay.
set -eu -o pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(realpath "${1:-build/default}")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-r.XXXXXX")
trap 'rm -rf "$work"' EXIT

# DESCRIPTION is the one place besides CMakeLists.txt that holds the
# version (R CMD build names the tarball from it): they must agree.
version=$(sed -n 's/^Version: *//p' r/DESCRIPTION)
project_version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$version" != "$project_version" ]; then
  echo "r/DESCRIPTION has Version $version, CMakeLists.txt has $project_version" >&2
  exit 1
fi

export QUORVEL_CASES=$build_dir/tests/recorded_cases.txt
# No package repository is reached (R CMD check asks one for its
# dependency-cycle check): an empty local one stands in.
mkdir -p "$work/repository/src/contrib" "$work/library"
: > "$work/repository/src/contrib/PACKAGES"
echo "options(repos = c(CRAN = 'file://$work/repository'))" > "$work/Rprofile"
export R_PROFILE_USER=$work/Rprofile

cd "$work"
R CMD build "$source_dir/r"
R CMD check --no-manual "quorvel_$version.tar.gz" | tee check.log
status=$(grep '^Status:' check.log)
case $status in
  *ERROR*|*WARNING*) echo "R CMD check: $status" >&2; exit 1 ;;
esac

R CMD INSTALL --library="$work/library" "quorvel_$version.tar.gz"
export R_LIBS=$work/library
Rscript -e "testthat::test_dir('$source_dir/r/tests/testthat', package = 'quorvel',
                                load_package = 'installed', stop_on_failure = TRUE)"
Rscript -e 'stopifnot(packageVersion("quorvel") == "'"$version"'");
            print(quorvel::integral(c(1, 2, 3), c(2.5, 3.5, 1.5), c(1, 2, 4), c(1, 2, 1),
                                    c(0, 0.5, 0), c(1, 1, 3), c(1, 0, 2)))'

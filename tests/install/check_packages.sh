#!/usr/bin/env bash
# The three packages as users meet them: made by CPack from the install
# rules (the .tar.gz from build/default, the .deb from its own build under
# /usr, the .zip from build/mingw), each holding exactly what it should and
# named with the project's version; the .deb installed with dpkg and the
# library loaded by bare name from C and from Python's ctypes, then
# removed; the .zip unpacked and its quorvel-run.exe run under Wine.
#
#   check_packages.sh          (from the source tree, after the default and
#                               mingw builds)
set -eu -o pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=build/packages
work=$(mktemp -d)
installed=""
cleanup() {
  [ -z "$installed" ] || $sudo_cmd dpkg -r quorvel >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
fail() { echo "FAIL: $*" >&2; exit 1; }
worked_out='i,weight,coefficient,result
0,1,1,0
1,8,0,7
2,4,6,15'
table_out='id,position,bound,weight,scale_a,fraction,scale_b,coefficient,result
a,1,2.5,1,1,0,1,1,0
b,2,3.5,8,2,0.5,1,0,7
c,3,1.5,4,1,0,3,6,15'
# same_files WHAT EXPECTED: the file list on standard input, without folders
# and the package's top folder, is exactly EXPECTED.
same_files() {
  local got
  got=$(grep -v '/$' | sed 's|^\./||; s|^quorvel-[^/]*/||' | sort)
  [ "$got" = "$(sort <<<"$2")" ] || fail "$1 holds
$got
instead of
$2"
}

rm -rf "$packages"
quietly() { "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "$*"; }; }
quietly cmake --workflow --preset deb
quietly cpack --preset tgz
quietly cpack --preset zip
deb=$packages/quorvel_${version}_amd64.deb
tgz=$packages/quorvel-${version}-linux-x86_64.tar.gz
zip=$packages/quorvel-${version}-windows-x86_64.zip
for f in "$deb" "$tgz" "$zip"; do [ -f "$f" ] || fail "no package $f (version $version)"; done

cmake_files='cmake/quorvel/quorvelConfig.cmake
cmake/quorvel/quorvelConfigVersion.cmake
cmake/quorvel/quorvelTargets-release.cmake
cmake/quorvel/quorvelTargets.cmake'
linux_files() {  # linux_files PREFIX LIBDIR
  echo "$1bin/quorvel-run
$1include/quorvel.f90
$1include/quorvel.h
$1share/doc/quorvel/README.md
$1share/man/man1/quorvel-run.1
$2/quorvel.so
$2/pkgconfig/quorvel.pc"
  sed "s|^|$2/|" <<<"$cmake_files"
}
tar -tzf "$tgz" | same_files "$tgz" "$(linux_files "" lib)"
multiarch=$(gcc -print-multiarch)
dpkg-deb -c "$deb" | awk '{print $6}' | same_files "$deb" "$(linux_files usr/ "usr/lib/$multiarch")"
unzip -Z1 "$zip" | same_files "$zip" "bin/quorvel-run.exe
bin/quorvel.dll
include/quorvel.f90
include/quorvel.h
lib/quorvel.lib
lib/pkgconfig/quorvel.pc
quorvel.bas
README.md
$(sed "s|^|lib/|" <<<"$cmake_files")"
[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
echo "packages: $(cd "$packages" && ls *.deb *.tar.gz *.zip | tr '\n' ' ')hold what they should"
echo "  Depends: $(dpkg-deb -f "$deb" Depends)"

# The .deb: the library by bare name, with no path anywhere.
$sudo_cmd dpkg -i "$deb" >/dev/null
installed=yes
cc -I/usr/include "$source_dir/examples/worked_example.c" -ldl -o "$work/bare_name_host"
out=$(cd "$work" && env -u LD_LIBRARY_PATH ./bare_name_host quorvel.so)
[ "$out" = "$worked_out" ] || fail "dlopen(\"quorvel.so\") after dpkg -i gave: $out"
out=$(cd "$work" && env -u LD_LIBRARY_PATH /usr/bin/python3 -c '
import ctypes
lib = ctypes.CDLL("quorvel.so")
D = ctypes.c_double * 3
n = ctypes.c_int32(3)
weight, coefficient, result = D(1, 2, 4), D(1, 0, 2), D()
lib.integral(ctypes.byref(n), D(1, 2, 3), D(2.5, 3.5, 1.5), weight, D(1, 2, 1),
             D(0, 0.5, 0), D(1, 1, 3), coefficient, result)
print(list(result), list(weight), list(coefficient))')
[ "$out" = "[0.0, 7.0, 15.0] [1.0, 8.0, 4.0] [1.0, 0.0, 6.0]" ] || fail "ctypes.CDLL(\"quorvel.so\") gave: $out"
out=$(cd "$work" && env -u LD_LIBRARY_PATH quorvel-run "$source_dir/examples/worked_example.csv")
[ "$out" = "$table_out" ] || fail "quorvel-run on PATH gave: $out"
if command -v Rscript >/dev/null; then
  out=$(cd "$work" && Rscript -e '
dyn.load(system("dpkg -L quorvel | grep /quorvel.so$", intern = TRUE))
r <- .C("integral", 3L, c(1, 2, 3), c(2.5, 3.5, 1.5), weight = c(1, 2, 4), c(1, 2, 1),
        c(0, 0.5, 0), c(1, 1, 3), coefficient = c(1, 0, 2), result = double(3))
cat(r$result, r$weight, r$coefficient, "\n")')
  [ "$out" = "0 7 15 1 8 4 1 0 6 " ] || fail "R dyn.load by the found path gave: $out"
  echo "  R: dyn.load of the path dpkg -L gives works"
fi
$sudo_cmd dpkg -r quorvel >/dev/null
installed=""
[ ! -e "/usr/lib/$multiarch/quorvel.so" ] || fail "dpkg -r left quorvel.so"
echo "deb: dpkg -i, then quorvel.so by bare name from C and ctypes, quorvel-run on PATH; dpkg -r removes it"

# The .zip under Wine: quorvel-run.exe finds quorvel.dll beside it.
if command -v wine >/dev/null; then
  unzip -q "$zip" -d "$work/zip"
  export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
  unset DISPLAY WAYLAND_DISPLAY
  wine wineboot --init >/dev/null 2>&1
  cp examples/worked_example.csv "$work/zip/"
  out=$(cd "$work/zip" && wine "quorvel-${version}-windows-x86_64/bin/quorvel-run.exe" worked_example.csv | tr -d '\r')
  wineserver --wait || true
  [ "$out" = "$table_out" ] || fail "quorvel-run.exe from the .zip under Wine gave: $out"
  echo "zip: quorvel-run.exe runs the worked example under Wine"
else
  fail "wine is not installed"
fi
echo "ok"

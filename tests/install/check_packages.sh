#!/usr/bin/env bash
# The three packages as users meet them, with nothing installed on this
# machine: made by CPack from the install rules (the .tar.gz from
# build/default, the .deb from its own build under /usr, the .zip from
# build/mingw), each holding exactly what it should and named with the
# project's version. The .deb's control data is read with dpkg-deb (no
# maintainer scripts, an ldconfig trigger, the copyright file); it is
# unpacked into a temporary root and the library loaded from there by path
# from C, Python's ctypes and R, and the unpacked quorvel-run run. The .zip
# is unpacked and its quorvel-run.exe run under Wine.
#
# Installing the .deb for real (the library by bare name through the
# system's loader, quorvel-run on PATH, and its removal leaving nothing)
# happens only in CI (CI=true) on a machine with no quorvel package;
# anywhere else it is skipped with a note, and a quorvel the user installed
# is left as it is.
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
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
cleanup() {
  [ -z "$installed" ] || $sudo_cmd dpkg -r quorvel >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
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
$1share/doc/quorvel/LICENSE
$1share/doc/quorvel/README.md
$1share/man/man1/quorvel-run.1
$2/quorvel.so
$2/pkgconfig/quorvel.pc"
  sed "s|^|$2/|" <<<"$cmake_files"
}
tar -tzf "$tgz" | same_files "$tgz" "$(linux_files "" lib)"
multiarch=$(gcc -print-multiarch)
dpkg-deb -c "$deb" | awk '{print $6}' | same_files "$deb" "$(linux_files usr/ "usr/lib/$multiarch")
usr/share/doc/quorvel/copyright"
unzip -Z1 "$zip" | same_files "$zip" "bin/quorvel-run.exe
bin/quorvel.dll
include/quorvel.f90
include/quorvel.h
lib/quorvel.lib
lib/pkgconfig/quorvel.pc
LICENSE
quorvel.bas
README.md
$(sed "s|^|lib/|" <<<"$cmake_files")"
unzip -p "$zip" "quorvel-${version}-windows-x86_64/LICENSE" | tr -d '\r' | cmp -s - LICENSE ||
  fail "$zip: LICENSE is not the source tree's"

# The .deb's control data: its name, version and Depends, no maintainer
# scripts (a postrm would keep a removed package in dpkg's "rc" state) and
# the ldconfig trigger in their place.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvel ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version)"
grep -Eq '(^|, )libc6 \(>= [0-9.]+\)(,|$)' <<<"$(field Depends)" || fail "Depends without libc6: $(field Depends)"
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums triggers " ] || fail "$deb's control archive holds: $control"
[ "$(dpkg-deb -I "$deb" triggers)" = "activate-noawait ldconfig" ] ||
  fail "$deb's triggers: $(dpkg-deb -I "$deb" triggers)"
echo "packages: $(cd "$packages" && ls *.deb *.tar.gz *.zip | tr '\n' ' ')hold what they should"
echo "  Depends: $(field Depends); control files: $control"

# The .deb unpacked into a temporary root: Debian's copyright file carries
# LICENSE's terms, and the library loads by path.
root="$work/deb-root"
dpkg-deb -x "$deb" "$root"
copyright=$root/usr/share/doc/quorvel/copyright
[ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright is not in the machine-readable format: $(head -1 "$copyright")"
grep -qx 'License: MIT' "$copyright" || fail "copyright names no MIT licence"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" "$copyright" || fail "copyright's holder is not LICENSE's"
[ "$(sed -n '/^License: MIT$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')" = \
  "$(tail -n +5 LICENSE)" ] || fail "copyright's terms are not LICENSE's"
library=$root/usr/lib/$multiarch/quorvel.so
cc -I"$root/usr/include" "$source_dir/examples/worked_example.c" -ldl -o "$work/host"
out=$(cd "$work" && env -u LD_LIBRARY_PATH ./host "$library")
[ "$out" = "$worked_out" ] || fail "dlopen of the unpacked quorvel.so gave: $out"
ctypes_call='
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
D = ctypes.c_double * 3
n = ctypes.c_int32(3)
weight, coefficient, result = D(1, 2, 4), D(1, 0, 2), D()
lib.integral(ctypes.byref(n), D(1, 2, 3), D(2.5, 3.5, 1.5), weight, D(1, 2, 1),
             D(0, 0.5, 0), D(1, 1, 3), coefficient, result)
print(list(result), list(weight), list(coefficient))'
ctypes_out="[0.0, 7.0, 15.0] [1.0, 8.0, 4.0] [1.0, 0.0, 6.0]"
out=$(cd "$work" && env -u LD_LIBRARY_PATH /usr/bin/python3 -c "$ctypes_call" "$library")
[ "$out" = "$ctypes_out" ] || fail "ctypes.CDLL of the unpacked quorvel.so gave: $out"
# quorvel-run finds the library in the library folder beside its own.
out=$(cd "$work" && env -u LD_LIBRARY_PATH "$root/usr/bin/quorvel-run" "$source_dir/examples/worked_example.csv")
[ "$out" = "$table_out" ] || fail "the unpacked quorvel-run gave: $out"
r_call='
dyn.load(commandArgs(TRUE)[1])
r <- .C("integral", 3L, c(1, 2, 3), c(2.5, 3.5, 1.5), weight = c(1, 2, 4), c(1, 2, 1),
        c(0, 0.5, 0), c(1, 1, 3), coefficient = c(1, 0, 2), result = double(3))
cat(r$result, r$weight, r$coefficient, "\n")'
r_note=""
if command -v Rscript >/dev/null; then
  out=$(cd "$work" && Rscript -e "$r_call" "$library")
  [ "$out" = "0 7 15 1 8 4 1 0 6 " ] || fail "R dyn.load of the unpacked quorvel.so gave: $out"
  r_note=", R's dyn.load"
fi
echo "deb, unpacked: copyright as LICENSE; quorvel.so by path from C, ctypes$r_note; quorvel-run runs"

# The .deb installed: only in CI, and only where dpkg knows no quorvel.
if [ "${CI:-}" != true ]; then
  echo "deb, installed: skipped (dpkg -i runs only with CI=true; this machine's packages are left alone)"
elif dpkg-query -W quorvel >/dev/null 2>&1; then
  echo "deb, installed: skipped (a quorvel package is on this machine: $(dpkg-query -W -f='${Version} ${Status}' quorvel))"
else
  $sudo_cmd dpkg -i "$deb" >/dev/null
  installed=yes
  out=$(cd "$work" && env -u LD_LIBRARY_PATH ./host quorvel.so)
  [ "$out" = "$worked_out" ] || fail "dlopen(\"quorvel.so\") after dpkg -i gave: $out"
  out=$(cd "$work" && env -u LD_LIBRARY_PATH /usr/bin/python3 -c "$ctypes_call" quorvel.so)
  [ "$out" = "$ctypes_out" ] || fail "ctypes.CDLL(\"quorvel.so\") after dpkg -i gave: $out"
  out=$(cd "$work" && env -u LD_LIBRARY_PATH quorvel-run "$source_dir/examples/worked_example.csv")
  [ "$out" = "$table_out" ] || fail "quorvel-run on PATH gave: $out"
  $sudo_cmd dpkg -r quorvel >/dev/null
  installed=""
  [ ! -e "/usr/lib/$multiarch/quorvel.so" ] || fail "dpkg -r left quorvel.so"
  status=$(dpkg-query -W -f='${Status}' quorvel 2>/dev/null || true)
  case $status in
    "" | *not-installed) ;;
    *) fail "after dpkg -r, dpkg still lists quorvel: $status" ;;
  esac
  echo "deb, installed: quorvel.so by bare name from C and ctypes, quorvel-run on PATH; dpkg -r leaves nothing"
fi

# The .zip under Wine: quorvel-run.exe finds quorvel.dll beside it. Wine
# runs in a temporary prefix, without its menu builder (which would write
# into the user's home folder), its temporary folder (wineserver's socket
# folder, which it leaves) inside the work folder.
if command -v wine >/dev/null; then
  unzip -q "$zip" -d "$work/zip"
  mkdir "$work/wine-tmp"
  export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winemenubuilder.exe="
  export TMPDIR="$work/wine-tmp"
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

#!/usr/bin/env bash
# Checks a built quorvel.so from the outside: it exports integral alone,
# names no library it depends on beyond libc, imports no function, runs no
# initialiser at load, and holds no fused multiply-add or x87 instruction.
# A cross build names the target's binutils in OBJDUMP, NM and READELF.
set -u
lib=${1:?usage: check_library.sh quorvel.so}
objdump=${OBJDUMP:-objdump} nm=${NM:-nm} readelf=${READELF:-readelf}
fail=0
bad() { echo "FAIL: $*"; fail=1; }

exports=$("$nm" -D --defined-only "$lib" | awk '{print $3}' | sort)
[ "$exports" = "integral" ] || bad "exports are not exactly integral: $(echo $exports)"

needed=$("$readelf" -d "$lib" | awk '/\(NEEDED\)/ {print $NF}' | tr -d '[]')
for lib_name in $needed; do
  case "$lib_name" in libc.so.*) ;; *) bad "depends on $lib_name" ;; esac
done

imports=$("$nm" -D --undefined-only "$lib" | awk '{print $2}' | grep -v -E '^(__cxa_finalize|_ITM_.*|__gmon_start__)$')
[ -z "$imports" ] || bad "imports functions: $(echo $imports)"

init=$("$readelf" -d "$lib" | grep -E '\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\)')
[ -z "$init" ] || bad "has load-time code: $init"

disasm=$("$objdump" -d --no-show-raw-insn "$lib") || bad "$objdump cannot disassemble $lib"
machine=$("$readelf" -h "$lib" | awk -F: '/Machine:/ {gsub(/^ +/, "", $2); print $2}')
MACHINE=$machine source "$(dirname "$0")/forbidden_instructions.sh"
[ "$(grep -c -E '^ +[0-9a-f]+:' <<<"$disasm")" -gt 100 ] || bad "too few instructions disassembled for $machine"
fma=$(grep -E -i "$fma_pattern" <<<"$disasm" | head -5)
[ -z "$fma" ] || bad "fused multiply-add instructions: $fma"
if [ -n "$x87_pattern" ]; then
  x87=$(grep -E "$x87_pattern" <<<"$disasm" | head -5)
  [ -z "$x87" ] || bad "x87 instructions: $x87"
fi

[ $fail -eq 0 ] && echo "ok: $lib ($machine) exports integral alone, imports nothing, no initialiser, no FMA${x87_pattern:+, no x87}"
exit $fail

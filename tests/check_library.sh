#!/usr/bin/env bash
# Checks a built quorvel.so from the outside: it exports integral alone,
# names no library it depends on beyond libc, imports no function, runs no
# initialiser at load, and holds no fused multiply-add or x87 instruction.
set -u
lib=${1:?usage: check_library.sh quorvel.so}
fail=0
bad() { echo "FAIL: $*"; fail=1; }

exports=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
[ "$exports" = "integral" ] || bad "exports are not exactly integral: $(echo $exports)"

needed=$(readelf -d "$lib" | awk '/\(NEEDED\)/ {print $NF}' | tr -d '[]')
for lib_name in $needed; do
  case "$lib_name" in libc.so.*) ;; *) bad "depends on $lib_name" ;; esac
done

imports=$(nm -D --undefined-only "$lib" | awk '{print $2}' | grep -v -E '^(__cxa_finalize|_ITM_.*|__gmon_start__)$')
[ -z "$imports" ] || bad "imports functions: $(echo $imports)"

init=$(readelf -d "$lib" | grep -E '\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\)')
[ -z "$init" ] || bad "has load-time code: $init"

disasm=$(objdump -d --no-show-raw-insn "$lib")
fma=$(grep -E -i '\s(v?fn?m(add|sub)[0-9a-z]*|vfmaddsub[0-9a-z]*|vfmsubadd[0-9a-z]*)\s' <<<"$disasm" | head -5)
[ -z "$fma" ] || bad "fused multiply-add instructions: $fma"
x87=$(grep -E '\s(fld|fst|fstp|fadd|faddp|fmul|fmulp|fdiv|fdivp|fsub|fsubp|fild|fistp)[lst]?\s' <<<"$disasm" | head -5)
[ -z "$x87" ] || bad "x87 instructions: $x87"

[ $fail -eq 0 ] && echo "ok: $lib exports integral alone, imports nothing, no initialiser, no FMA, no x87"
exit $fail

#!/usr/bin/env bash
# Checks a built quorvel.dll from the outside: one export, integral, at
# ordinal 1; no import beyond KERNEL32 and the system C runtime; no fused
# multiply-add or x87 instruction.
set -u
dll=${1:?usage: check_dll.sh quorvel.dll}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
fail=0
bad() { echo "FAIL: $*"; fail=1; }

headers=$("$objdump" -p "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }

names=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[[:space:]]*\[/ {print $NF; next} on {on=0}' <<<"$headers")
[ "$names" = "integral" ] || bad "exported names are not exactly integral: $(echo $names)"
ordinals=$(awk '/^Export Address Table -- Ordinal Base/ {on=1; next} on && /^[[:space:]]*\[/ {print; next} on {on=0}' <<<"$headers")
[ "$(wc -l <<<"$ordinals")" -eq 1 ] && grep -q '+base\[ *1\]' <<<"$ordinals" \
  || bad "export address table is not one entry at ordinal 1: $ordinals"
grep -q 'Ordinal Base[[:space:]]*1$' <<<"$headers" || bad "ordinal base is not 1"

for imported in $(awk '/DLL Name:/ {print $3}' <<<"$headers"); do
  case "${imported,,}" in
    kernel32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-crt-*) ;;
    *) bad "imports from $imported" ;;
  esac
done

disasm=$("$objdump" -d --no-show-raw-insn "$dll")
MACHINE=x86-64 source "$(dirname "$0")/forbidden_instructions.sh"
fma=$(grep -E -i "$fma_pattern" <<<"$disasm" | head -5)
[ -z "$fma" ] || bad "fused multiply-add instructions: $fma"
x87=$(grep -E "$x87_pattern" <<<"$disasm" | head -5)
[ -z "$x87" ] || bad "x87 instructions: $x87"

[ $fail -eq 0 ] && echo "ok: $dll exports integral alone at ordinal 1, imports $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$headers")(none beyond the system), no FMA, no x87"
exit $fail

# The instructions a built library must not hold, as patterns for grep -E
# over `objdump -d --no-show-raw-insn`: fused multiply-adds (a product
# rounded into a sum, unlike the defined order) and, on x86, the x87 unit.
# Sourced by check_library.sh and check_dll.sh with MACHINE set to what
# readelf names the target; sets fma_pattern and x87_pattern (empty where
# there is no x87). A pattern matches the mnemonic, the first word after an
# instruction's address, and never an operand (a jump to the address 0xfadd
# reads "jmp fadd").
insn='^ *[0-9a-f]+:\s+'
case "${MACHINE:-}" in
  AArch64)
    # Scalar fmadd/fmsub/fnmadd/fnmsub and vector fmla/fmls (any element form).
    fma_pattern="$insn"'(fn?m(add|sub)|fml[as][a-z0-9]*)(\s|$)'
    x87_pattern='' ;;
  *)
    fma_pattern="$insn"'(v?fn?m(add|sub)[0-9a-z]*|vfmaddsub[0-9a-z]*|vfmsubadd[0-9a-z]*)(\s|$)'
    x87_pattern="$insn"'(fld|fst|fstp|fadd|faddp|fmul|fmulp|fdiv|fdivp|fsub|fsubp|fild|fistp)[lst]?(\s|$)' ;;
esac

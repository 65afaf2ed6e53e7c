// Registers the library's routine for .C(): the shared object of this
// package is the quorvel library itself (the kernel sources of the project,
// copied in by R CMD build), with this one addition.
#include <cstdint>

#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "quorvel.h"

// .C passes an integer vector as int *: the count is an int32_t.
static_assert(sizeof(int) == sizeof(std::int32_t), "R's integer is not 32 bits");

static R_NativePrimitiveArgType integral_types[] = {
    INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP};

static const R_CMethodDef c_methods[] = {
    {"integral", reinterpret_cast<DL_FUNC>(&integral), 9, integral_types},
    {nullptr, nullptr, 0, nullptr}};

extern "C" void attribute_visible R_init_quorvel(DllInfo *dll) {
    R_registerRoutines(dll, c_methods, nullptr, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}

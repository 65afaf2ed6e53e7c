// One revision's copy of one fast path, for compare_revisions.sh, which
// compiles it against that revision's src/ with the path's own flags and
// names the entry point, the operations' header and struct.
#include <cstdint>

#include "kernel.h"
#include QUORVEL_COMPARE_OPS_HEADER
#include "kernel_fast_path.h"

namespace quorvel {
void QUORVEL_COMPARE_ENTRY(std::int64_t n, const arrays &a) {
  fast_path<QUORVEL_COMPARE_OPS>::run(n, a);
}
}  // namespace quorvel

// The routine allocates nothing: malloc and operator new are interposed
// here and counted while a call of the loaded library runs.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>

#include "inputs.h"
#include "loaded_library.h"

extern "C" void *__libc_malloc(std::size_t);
extern "C" void *__libc_calloc(std::size_t, std::size_t);
extern "C" void *__libc_realloc(void *, std::size_t);

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void note() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}
}  // namespace

extern "C" void *malloc(std::size_t size) {
  note();
  return __libc_malloc(size);
}
extern "C" void *calloc(std::size_t count, std::size_t size) {
  note();
  return __libc_calloc(count, size);
}
extern "C" void *realloc(void *p, std::size_t size) {
  note();
  return __libc_realloc(p, size);
}
void *operator new(std::size_t size) {
  note();
  if (void *p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

int main() {
  // Loaded before counting starts: the loader itself allocates.
  const integral_fn integral = loaded_integral();
  std::mt19937_64 rng(5);
  // Sizes for every path: small (baseline), mid, and several row tiles.
  for (const std::int32_t n : {1, 40, 3000, 9000}) {
    inputs in = random_inputs(rng, n, random_shape(rng));
    allocations = 0;
    counting = true;
    call(integral, in);
    counting = false;
    if (allocations != 0) {
      std::fprintf(stderr, "n=%d: %ld allocations during the call\n", n, allocations.load());
      return 1;
    }
  }
  // The interposition itself works: this allocation is seen.
  counting = true;
  void *volatile probe = std::malloc(16);
  counting = false;
  std::free(probe);
  if (allocations != 1) {
    std::fprintf(stderr, "malloc was not interposed\n");
    return 1;
  }
  std::puts("no allocation during any call");
  return 0;
}

// One mid-size call of the loaded library, for valgrind's memcheck: each
// array sits in a heap block of exactly n entries (a read or write past an
// end is reported), result starts uninitialised (a read of it before the
// routine writes it is reported), and every output is compared with the
// plain reference (an output that depends on undefined memory is reported).
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "inputs.h"
#include "loaded_library.h"
#include "reference.h"

int main() {
  const integral_fn integral = loaded_integral();
  std::mt19937_64 rng(1500);
  shape s = random_shape(rng);
  s.active_terms = 0.02;  // the reference under valgrind stays a few seconds
  const std::int32_t n = 1500;
  const inputs given = random_inputs(rng, n, s);
  inputs want = given;
  call(reference_integral, want);

  const std::vector<double> *const sources[8] = {
      &given.position, &given.bound,   &given.weight,      &given.scale_a,
      &given.fraction, &given.scale_b, &given.coefficient, nullptr};
  std::unique_ptr<double[]> block[8];
  for (int a = 0; a < 8; ++a) {
    block[a].reset(new double[n]);  // not initialised
    if (sources[a] != nullptr) std::memcpy(block[a].get(), sources[a]->data(), n * sizeof(double));
  }
  integral(&n, block[0].get(), block[1].get(), block[2].get(), block[3].get(), block[4].get(),
           block[5].get(), block[6].get(), block[7].get());

  inputs got = given;
  got.weight.assign(block[2].get(), block[2].get() + n);
  got.coefficient.assign(block[6].get(), block[6].get() + n);
  got.result.assign(block[7].get(), block[7].get() + n);
  const std::string fault = compare_outputs(want, got);
  if (!fault.empty()) {
    std::fprintf(stderr, "n=%d differs from the reference:\n%s", n, fault.c_str());
    return 1;
  }
  std::printf("n=%d: same bits as the reference\n", n);
  return 0;
}

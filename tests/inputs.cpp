#include "inputs.h"

#include <cmath>
#include <limits>

#include "bits.h"

std::string compare_outputs(const inputs &want, const inputs &got) {
  std::string out;
  if (want.n != got.n) out += "n differs\n";
  out += bit_mismatches("position", want.position, got.position);
  out += bit_mismatches("bound", want.bound, got.bound);
  out += bit_mismatches("scale_a", want.scale_a, got.scale_a);
  out += bit_mismatches("fraction", want.fraction, got.fraction);
  out += bit_mismatches("scale_b", want.scale_b, got.scale_b);
  out += bit_mismatches("weight", want.weight, got.weight);
  out += bit_mismatches("coefficient", want.coefficient, got.coefficient);
  out += bit_mismatches("result", want.result, got.result);
  return out;
}

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr double tiny = std::numeric_limits<double>::denorm_min();
constexpr double smallest_normal = std::numeric_limits<double>::min();
constexpr double largest = std::numeric_limits<double>::max();

struct draw {
  std::mt19937_64 &rng;
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng); }
  template <std::size_t N>
  double one_of(const double (&v)[N]) { return v[pick(N)]; }
  // A value with a random sign, a random exponent and random low bits:
  // covers huge, tiny and subnormal magnitudes.
  double any_magnitude() {
    // Two statements: the order of the draws must not be left to the
    // compiler's order of evaluating arguments (gcc's, exponent first, kept).
    const int exponent = static_cast<int>(pick(2100)) - 1074;
    const double m = std::ldexp(uniform(1.0, 2.0), exponent);
    return chance(0.5) ? -m : m;
  }
};

}  // namespace

shape random_shape(std::mt19937_64 &rng) {
  draw d{rng};
  shape s;
  const double active[] = {0.0, 0.02, 0.3, 0.7, 1.0};
  s.active_terms = d.one_of(active);
  s.nonnegative = d.chance(0.4);
  s.few_positions = d.chance(0.5);
  const double hard[] = {0.0, 0.05, 0.2, 0.5};
  s.hard = d.one_of(hard);
  return s;
}

inputs random_inputs(std::mt19937_64 &rng, std::int32_t n, const shape &s) {
  draw d{rng};
  inputs in;
  in.n = n;
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 1;

  // A small pool of positions; bounds often repeat a position exactly.
  std::vector<double> pool;
  const std::size_t pool_size = s.few_positions ? 1 + d.pick(6) : 0;
  for (std::size_t p = 0; p < pool_size; ++p) pool.push_back(std::floor(d.uniform(-4, 4)));

  const double hard_positions[] = {qnan, inf, -inf, 0.0, -0.0, tiny, -tiny, largest, -largest};
  auto position = [&]() {
    if (d.chance(s.hard)) return d.one_of(hard_positions);
    if (!pool.empty()) return pool[d.pick(pool.size())];
    return d.uniform(-100, 100);
  };
  for (std::size_t i = 0; i < size; ++i) in.position.push_back(position());
  for (std::size_t i = 0; i < size; ++i) {
    if (d.chance(0.3)) {
      in.bound.push_back(in.position[d.pick(size)]);  // a tie with some position
    } else {
      in.bound.push_back(position());
    }
  }

  // Weights: ordinary values, values that cancel an earlier weight exactly
  // or nearly (1e16 + 1 - 1e16), and the hard ones.
  const double hard_weights[] = {0.0,  -0.0, tiny,  -tiny,    smallest_normal, 1e16, -1e16,
                                 1e300, -1e300, 1e-300, largest, -largest,       inf,  -inf,
                                 qnan};
  for (std::size_t i = 0; i < size; ++i) {
    double w;
    if (d.chance(s.hard)) {
      w = d.one_of(hard_weights);
    } else if (i > 0 && d.chance(0.15)) {
      w = -in.weight[d.pick(i)];
    } else if (d.chance(0.1)) {
      w = d.any_magnitude();
    } else {
      w = d.uniform(-10, 10);
    }
    if (s.nonnegative) w = std::isnan(w) ? 1.0 : std::fabs(w);
    in.weight.push_back(w);
  }
  const double hard_fractions[] = {1.0, 0.0, -0.0, 2.0, 0.5, 1.0 + 1e-16, 1e308, -inf, inf, qnan};
  for (std::size_t i = 0; i < size; ++i) {
    double f = d.chance(s.hard + 0.05) ? d.one_of(hard_fractions)
                                       : (d.chance(0.5) ? 0.0 : d.uniform(-1, 1));
    if (s.nonnegative && (std::isnan(f) || std::isinf(f))) f = 0.25;
    in.fraction.push_back(f);
  }

  const double hard_scales[] = {0.0, -0.0, inf, -inf, qnan, tiny, largest, -1.0, 1e-300};
  auto scale = [&]() {
    if (d.chance(s.hard)) return d.one_of(hard_scales);
    if (d.chance(0.5)) return 1.0;
    return d.chance(0.1) ? d.any_magnitude() : d.uniform(-3, 3);
  };
  for (std::size_t i = 0; i < size; ++i) in.scale_a.push_back(scale());
  for (std::size_t i = 0; i < size; ++i) in.scale_b.push_back(scale());

  const double hard_coefficients[] = {inf, -inf, qnan, tiny, largest, -largest, 1e-300};
  for (std::size_t i = 0; i < size; ++i) {
    double c;
    if (!d.chance(s.active_terms)) {
      c = d.chance(0.5) ? 0.0 : -0.0;
    } else if (d.chance(s.hard)) {
      c = d.one_of(hard_coefficients);
    } else {
      c = d.chance(0.1) ? d.any_magnitude() : d.uniform(-5, 5);
    }
    in.coefficient.push_back(c);
  }
  // What result holds on entry must never matter.
  const double garbage[] = {9.0, qnan, -0.0, inf};
  for (std::size_t i = 0; i < size; ++i) in.result.push_back(d.one_of(garbage));
  return in;
}

// Rescaled weights and coefficients at most 2^30 in magnitude, not NaN
// (random_inputs' draws are replaced where they are not). In a call of a few
// hundred elements or more, one NaN or infinite weight or coefficient makes
// nearly every result NaN, and any NaN matches any NaN; one huge one
// absorbs the others in every sum it enters. Either would hide a wrong
// pair. Positions and bounds keep their hard values, and nonnegative
// weights stay nonnegative.
void keep_arithmetic_ordinary(std::mt19937_64 &rng, inputs &in, bool nonnegative) {
  std::uniform_real_distribution<double> weight(nonnegative ? 0.0 : -10.0, 10.0);
  std::uniform_real_distribution<double> coefficient(-5.0, 5.0);
  for (std::int32_t i = 0; i < in.n; ++i) {
    const double d = 1.0 - in.fraction[i];
    if (in.weight[i] != 0.0 && !(std::fabs(in.weight[i] / (d * d)) <= 0x1p30)) {
      in.weight[i] = weight(rng);
      in.fraction[i] = 0.0;
    }
    const double product = in.scale_a[i] * in.scale_b[i];
    if (in.coefficient[i] != 0.0 && !(std::fabs(product * in.coefficient[i]) <= 0x1p30)) {
      in.coefficient[i] = coefficient(rng);
      in.scale_a[i] = 1.0;
      in.scale_b[i] = 1.0;
    }
  }
}

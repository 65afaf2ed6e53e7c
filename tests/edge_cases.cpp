#include "edge_cases.h"

#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

using column = std::vector<double>;

struct builder {
  inputs in;
  builder(column position, column bound, column weight, column scale_a, column fraction,
          column scale_b, column coefficient, column result) {
    in.n = static_cast<std::int32_t>(position.size());
    in.position = position;
    in.bound = bound;
    in.weight = weight;
    in.scale_a = scale_a;
    in.fraction = fraction;
    in.scale_b = scale_b;
    in.coefficient = coefficient;
    in.result = result;
  }
};

edge_case outputs(std::string name, const inputs &given, column weight, column coefficient,
                  column result) {
  edge_case c{std::move(name), given, given};
  c.expected.weight = weight;
  c.expected.coefficient = coefficient;
  c.expected.result = result;
  return c;
}

column ones(std::size_t n) { return column(n, 1.0); }
column zeros(std::size_t n) { return column(n, 0.0); }

}  // namespace

std::vector<edge_case> edge_cases() {
  std::vector<edge_case> cases;

  const builder worked({1, 2, 3}, {2.5, 3.5, 1.5}, {1, 2, 4}, {1, 2, 1}, {0, 0.5, 0},
                       {1, 1, 3}, {1, 0, 2}, {9, 9, 9});
  cases.push_back(outputs("worked example", worked.in, {1, 8, 4}, {1, 0, 6}, {0, 7, 15}));

  // A count of zero or less: nothing is read or written, result included.
  for (const std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    builder b = worked;
    b.in.n = count;
    cases.push_back(edge_case{"count " + std::to_string(count), b.in, b.in});
  }

  const builder single({5}, {7}, {3}, {2}, {0.5}, {3}, {4}, {qnan});
  cases.push_back(outputs("one element", single.in, {12}, {24}, {0.0}));

  const builder ties({1, 1, 2}, {1, 1, 2}, ones(3), ones(3), zeros(3), ones(3), ones(3),
                     {-0.0, 9, 9});
  cases.push_back(outputs("ties with positions and bounds", ties.in, ones(3), ones(3),
                          {0, 0, 2}));

  const builder nan_position({1, qnan, 3}, {10, 10, 10}, ones(3), ones(3), zeros(3), ones(3),
                             ones(3), {9, 9, 9});
  cases.push_back(outputs("NaN position", nan_position.in, ones(3), ones(3), {0, 0, 3}));

  const builder nan_bound({1, 2, 3}, {qnan, 10, 10}, ones(3), ones(3), zeros(3), ones(3),
                          ones(3), {9, 9, 9});
  cases.push_back(outputs("NaN bound", nan_bound.in, ones(3), ones(3), {0, 2, 4}));

  // fraction = 1: a zero weight (of either sign) stays as it is, a nonzero
  // one becomes an infinity of its own sign; infinities of both signs in
  // one sum give a NaN.
  const builder fraction_one({0, 0, 0, 0, 1}, {5, 5, 5, 5, 5}, {0, -0.0, 2, -3, 0}, ones(5),
                             {1, 1, 1, 1, 0}, ones(5), {0, 0, 0, 0, 1}, zeros(5));
  cases.push_back(outputs("fraction one", fraction_one.in, {0, -0.0, inf, -inf, 0},
                          {0, 0, 0, 0, 1}, {0, 0, 0, 0, qnan}));
  const builder one_infinity({0, 0, 1}, {5, 5, 5}, {0, 2, 0}, ones(3), {1, 1, 0}, ones(3),
                             {0, 0, -2}, zeros(3));
  cases.push_back(outputs("one infinite weight", one_infinity.in, {0, inf, 0}, {0, 0, -2},
                          {0, 0, -inf}));

  // A zero coefficient keeps its sign even against infinite or NaN scales.
  const builder zero_coefficient({0, 1}, {5, 5}, {1, 1}, {inf, qnan}, {0, 0}, {inf, 2},
                                 {-0.0, 0.0}, {9, 9});
  cases.push_back(outputs("zero coefficients", zero_coefficient.in, {1, 1}, {-0.0, 0.0},
                          {0, 0}));

  // A partial sum of exactly zero adds nothing, even against an infinite
  // coefficient (0 * inf would be a NaN).
  const builder zero_sum({0, 0, 1}, {5, 5, 5}, {1, -1, 0}, ones(3), zeros(3), ones(3),
                         {0, 0, inf}, {9, 9, 9});
  cases.push_back(outputs("partial sum of zero", zero_sum.in, {1, -1, 0}, {0, 0, inf},
                          {0, 0, 0}));

  // Summation order: (1e16 + 1) - 1e16 is 0 in binary64, not 1.
  const builder order({0, 0, 0, 1}, {10, 10, 10, 10}, {1e16, 1, -1e16, 0}, ones(4), zeros(4),
                      ones(4), {0, 0, 0, 1}, {9, 9, 9, 9});
  cases.push_back(outputs("summation order", order.in, {1e16, 1, -1e16, 0}, {0, 0, 0, 1},
                          {0, 0, 0, 0}));

  // A product that underflows to -0.0 is added: -0.0 + +0.0 is +0.0.
  const builder underflow({0, 1}, {5, 5}, {-1e-200, 0}, ones(2), zeros(2), ones(2),
                          {0, 1e-200}, {9, 9});
  cases.push_back(outputs("product underflows to -0", underflow.in, {-1e-200, 0}, {0, 1e-200},
                          {0, 0}));

  // Products are rounded before they are added: with a fused multiply-add
  // the low bits of S * c would survive into the result.
  const double third = 1.0 / 3.0;
  const builder rounding({0, 1}, {5, 5}, {third, 0}, ones(2), zeros(2), ones(2),
                         {third, -third * third}, {9, 9});
  cases.push_back(outputs("product rounded before the add", rounding.in, {third, 0},
                          {third, -third * third},
                          {0, (third * third) + (third * -(third * third))}));

  // Contributions add in ascending term order: 1e16 + 1 + -1e16 = 0, while
  // any other order of the three would give 1 or 2.
  {
    builder b({0, 1, 1, 1}, {5, 5, 5, 5}, {1, 0, 0, 0}, ones(4), zeros(4), ones(4),
              {0, 1e16, 1, -1e16}, {9, 9, 9, 9});
    cases.push_back(outputs("contributions in term order", b.in, {1, 0, 0, 0},
                            {0, 1e16, 1, -1e16}, {0, 0, 0, 0}));
  }
  // A term whose own sum is zero (1 + -1) still adds through the rows
  // positioned below its bound, whose sets are smaller.
  const builder zero_term_sum({0, 1, 0.5}, {9, 9, 1.5}, {1, -1, 0}, ones(3), zeros(3), ones(3),
                              {0, 0, 3}, {9, 9, 9});
  cases.push_back(outputs("term sum of zero, rows below its bound", zero_term_sum.in,
                          {1, -1, 0}, {0, 0, 3}, {0, 3, 3}));

  // Forty rows whose own sums are nonzero but one, and a term below every
  // position (its sum is +0.0) with an infinite coefficient: it adds
  // nothing to any row, so no NaN appears; a second term adds each row's
  // own sum. Weights 2, -1, then 0.5: row i >= 2 sums to 1 + 0.5 (i - 2).
  {
    const std::size_t n = 40;
    column position, weight, coefficient(n, 0.0), bound(n, 9), sums(n);
    for (std::size_t i = 0; i < n; ++i) {
      position.push_back(static_cast<double>(i + 1));
      weight.push_back(i == 0 ? 2.0 : i == 1 ? -1.0 : 0.5);
      sums[i] = i == 0 ? 0.0 : i == 1 ? 2.0 : 1.0 + 0.5 * static_cast<double>(i - 2);
    }
    bound[5] = 0.5;
    coefficient[5] = inf;
    bound[7] = 100;
    coefficient[7] = 1;
    const builder b(position, bound, weight, ones(n), zeros(n), ones(n), coefficient,
                    column(n, qnan));
    cases.push_back(outputs("term below every position, infinite coefficient", b.in, weight,
                            coefficient, sums));
  }
  return cases;
}

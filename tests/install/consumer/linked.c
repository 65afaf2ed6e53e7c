/* The worked example, calling `integral` through the linker. */
#include <stdio.h>

#include <quorvel.h>

int main(void) {
  const int32_t n = 3;
  const double position[] = {1, 2, 3}, bound[] = {2.5, 3.5, 1.5};
  const double scale_a[] = {1, 2, 1}, fraction[] = {0, 0.5, 0}, scale_b[] = {1, 1, 3};
  double weight[] = {1, 2, 4}, coefficient[] = {1, 0, 2}, result[] = {9, 9, 9};
  integral(&n, position, bound, weight, scale_a, fraction, scale_b, coefficient, result);
  printf("i,weight,coefficient,result\n");
  for (int i = 0; i < n; ++i) printf("%d,%.17g,%.17g,%.17g\n", i, weight[i], coefficient[i], result[i]);
  return 0;
}

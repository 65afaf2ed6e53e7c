/* A minimal C host: loads quorvel by file name at run time, resolves
 * `integral` by name and prints the worked example's outputs.
 *
 *   worked_example [path/to/quorvel.so]
 */
#include <stdint.h>
#include <stdio.h>

#include "quorvel.h"

#if defined(_WIN32)
#include <windows.h>
#define LIBRARY_NAME "quorvel.dll"
#else
#include <dlfcn.h>
#define LIBRARY_NAME "./quorvel.so"
#endif

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : LIBRARY_NAME;
#if defined(_WIN32)
  HMODULE library = LoadLibraryA(path);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: error %lu\n", path, (unsigned long)GetLastError());
    return 1;
  }
  quorvel_integral_fn *integral = (quorvel_integral_fn *)(void *)GetProcAddress(library, "integral");
#else
  void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  quorvel_integral_fn *integral = (quorvel_integral_fn *)dlsym(library, "integral");
#endif
  if (integral == NULL) {
    fprintf(stderr, "%s has no integral\n", path);
    return 1;
  }

  const int32_t n = 3;
  const double position[] = {1, 2, 3}, bound[] = {2.5, 3.5, 1.5};
  const double scale_a[] = {1, 2, 1}, fraction[] = {0, 0.5, 0}, scale_b[] = {1, 1, 3};
  double weight[] = {1, 2, 4}, coefficient[] = {1, 0, 2}, result[] = {9, 9, 9};
  integral(&n, position, bound, weight, scale_a, fraction, scale_b, coefficient, result);

  printf("i,weight,coefficient,result\n");
  for (int i = 0; i < n; ++i) printf("%d,%.17g,%.17g,%.17g\n", i, weight[i], coefficient[i], result[i]);
  return 0;
}

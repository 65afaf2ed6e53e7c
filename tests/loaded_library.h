// The built library as a host sees it: loaded by file name at run time and
// `integral` resolved by name.
#ifndef QUORVEL_TESTS_LOADED_LIBRARY_H
#define QUORVEL_TESTS_LOADED_LIBRARY_H

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "inputs.h"

#ifndef QUORVEL_LIBRARY_PATH
#error "QUORVEL_LIBRARY_PATH must name the built library"
#endif

// `integral` of the library, loaded on first use and kept loaded; a program
// that cannot load it stops with the loader's message.
inline integral_fn loaded_integral() {
  static const integral_fn integral = [] {
    void *handle = dlopen(QUORVEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", QUORVEL_LIBRARY_PATH, dlerror());
      std::exit(1);
    }
    auto f = reinterpret_cast<integral_fn>(dlsym(handle, "integral"));
    if (f == nullptr) {
      std::fprintf(stderr, "no integral in %s: %s\n", QUORVEL_LIBRARY_PATH, dlerror());
      std::exit(1);
    }
    return f;
  }();
  return integral;
}

#endif

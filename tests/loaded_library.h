// The built library as a host sees it: loaded by file name at run time
// through the hosts' loader and `integral` resolved by name.
#ifndef QUORVEL_TESTS_LOADED_LIBRARY_H
#define QUORVEL_TESTS_LOADED_LIBRARY_H

#include <cstdio>
#include <cstdlib>

#include "inputs.h"
#include "loader.h"

#ifndef QUORVEL_LIBRARY_PATH
#error "QUORVEL_LIBRARY_PATH must name the built library"
#endif

// The library, loaded on first use and kept loaded for the program's life;
// a program that cannot load it stops with the loader's message.
inline const quorvel_host::loaded_library &built_library() {
  static const quorvel_host::loaded_library *const library = [] {
    try {
      return new quorvel_host::loaded_library(quorvel_host::loaded_library::open(QUORVEL_LIBRARY_PATH));
    } catch (const quorvel_host::library_error &e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::exit(1);
    }
  }();
  return *library;
}

inline integral_fn loaded_integral() { return built_library().integral(); }

#endif

// The built library as a host on any platform loads it: by name at run
// time, `integral` resolved by name (and on Windows by ordinal 1 too), then
// called on the hand-worked cases and on the calls recorded by the native
// build, every output compared bit for bit. A plain program rather than a
// GoogleTest suite, so that it runs the same under Wine and under qemu.
//
//   recorded_cases_test CASES_FILE            (Windows: quorvel.dll beside the program)
//   recorded_cases_test CASES_FILE LIBRARY    (elsewhere)
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "case_file.h"
#include "edge_cases.h"
#include "inputs.h"
#include "loader.h"

namespace {

#if defined(_WIN32)
std::string directory_of(const std::string &path) {
  return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string module_path(HMODULE module) {
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, buffer, sizeof buffer);
  return std::string(buffer, length);
}

// quorvel.dll by bare name, as a Windows host loads it: it must come from
// beside the program and give `integral` by name and by ordinal 1 alike.
integral_fn checked_integral(const quorvel_host::loaded_library &library) {
  const std::string loaded = module_path(static_cast<HMODULE>(library.native_handle()));
  if (directory_of(loaded) != directory_of(module_path(nullptr))) {
    std::fprintf(stderr, "quorvel.dll came from %s, not from beside the program\n", loaded.c_str());
    return nullptr;
  }
  void *by_ordinal = library.symbol(MAKEINTRESOURCEA(1));
  if (by_ordinal != reinterpret_cast<void *>(library.integral())) {
    std::fprintf(stderr, "integral by name at %p, by ordinal 1 at %p\n",
                 reinterpret_cast<void *>(library.integral()), by_ordinal);
    return nullptr;
  }
  std::printf("loaded %s; integral by name and by ordinal 1 at %p\n", loaded.c_str(), by_ordinal);
  return library.integral();
}
const char *library_to_load(int, char **) { return "quorvel.dll"; }
#else
integral_fn checked_integral(const quorvel_host::loaded_library &library) {
  std::printf("loaded %s\n", library.name().c_str());
  return library.integral();
}
const char *library_to_load(int argc, char **argv) { return argc < 3 ? nullptr : argv[2]; }
#endif

// Calls integral on a copy of `given`; prints the differences and returns
// false when any bit differs from `expected`.
bool replay(integral_fn integral, const std::string &name, const inputs &given,
            const inputs &expected) {
  inputs got = given;
  call(integral, got);
  const std::string differences = compare_outputs(expected, got);
  if (differences.empty()) return true;
  std::fprintf(stderr, "FAIL %s:\n%s", name.c_str(), differences.c_str());
  return false;
}

int replay_all(integral_fn integral, const char *cases_file) {
  std::string error;
  const std::vector<recorded_case> recorded = read_case_file(cases_file, error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  int failures = 0;
  const std::vector<edge_case> hand_worked = edge_cases();
  for (const edge_case &c : hand_worked) {
    failures += !replay(integral, c.name, c.given, c.expected);
  }
  long long elements = 0;
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    const recorded_case &c = recorded[i];
    failures += !replay(integral, "recorded case " + std::to_string(i) + " (n=" +
                                      std::to_string(c.given.n) + ")",
                        c.given, c.expected);
    elements += c.given.n;
  }
  std::printf("%zu hand-worked cases and %zu recorded cases (%lld elements): %d differ\n",
              hand_worked.size(), recorded.size(), elements, failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  const char *library_name = argc < 2 ? nullptr : library_to_load(argc, argv);
  if (library_name == nullptr) {
    std::fprintf(stderr, "usage: recorded_cases_test CASES_FILE [LIBRARY]\n");
    return 2;
  }
  try {
    const quorvel_host::loaded_library library = quorvel_host::loaded_library::open(library_name);
    const integral_fn integral = checked_integral(library);
    return integral == nullptr ? 1 : replay_all(integral, argv[1]);
  } catch (const quorvel_host::library_error &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

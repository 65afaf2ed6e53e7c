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
#else
#include <dlfcn.h>
#endif

#include "case_file.h"
#include "edge_cases.h"
#include "inputs.h"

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

integral_fn load(int, char **) {
  HMODULE library = LoadLibraryA("quorvel.dll");
  if (library == nullptr) {
    std::fprintf(stderr, "LoadLibrary(quorvel.dll) failed: error %lu\n", GetLastError());
    return nullptr;
  }
  const std::string loaded = module_path(library);
  if (directory_of(loaded) != directory_of(module_path(nullptr))) {
    std::fprintf(stderr, "quorvel.dll came from %s, not from beside the program\n", loaded.c_str());
    return nullptr;
  }
  const FARPROC by_name = GetProcAddress(library, "integral");
  const FARPROC by_ordinal = GetProcAddress(library, MAKEINTRESOURCEA(1));
  if (by_name == nullptr || by_name != by_ordinal) {
    std::fprintf(stderr, "integral by name at %p, by ordinal 1 at %p\n",
                 reinterpret_cast<void *>(by_name), reinterpret_cast<void *>(by_ordinal));
    return nullptr;
  }
  std::printf("loaded %s; integral by name and by ordinal 1 at %p\n", loaded.c_str(),
              reinterpret_cast<void *>(by_name));
  return reinterpret_cast<integral_fn>(reinterpret_cast<void *>(by_name));
}
#else
integral_fn load(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: recorded_cases_test CASES_FILE LIBRARY\n");
    return nullptr;
  }
  void *library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return nullptr;
  }
  void *symbol = dlsym(library, "integral");
  if (symbol == nullptr) {
    std::fprintf(stderr, "dlsym: %s\n", dlerror());
    return nullptr;
  }
  std::printf("loaded %s\n", argv[2]);
  return reinterpret_cast<integral_fn>(symbol);
}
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

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: recorded_cases_test CASES_FILE [LIBRARY]\n");
    return 2;
  }
  const integral_fn integral = load(argc, argv);
  if (integral == nullptr) return 1;

  std::string error;
  const std::vector<recorded_case> recorded = read_case_file(argv[1], error);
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

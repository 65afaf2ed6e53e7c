#include "library.h"

#include <cstring>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace quorvel_run {

namespace {

// A load of the library: its handle, or the loader's message.
struct attempt {
  void *handle;
  std::string error;
};

#if defined(_WIN32)

std::string last_error_text() {
  const DWORD code = GetLastError();
  char *text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
  std::string out = length ? std::string(text, length) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string narrow(const std::wstring &w) {
  if (w.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// The executable's directory with a trailing separator, or empty.
std::wstring executable_directory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      const std::size_t slash = path.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

attempt open_wide(const std::wstring &path) {
  HMODULE module = LoadLibraryW(path.c_str());
  return {reinterpret_cast<void *>(module), module ? std::string() : last_error_text()};
}

attempt open_narrow(const std::string &path) {
  HMODULE module = LoadLibraryA(path.c_str());
  return {reinterpret_cast<void *>(module), module ? std::string() : last_error_text()};
}

void *symbol(void *handle, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void close(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else

// The executable's directory with a trailing slash, or empty when the
// system does not say.
std::string executable_directory() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(length));
      const std::size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

attempt open_narrow(const std::string &path) {
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return {handle, {}};
  const char *error = dlerror();
  return {nullptr, error ? error : "unknown error"};
}

void *symbol(void *handle, const char *name) { return dlsym(handle, name); }

void close(void *handle) { dlclose(handle); }

#endif

}  // namespace

loaded_library loaded_library::load(const std::optional<std::string> &path,
                                    const std::string &file_name) {
  attempt a{nullptr, {}};
  std::string name;
  if (path) {
    name = *path;
    a = open_narrow(name);
    if (a.handle == nullptr) throw library_error("cannot load the library " + name + ": " + a.error);
  } else {
    std::string tried;
#if defined(_WIN32)
    const std::wstring directory = executable_directory();
    if (!directory.empty()) {
      const std::wstring wide_name(file_name.begin(), file_name.end());
      name = narrow(directory + wide_name);
      a = open_wide(directory + wide_name);
#else
    const std::string directory = executable_directory();
    if (!directory.empty()) {
      name = directory + file_name;
      a = open_narrow(name);
#endif
      if (a.handle == nullptr) tried = name + ": " + a.error + "; ";
    }
    if (a.handle == nullptr) {
      name = file_name;
      a = open_narrow(name);
      if (a.handle == nullptr) {
        throw library_error("cannot load the library: " + tried + file_name +
                            " on the search path: " + a.error);
      }
    }
  }
  void *found = symbol(a.handle, "integral");
  if (found == nullptr) {
    close(a.handle);
    throw library_error("the library " + name + " has no symbol \"integral\"");
  }
  integral_fn integral;
  static_assert(sizeof integral == sizeof found, "function and data pointers differ in size");
  std::memcpy(&integral, &found, sizeof integral);
  return loaded_library(a.handle, integral, name);
}

loaded_library::loaded_library(loaded_library &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      integral_(other.integral_),
      name_(std::move(other.name_)) {}

loaded_library::~loaded_library() {
  if (handle_ != nullptr) close(handle_);
}

}  // namespace quorvel_run

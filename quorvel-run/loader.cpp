#include "loader.h"

#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace quorvel_host {

namespace {

// One load: the handle, or the loader's message.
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
  std::string out = length ? std::string(text, length) : std::string();
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  const std::string number = "error " + std::to_string(code);
  return out.empty() ? number : out + " (" + number + ")";
}

std::string to_utf8(const std::wstring &w) {
  if (w.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring from_utf8(const std::string &s) {
  if (s.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), size);
  return out;
}

// A path from the command line, in the process's code page.
attempt load_native(const std::string &path) {
  HMODULE module = LoadLibraryA(path.c_str());
  return {reinterpret_cast<void *>(module), module ? std::string() : last_error_text()};
}

// A path this program built, in UTF-8.
attempt load_utf8(const std::string &path) {
  HMODULE module = LoadLibraryW(from_utf8(path).c_str());
  return {reinterpret_cast<void *>(module), module ? std::string() : last_error_text()};
}

void *find_symbol(void *handle, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

std::string symbol_error() { return last_error_text(); }

void close(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else

attempt load_native(const std::string &path) {
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return {handle, {}};
  const char *error = dlerror();
  std::string text = error ? error : "unknown error";
  // dlerror() begins with the file name, which the message gives already.
  if (text.compare(0, path.size() + 2, path + ": ") == 0) text.erase(0, path.size() + 2);
  return {nullptr, text};
}

attempt load_utf8(const std::string &path) { return load_native(path); }

void *find_symbol(void *handle, const char *name) {
  dlerror();
  return dlsym(handle, name);
}

std::string symbol_error() {
  const char *error = dlerror();
  return error ? error : "no such symbol";
}

void close(void *handle) { dlclose(handle); }

#endif

}  // namespace

std::string program_directory() {
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      const std::size_t slash = buffer.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::string() : to_utf8(buffer.substr(0, slash + 1));
    }
    buffer.resize(buffer.size() * 2);
  }
#else
  std::string buffer(4096, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      const std::size_t slash = buffer.rfind('/');
      return slash == std::string::npos ? std::string() : buffer.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
#endif
}

loaded_library loaded_library::open(const std::string &path) {
  const attempt a = load_native(path);
  if (a.handle == nullptr) throw library_error("cannot load the library " + path + ": " + a.error);
  return loaded_library(a.handle, path);
}

loaded_library loaded_library::find(const std::string &file_name,
                                    const std::vector<std::string> &directories) {
  std::string tried;
  for (const std::string &directory : directories) {
    const std::string path = directory + file_name;
    const attempt a = load_utf8(path);
    if (a.handle != nullptr) return loaded_library(a.handle, path);
    tried += path + ": " + a.error + "; ";
  }
  const attempt a = load_native(file_name);
  if (a.handle != nullptr) return loaded_library(a.handle, file_name);
  throw library_error("cannot load the library: " + tried + file_name +
                      " on the system's search path: " + a.error);
}

loaded_library::loaded_library(void *handle, std::string name)
    : handle_(handle), integral_(nullptr), name_(std::move(name)) {
  void *found = find_symbol(handle_, "integral");
  if (found == nullptr) {
    const std::string error = symbol_error();
    close(handle_);
    throw library_error("the library " + name_ + " has no symbol \"integral\": " + error);
  }
  static_assert(sizeof integral_ == sizeof found, "function and data pointers differ in size");
  std::memcpy(&integral_, &found, sizeof integral_);
}

void *loaded_library::symbol(const char *name) const { return find_symbol(handle_, name); }

loaded_library::loaded_library(loaded_library &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      integral_(other.integral_),
      name_(std::move(other.name_)) {}

loaded_library::~loaded_library() {
  if (handle_ != nullptr) close(handle_);
}

}  // namespace quorvel_host

// Loading the quorvel library at run time by file name and resolving
// `integral` in it, as every host does: quorvel-run and the tests share
// this one loader. Every failure names what was tried and carries the
// platform loader's own message.
#ifndef QUORVEL_LOADER_H
#define QUORVEL_LOADER_H

#include <stdexcept>
#include <string>
#include <vector>

#include "quorvel.h"

namespace quorvel_host {

class library_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class loaded_library {
 public:
  // Loads `path` as the platform's loader reads it: a name without a
  // directory part is looked up on the system's search path.
  static loaded_library open(const std::string &path);

  // Loads `file_name` from the first of `directories` (each ending in a
  // separator) that has it, else from the system's search path.
  static loaded_library find(const std::string &file_name, const std::vector<std::string> &directories);

  loaded_library(loaded_library &&other) noexcept;
  loaded_library(const loaded_library &) = delete;
  loaded_library &operator=(const loaded_library &) = delete;
  loaded_library &operator=(loaded_library &&) = delete;
  ~loaded_library();

  quorvel_integral_fn *integral() const { return integral_; }
  // Another exported symbol by name, or null.
  void *symbol(const char *name) const;
  // The dlopen handle or HMODULE.
  void *native_handle() const { return handle_; }
  // What was loaded, for messages.
  const std::string &name() const { return name_; }

 private:
  loaded_library(void *handle, std::string name);
  void *handle_;
  quorvel_integral_fn *integral_;
  std::string name_;
};

// The directory of the running program, with a trailing separator; empty
// when the system does not say.
std::string program_directory();

}  // namespace quorvel_host

#endif

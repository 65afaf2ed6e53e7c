// Loading the quorvel library at run time by file name and resolving
// `integral` in it.
#ifndef QUORVEL_RUN_LIBRARY_H
#define QUORVEL_RUN_LIBRARY_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvel_run {

using integral_fn = void (*)(const std::int32_t *, const double *, const double *, double *,
                             const double *, const double *, const double *, double *,
                             double *);

class library_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class loaded_library {
 public:
  // With a path, loads that file (as the platform's loader reads the name:
  // without a directory part it is looked up on the search path). Without
  // one, loads `file_name` from the executable's directory, else from the
  // search path. Throws library_error naming what was tried.
  static loaded_library load(const std::optional<std::string> &path, const std::string &file_name);

  loaded_library(loaded_library &&other) noexcept;
  loaded_library(const loaded_library &) = delete;
  loaded_library &operator=(const loaded_library &) = delete;
  loaded_library &operator=(loaded_library &&) = delete;
  ~loaded_library();

  integral_fn integral() const { return integral_; }
  // What was loaded, for messages.
  const std::string &name() const { return name_; }

 private:
  loaded_library(void *handle, integral_fn integral, std::string name)
      : handle_(handle), integral_(integral), name_(std::move(name)) {}
  void *handle_;
  integral_fn integral_;
  std::string name_;
};

}  // namespace quorvel_run

#endif

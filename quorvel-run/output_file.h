// Replacing a file with new contents all at once: the data goes to a new
// temporary file beside it, which is renamed over the target only once
// everything is written, so the target is never left half-written.
#ifndef QUORVEL_RUN_OUTPUT_FILE_H
#define QUORVEL_RUN_OUTPUT_FILE_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel_run {

class output_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws output_error (and leaves no temporary behind) when any step fails.
void replace_file(const std::string &path, std::string_view contents);

// Writes all of `contents` to standard output; throws output_error.
void write_standard_output(std::string_view contents);

}  // namespace quorvel_run

#endif

// A file of recorded calls: the argument block of each call and the three
// written arrays after it, every double as its 64-bit pattern in hex, so
// that a build for another platform can replay the calls and compare the
// bits with those of the build that wrote the file.
//
// Text, one line per array:
//   quorvel-cases 1
//   case <n>
//   position <hex>...   (then bound, weight, scale_a, fraction, scale_b,
//                        coefficient, result as given; then weight_after,
//                        coefficient_after, result_after)
#ifndef QUORVEL_TESTS_CASE_FILE_H
#define QUORVEL_TESTS_CASE_FILE_H

#include <string>
#include <vector>

#include "inputs.h"

struct recorded_case {
  inputs given;
  inputs expected;  // every array after the call
};

// False when the file cannot be written.
bool write_case_file(const std::string &path, const std::vector<recorded_case> &cases);

// The cases of the file; on a malformed or unreadable file, `error` says
// what is wrong and the result is empty.
std::vector<recorded_case> read_case_file(const std::string &path, std::string &error);

#endif

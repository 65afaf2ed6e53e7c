// A GoogleTest suite run once per evaluation path; a path this CPU cannot
// run is reported as skipped, not left out.
#ifndef QUORVEL_TESTS_PATH_TEST_H
#define QUORVEL_TESTS_PATH_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "paths.h"

class every_path_test : public ::testing::TestWithParam<named_path> {
 protected:
  void SetUp() override {
    if (!GetParam().runs_here) GTEST_SKIP() << GetParam().name << " does not run on this CPU";
  }
};

inline std::string path_name(const ::testing::TestParamInfo<named_path> &info) {
  return info.param.name;
}

#endif

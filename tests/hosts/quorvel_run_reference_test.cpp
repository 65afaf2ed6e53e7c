// quorvel-run end to end against the plain reference: random blocks with
// the hard values (signed zeros, subnormals, infinities, NaN) written as
// text, run through the program, and the output read back with strtod.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "inputs.h"
#include "reference.h"

#ifndef QUORVEL_RUN_PATH
#error "QUORVEL_RUN_PATH must name the built quorvel-run"
#endif

namespace {

namespace fs = std::filesystem;

// printf's text, independent of the program's own formatting.
std::string text_of(double x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

std::vector<std::string> split(const std::string &line) {
  std::vector<std::string> fields;
  std::stringstream s(line);
  std::string field;
  while (std::getline(s, field, ',')) fields.push_back(field);
  return fields;
}

TEST(quorvel_run, matches_the_reference_bit_for_bit) {
  const fs::path dir = fs::temp_directory_path() / ("quorvel-run-reference-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "in.csv", out = dir / "out.csv";
  std::mt19937_64 rng(90210);
  for (const std::int32_t n : {1, 2, 3, 17, 64, 65, 200}) {
    for (int round = 0; round < 3; ++round) {
      const inputs given = random_inputs(rng, n, random_shape(rng));
      {
        // The columns in another order than integral() takes them.
        std::ofstream f(in, std::ios::binary);
        f << "coefficient,id,weight,position,bound,scale_a,fraction,scale_b\r\n";
        for (std::int32_t i = 0; i < n; ++i) {
          f << text_of(given.coefficient[i]) << ",row" << i << "," << text_of(given.weight[i]) << ","
            << text_of(given.position[i]) << "," << text_of(given.bound[i]) << ","
            << text_of(given.scale_a[i]) << "," << text_of(given.fraction[i]) << ","
            << text_of(given.scale_b[i]) << "\r\n";
        }
      }
      const std::string command =
          "\"" QUORVEL_RUN_PATH "\" \"" + in.string() + "\" -o \"" + out.string() + "\"";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;

      inputs want = given;
      call(reference_integral, want);
      inputs got = given;
      std::ifstream f(out, std::ios::binary);
      std::string line;
      ASSERT_TRUE(std::getline(f, line));
      ASSERT_EQ(line, "coefficient,id,weight,position,bound,scale_a,fraction,scale_b,result");
      for (std::int32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(std::getline(f, line)) << "row " << i;
        const std::vector<std::string> v = split(line);
        ASSERT_EQ(v.size(), 9u) << line;
        ASSERT_EQ(v[1], "row" + std::to_string(i));
        double *targets[] = {&got.coefficient[i], nullptr, &got.weight[i], &got.position[i],
                             &got.bound[i], &got.scale_a[i], &got.fraction[i], &got.scale_b[i],
                             &got.result[i]};
        for (std::size_t c = 0; c < v.size(); ++c) {
          if (targets[c] == nullptr) continue;
          char *end = nullptr;
          *targets[c] = std::strtod(v[c].c_str(), &end);
          ASSERT_EQ(*end, '\0') << v[c];
        }
      }
      EXPECT_FALSE(std::getline(f, line)) << "more rows than given";
      ASSERT_EQ(compare_outputs(want, got), "") << "n=" << n;
    }
  }
  fs::remove_all(dir);
}

}  // namespace

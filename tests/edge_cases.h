// Small argument blocks whose outputs are worked out by hand: the cases
// where a plausible shortcut gives the wrong bits.
#ifndef QUORVEL_TESTS_EDGE_CASES_H
#define QUORVEL_TESTS_EDGE_CASES_H

#include <string>
#include <vector>

#include "inputs.h"

struct edge_case {
  std::string name;
  inputs given;
  inputs expected;  // every array after the call
};

std::vector<edge_case> edge_cases();

#endif

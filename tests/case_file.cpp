#include "case_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bits.h"

namespace {

const char *const header = "quorvel-cases 1";

struct named_array {
  const char *name;
  std::vector<double> inputs::*member;
  bool written;
};

const named_array arrays[] = {
    {"position", &inputs::position, false}, {"bound", &inputs::bound, false},
    {"weight", &inputs::weight, true},      {"scale_a", &inputs::scale_a, false},
    {"fraction", &inputs::fraction, false}, {"scale_b", &inputs::scale_b, false},
    {"coefficient", &inputs::coefficient, true}, {"result", &inputs::result, true},
};

void write_line(std::FILE *f, const std::string &name, const std::vector<double> &values) {
  std::fputs(name.c_str(), f);
  for (const double v : values) std::fprintf(f, " %016" PRIx64, bits_of(v));
  std::fputc('\n', f);
}

// Reads the line `name <hex>...` into `out`; false when the line is not that.
bool read_line(std::istream &in, const std::string &name, std::vector<double> &out) {
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream words(line);
  std::string word;
  if (!(words >> word) || word != name) return false;
  out.clear();
  while (words >> word) {
    if (word.size() != 16) return false;
    char *end = nullptr;
    const std::uint64_t b = std::strtoull(word.c_str(), &end, 16);
    if (*end != '\0') return false;
    double v;
    std::memcpy(&v, &b, sizeof v);
    out.push_back(v);
  }
  return true;
}

}  // namespace

bool write_case_file(const std::string &path, const std::vector<recorded_case> &cases) {
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "%s\n", header);
  for (const recorded_case &c : cases) {
    std::fprintf(f, "case %" PRId32 "\n", c.given.n);
    for (const named_array &a : arrays) write_line(f, a.name, c.given.*a.member);
    for (const named_array &a : arrays) {
      if (a.written) write_line(f, std::string(a.name) + "_after", c.expected.*a.member);
    }
  }
  return std::fclose(f) == 0;
}

std::vector<recorded_case> read_case_file(const std::string &path, std::string &error) {
  std::vector<recorded_case> cases;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != header) {
    error = path + ": cannot be read or does not start with \"" + header + "\"";
    return {};
  }
  while (std::getline(in, line)) {
    recorded_case c;
    const std::string where = path + ", case " + std::to_string(cases.size());
    long long n = 0;
    if (std::sscanf(line.c_str(), "case %lld", &n) != 1 || n < 1 || n > INT32_MAX) {
      error = where + ": expected \"case <n>\", got \"" + line.substr(0, 40) + "\"";
      return {};
    }
    c.given.n = static_cast<std::int32_t>(n);
    for (const named_array &a : arrays) {
      if (!read_line(in, a.name, c.given.*a.member) ||
          (c.given.*a.member).size() != static_cast<std::size_t>(n)) {
        error = where + ": bad " + a.name + " line";
        return {};
      }
    }
    c.expected = c.given;
    for (const named_array &a : arrays) {
      if (!a.written) continue;
      const std::string name = std::string(a.name) + "_after";
      if (!read_line(in, name, c.expected.*a.member) ||
          (c.expected.*a.member).size() != static_cast<std::size_t>(n)) {
        error = where + ": bad " + name + " line";
        return {};
      }
    }
    cases.push_back(std::move(c));
  }
  if (cases.empty()) error = path + ": no cases";
  return cases;
}

// quorvel-run: reads a table of elements, calls integral() from the quorvel
// library loaded at run time, and writes the table back with the rescaled
// weight and coefficient and a result column.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "library.h"
#include "output_file.h"
#include "table.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#ifndef QUORVEL_VERSION
#error "QUORVEL_VERSION must hold the project version"
#endif
#ifndef QUORVEL_LIBRARY_FILE
#error "QUORVEL_LIBRARY_FILE must hold the library's file name"
#endif

namespace {

using namespace quorvel_run;
using clock_type = std::chrono::steady_clock;

constexpr const char *program = "quorvel-run";

void print_help() {
  std::printf(
      "Usage: %s [OPTIONS] [INPUT]\n"
      "\n"
      "Reads a table from INPUT (standard input when INPUT is '-' or absent),\n"
      "calls integral() from the quorvel library on its rows, in file order, and\n"
      "writes the table back: every column as read, weight and coefficient\n"
      "rescaled, and a result column appended (or filled in, when the input\n"
      "has one).\n"
      "\n"
      "The header must name the columns position, bound, weight, scale_a,\n"
      "fraction, scale_b and coefficient, in any order; other columns pass\n"
      "through unchanged. Numbers are read exactly and written in the shortest\n"
      "form that reads back to the same 64 bits; nan, inf, -inf and -0 are\n"
      "numbers too.\n"
      "\n"
      "Options:\n"
      "  -o, --output FILE  write to FILE (replaced only once all is written)\n"
      "      --library PATH load the library from PATH (default: %s beside\n"
      "                     this program, else on the system's search path)\n"
      "      --tsv          tab-separated input and output (the default for an\n"
      "                     INPUT ending in .tsv)\n"
      "  -h, --help         show this help\n"
      "      --version      show the version\n",
      program, QUORVEL_LIBRARY_FILE);
}

struct options {
  std::optional<std::string> input;  // none: standard input
  std::optional<std::string> output;  // none: standard output
  std::optional<std::string> library;
  bool tsv = false;
};

class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns false when the program is done (help or version shown).
bool parse_arguments(int argc, char **argv, options &o) {
  bool positional_only = false;
  bool have_input = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "--name=value" or "--name value" (and "-o value").
    auto has_value = [&](std::string_view name) {
      return arg.size() > name.size() && arg.substr(0, name.size()) == name &&
             arg[name.size()] == '=';
    };
    auto is = [&](std::string_view name) { return arg == name || has_value(name); };
    auto value = [&](std::string_view name) -> std::string {
      if (has_value(name)) return std::string(arg.substr(name.size() + 1));
      if (i + 1 >= argc) throw usage_error(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (!positional_only && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        positional_only = true;
      } else if (arg == "-h" || arg == "--help") {
        print_help();
        return false;
      } else if (arg == "--version") {
        std::printf("%s %s\n", program, QUORVEL_VERSION);
        return false;
      } else if (arg == "-o") {
        o.output = value("-o");
      } else if (is("--output")) {
        o.output = value("--output");
      } else if (is("--library")) {
        o.library = value("--library");
      } else if (arg == "--tsv") {
        o.tsv = true;
      } else {
        throw usage_error("unknown option " + std::string(arg));
      }
      continue;
    }
    if (have_input) throw usage_error("more than one input given");
    have_input = true;
    if (arg != "-") o.input = std::string(arg);
  }
  if (o.input && o.input->size() >= 4 && o.input->compare(o.input->size() - 4, 4, ".tsv") == 0) {
    o.tsv = true;
  }
  return true;
}

// The whole input; throws input_error when it cannot be read.
std::string read_all(const std::optional<std::string> &path) {
  std::FILE *file = stdin;
  if (path) {
    file = std::fopen(path->c_str(), "rb");
    if (file == nullptr) throw input_error("cannot open " + *path + ": " + std::strerror(errno));
  } else {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
  }
  std::string bytes;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  if (path) std::fclose(file);
  if (failed) {
    throw input_error("cannot read " + (path ? *path : std::string("standard input")) + ": " +
                      std::strerror(error));
  }
  return bytes;
}

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Progress and a summary on standard error, only when it is a terminal and
// the run is long enough to want them.
class progress_report {
 public:
  progress_report() : enabled_(isatty(fileno(stderr)) != 0), start_(clock_type::now()) {}

  void reading(std::uint64_t rows, std::size_t bytes, std::size_t total) {
    if (!enabled_ || seconds_since(start_) < 0.5) return;
    std::fprintf(stderr, "\r%s: reading, %llu rows (%.0f%%)", program,
                 static_cast<unsigned long long>(rows), total ? 100.0 * bytes / total : 100.0);
    std::fflush(stderr);
    shown_ = true;
  }
  void computing(std::size_t rows) {
    if (!enabled_ || !(shown_ || rows >= 20000)) return;
    std::fprintf(stderr, "\r%s: computing %zu rows...        ", program, rows);
    std::fflush(stderr);
    shown_ = true;
  }
  void done(std::size_t rows) {
    if (!enabled_) return;
    const double elapsed = seconds_since(start_);
    if (!shown_ && elapsed < 1.0) return;
    std::fprintf(stderr, "\r%s: %zu rows in %.2f s                \n", program, rows, elapsed);
  }
  void abandon() {
    if (enabled_ && shown_) std::fputc('\n', stderr);
  }

 private:
  bool enabled_;
  bool shown_ = false;
  clock_type::time_point start_;
};

int run(const options &o) {
  const char separator = o.tsv ? '\t' : ',';
  const loaded_library library = loaded_library::load(o.library, QUORVEL_LIBRARY_FILE);

  progress_report progress;
  table t;
  try {
    const std::string bytes = read_all(o.input);
    t = read_table(
        bytes, separator, o.input ? *o.input : "<stdin>",
        [&](std::uint64_t rows, std::size_t offset) { progress.reading(rows, offset, bytes.size()); });
  } catch (...) {
    progress.abandon();
    throw;
  }

  const std::size_t rows = t.rows();
  if (rows > 0) {
    progress.computing(rows);
    // read_table stores no more rows than the count holds.
    const std::int32_t n = static_cast<std::int32_t>(rows);
    library.integral()(&n, t.values[position].data(), t.values[bound].data(),
                       t.values[weight].data(), t.values[scale_a].data(),
                       t.values[fraction].data(), t.values[scale_b].data(),
                       t.values[coefficient].data(), t.result.data());
  }

  std::string out;
  append_table(out, t, separator);
  if (o.output && *o.output != "-") replace_file(*o.output, out);
  else write_standard_output(out);
  progress.done(rows);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    options o;
    if (!parse_arguments(argc, argv, o)) return 0;
    return run(o);
  } catch (const usage_error &e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, e.what(), program);
    return 2;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "%s: out of memory\n", program);
    return 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
}

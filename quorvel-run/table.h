// The table quorvel-run reads and writes: a header naming the seven input
// columns of integral() in any order, among other columns that pass through
// as text, then one row per element in file order.
#ifndef QUORVEL_RUN_TABLE_H
#define QUORVEL_RUN_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel_run {

// The input columns, in the order integral() takes the arrays.
enum column : std::size_t { position, bound, weight, scale_a, fraction, scale_b, coefficient };
inline constexpr std::size_t input_column_count = 7;
inline constexpr std::array<std::string_view, input_column_count> input_column_names = {
    "position", "bound", "weight", "scale_a", "fraction", "scale_b", "coefficient"};
inline constexpr std::string_view result_column_name = "result";

// integral() takes the element count as a signed 32-bit integer.
inline constexpr std::uint64_t max_rows = 2147483647;

// True when a table of `rows` rows can be passed in one call.
constexpr bool row_count_fits(std::uint64_t rows, std::uint64_t limit = max_rows) {
  return rows <= limit;
}

// Input that does not make a table; the message names the source, the line
// and, where there is one, the column.
class input_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct table {
  std::vector<std::string> header;  // as read
  // Where each input column is in the header.
  std::array<std::size_t, input_column_count> column_index{};
  // A column named "result" in the input is replaced by the results in
  // place; without one, a result column is appended.
  std::optional<std::size_t> result_index;
  // The values of the input columns, one entry per row.
  std::array<std::vector<double>, input_column_count> values;
  std::vector<double> result;
  // The fields of every other column, row after row.
  std::vector<std::string> other_fields;

  std::size_t rows() const { return values[position].size(); }
};

// Called now and then while reading, with the rows and bytes read so far.
using read_progress = std::function<void(std::uint64_t rows, std::size_t bytes)>;

// Parses a whole table. `source` names the input in messages. Empty lines
// are skipped. A table may have no rows. Throws input_error; no more than
// `row_limit` rows are ever stored.
table read_table(std::string_view bytes, char separator, const std::string &source,
                 const read_progress &progress = nullptr, std::uint64_t row_limit = max_rows);

// Appends the table as text: every column in input order, the input columns
// written as numbers (weight and coefficient as they are now), the results
// in the result column.
void append_table(std::string &out, const table &t, char separator);

}  // namespace quorvel_run

#endif

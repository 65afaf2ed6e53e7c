#include "table.h"

#include "csv.h"
#include "numbers.h"

namespace quorvel_run {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A field as it appears in a message: quoted, control characters escaped,
// long fields cut short.
std::string shown(std::string_view field) {
  constexpr std::size_t longest = 40;
  std::string out = "\"";
  const char *hex = "0123456789abcdef";
  for (std::size_t i = 0; i < field.size() && i < longest; ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  if (field.size() > longest) out += "...";
  return out;
}

std::string where(const std::string &source, std::size_t line) {
  return source + ":" + std::to_string(line) + ": ";
}

std::string column_name(const table &t, std::size_t index) {
  return "column \"" + std::string(trimmed(t.header[index])) + "\"";
}

void read_header(table &t, std::vector<std::string> header, const std::string &source,
                 std::size_t line) {
  t.header = std::move(header);
  std::array<std::size_t, input_column_count> found;
  found.fill(none);
  for (std::size_t i = 0; i < t.header.size(); ++i) {
    const std::string_view name = trimmed(t.header[i]);
    std::size_t *slot = nullptr;
    for (std::size_t c = 0; c < input_column_count; ++c) {
      if (name == input_column_names[c]) slot = &found[c];
    }
    std::size_t earlier = none;
    if (slot != nullptr) {
      earlier = *slot;
      *slot = i;
    } else if (name == result_column_name) {
      if (t.result_index) earlier = *t.result_index;
      t.result_index = i;
    }
    if (earlier != none) {
      throw input_error(where(source, line) + column_name(t, i) + " appears twice (fields " +
                        std::to_string(earlier + 1) + " and " + std::to_string(i + 1) + ")");
    }
  }
  for (std::size_t c = 0; c < input_column_count; ++c) {
    if (found[c] == none) {
      throw input_error(where(source, line) + "column \"" + std::string(input_column_names[c]) +
                        "\" is missing from the header");
    }
  }
  t.column_index = found;
}

}  // namespace

table read_table(std::string_view bytes, char separator, const std::string &source,
                 const read_progress &progress, std::uint64_t row_limit) {
  table t;
  csv_reader reader(bytes, separator);
  std::vector<std::string> fields;
  try {
    do {
      if (!reader.next(fields)) {
        throw input_error(where(source, 1) + "the input is empty: a header line is needed");
      }
    } while (fields.empty());
    read_header(t, fields, source, reader.record_line());

    // Which input column, if any, each field feeds.
    std::vector<std::size_t> role(t.header.size(), none);
    for (std::size_t c = 0; c < input_column_count; ++c) role[t.column_index[c]] = c;
    const std::size_t result_role = input_column_count;
    if (t.result_index) role[*t.result_index] = result_role;

    std::uint64_t rows = 0;
    while (reader.next(fields)) {
      if (fields.empty()) continue;
      const std::size_t line = reader.record_line();
      if (fields.size() != t.header.size()) {
        const bool short_row = fields.size() < t.header.size();
        throw input_error(
            where(source, line) + std::to_string(fields.size()) + " fields where the header has " +
            std::to_string(t.header.size()) + " (" +
            (short_row ? "no field for " + column_name(t, fields.size())
                       : "an extra field after " + column_name(t, t.header.size() - 1)) +
            ")");
      }
      if (!row_count_fits(rows + 1, row_limit)) {
        throw input_error(where(source, line) + "more than " + std::to_string(row_limit) +
                          " rows: the element count must fit in a signed 32-bit integer");
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t c = role[i];
        if (c == none) {
          t.other_fields.push_back(std::move(fields[i]));
        } else if (c != result_role) {
          const parsed_number p = parse_number(fields[i]);
          if (p.status != parse_status::ok) {
            throw input_error(where(source, line) + column_name(t, i) + ": " + shown(fields[i]) +
                              (p.status == parse_status::out_of_range
                                   ? " is out of the range of a 64-bit double"
                                   : " is not a number"));
          }
          t.values[c].push_back(p.value);
        }
      }
      ++rows;
      if (progress && rows % 65536 == 0) progress(rows, reader.offset());
    }
  } catch (const csv_error &e) {
    throw input_error(where(source, e.line) + e.what());
  }
  t.result.assign(t.rows(), 0.0);
  return t;
}

void append_table(std::string &out, const table &t, char separator) {
  for (std::size_t i = 0; i < t.header.size(); ++i) {
    if (i != 0) out += separator;
    append_field(out, t.header[i], separator);
  }
  if (!t.result_index) {
    out += separator;
    out += result_column_name;
  }
  out += '\n';

  std::vector<const std::vector<double> *> numbers(t.header.size(), nullptr);
  for (std::size_t c = 0; c < input_column_count; ++c) numbers[t.column_index[c]] = &t.values[c];
  if (t.result_index) numbers[*t.result_index] = &t.result;
  const std::size_t others = t.header.size() - input_column_count - (t.result_index ? 1 : 0);

  for (std::size_t r = 0; r < t.rows(); ++r) {
    const std::string *other = t.other_fields.data() + r * others;
    for (std::size_t i = 0; i < t.header.size(); ++i) {
      if (i != 0) out += separator;
      if (numbers[i] != nullptr) {
        append_number(out, (*numbers[i])[r]);
      } else {
        append_field(out, *other++, separator);
      }
    }
    if (!t.result_index) {
      out += separator;
      append_number(out, t.result[r]);
    }
    out += '\n';
  }
}

}  // namespace quorvel_run

#include "velto-readers/src/csv.hpp"

namespace velto_readers::csv {

namespace ast = velto_ast::ast;

// Delimiters, quotes and line ends are ASCII, so walking bytes is walking
// characters: no UTF-8 continuation byte can be mistaken for one of them.
namespace {

// Calls `take` with each record in turn, the record its own to keep.
template <class Take>
void each_record(std::string_view text, char delimiter, bool quoting, Take take) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Record record;
  std::string field;
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto end_field = [&] {
    record.push_back(std::move(field));
    field.clear();
  };
  auto end_record = [&] {
    end_field();
    take(std::move(record));
    record.clear();
  };
  while (i < n) {
    char c = text[i];
    if (quoting && c == '"' && field.empty()) {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      continue;
    }
    if (c == delimiter) {
      end_field();
      ++i;
      // Blanks after a delimiter are dropped, the delimiter itself never.
      while (i < n && (text[i] == ' ' || text[i] == '\t') && text[i] != delimiter) ++i;
      continue;
    }
    if (c == '\n' || c == '\r') {
      end_record();
      i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    field += c;
    ++i;
  }
  if (!field.empty() || !record.empty()) end_record();
}

}  // namespace

std::vector<Record> parse_records(std::string_view text, char delimiter, bool quoting) {
  std::vector<Record> records;
  each_record(text, delimiter, quoting, [&](Record&& record) { records.push_back(std::move(record)); });
  return records;
}

ast::Inlines field_inlines(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (char c : field)
    if (c != '\r') text += c;
  if (!text.empty() && text.back() == '\n') text.pop_back();

  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  // The list is sized first: a table holds many short cells, and a list
  // grown by doubling would carry up to half again as much.
  std::size_t count = 0;
  for (std::size_t k = 0; k < text.size();) {
    if (is_blank(text[k])) {
      std::size_t line_feeds = 0;
      while (k < text.size() && is_blank(text[k])) line_feeds += text[k++] == '\n';
      count += line_feeds == 0 ? 1 : line_feeds;
    } else {
      while (k < text.size() && !is_blank(text[k])) ++k;
      ++count;
    }
  }
  ast::Inlines out;
  out.reserve(count);
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      std::size_t line_feeds = 0;
      while (i < text.size() && is_blank(text[i])) line_feeds += text[i++] == '\n';
      if (line_feeds == 0) {
        out.push_back(ast::Space{});
      } else {
        for (std::size_t k = 0; k < line_feeds; ++k) out.push_back(ast::LineBreak{});
      }
    } else {
      std::size_t start = i;
      while (i < text.size() && !is_blank(text[i])) ++i;
      out.push_back(ast::Str{text.substr(start, i - start)});
    }
  }
  return out;
}

ast::Cell field_cell(std::string_view field) {
  ast::Cell cell;
  ast::Inlines inlines = field_inlines(field);
  if (!inlines.empty()) cell.blocks.push_back(ast::Plain{std::move(inlines)});
  return cell;
}

ast::Row field_row(Record record, std::size_t columns) {
  ast::Row row;
  row.cells.reserve(columns);
  for (std::size_t i = 0; i < columns; ++i)
    row.cells.push_back(i < record.size() ? field_cell(record[i]) : ast::Cell{});
  return row;
}

ast::Document build_document(std::vector<Record> records) {
  ast::Document doc;
  if (records.empty()) return doc;
  const std::size_t columns = records.front().size();
  ast::Table table;
  table.col_specs.assign(columns, ast::ColSpec{ast::Alignment::AlignDefault, ast::ColWidth{}});
  table.head.rows.push_back(field_row(std::move(records.front()), columns));
  ast::TableBody body;
  body.body.reserve(records.size() - 1);
  for (std::size_t r = 1; r < records.size(); ++r)
    body.body.push_back(field_row(std::move(records[r]), columns));
  table.bodies.push_back(std::move(body));
  doc.blocks.push_back(ast::TableBlock{std::move(table)});
  return doc;
}

ast::Document read_table(std::string_view text, char delimiter, bool quoting) {
  // Each record becomes its row as soon as it is split, so the fields are
  // never all held beside the table.
  ast::Document doc;
  ast::Table table;
  ast::TableBody body;
  std::size_t line_ends = 0;
  for (char c : text) line_ends += c == '\n' || c == '\r';
  bool first = true;
  std::size_t columns = 0;
  each_record(text, delimiter, quoting, [&](Record&& record) {
    if (first) {
      first = false;
      columns = record.size();
      table.col_specs.assign(columns, ast::ColSpec{ast::Alignment::AlignDefault, ast::ColWidth{}});
      table.head.rows.push_back(field_row(std::move(record), columns));
      // No more records than line ends and one.
      body.body.reserve(line_ends);
      return;
    }
    body.body.push_back(field_row(std::move(record), columns));
  });
  if (first) return doc;
  table.bodies.push_back(std::move(body));
  doc.blocks.push_back(ast::TableBlock{std::move(table)});
  return doc;
}

velto_core::Result<ast::Document> CsvReader::read(std::string_view input,
                                                  const velto_core::ReaderOptions& options) const {
  return read_table(input, ',', true);
}

}  // namespace velto_readers::csv

/*
 * Parses tab-separated text into rows grouped by key, and fills {name} templates. Malformed rows,
 * and lookups that don't find the expected shape, throw std::logic_error naming the table and the
 * key, so callers need no checks of their own. Lookups return references and views that own
 * nothing, so the table and its source text must outlive them.
 */
#include "readings/Content.h"

#include <algorithm>
#include <stdexcept>

namespace service {

ContentTable::ContentTable(std::string_view text, std::string_view name) : name_(name) {
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (line.empty() || line[0] == '#') continue;
    Row fields;
    // "k\tx\ty" splits into k, x and y. A trailing tab leaves an empty last field, which is
    // rejected below.
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
      fields.push_back(line.substr(0, tab));
    fields.push_back(line);
    const std::string_view key = fields.front();
    fields.erase(fields.begin());
    if (key.empty() || fields.empty() ||
        std::any_of(fields.begin(), fields.end(), [](std::string_view f) { return f.empty(); }))
      fail("a row without a key or with an empty field", key);
    // A repeated key adds a row in text order, which callers may use as numbering.
    keys_[key].push_back(std::move(fields));
  }
}

// The result always has at least one row, since a key is stored only together with a row.
const std::vector<ContentTable::Row>& ContentTable::rows(std::string_view key) const {
  const auto it = keys_.find(key);
  if (it == keys_.end()) fail("no row", key);
  return it->second;
}

std::vector<std::string_view> ContentTable::texts(std::string_view key) const {
  std::vector<std::string_view> out;
  for (const Row& row : rows(key)) {
    if (row.size() != 1) fail("a row of more than one field", key);
    out.push_back(row[0]);
  }
  return out;
}

std::string_view ContentTable::text(std::string_view key) const {
  const auto& all = rows(key);
  if (all.size() != 1 || all[0].size() != 1) fail("not exactly one text", key);
  return all[0][0];
}

bool ContentTable::has(std::string_view key) const {
  return keys_.find(key) != keys_.end();
}

void ContentTable::fail(std::string_view what, std::string_view key) const {
  throw std::logic_error(name_ + ": " + std::string(what) + " for \"" + std::string(key) + "\"");
}

std::string fill(std::string_view tmpl,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // One pass: each "{name}" with a value is replaced, anything else is copied.
  std::string text;
  text.reserve(tmpl.size() + 64);
  while (!tmpl.empty()) {
    const std::size_t open = tmpl.find('{');
    // Without an opening or closing brace this is npos, and the append after the loop copies the
    // rest unchanged.
    const std::size_t close = open == std::string_view::npos ? open : tmpl.find('}', open);
    if (close == std::string_view::npos) break;
    text.append(tmpl.substr(0, open));
    const std::string_view name = tmpl.substr(open + 1, close - open - 1);
    const auto* value =
        std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    // Inserted values are not scanned again, so braces inside them stay: "{x} {y}" with only x =
    // "{y}" gives "{y} {y}".
    if (value != values.end())
      text.append(value->second);
    else
      text.append(tmpl.substr(open, close - open + 1));
    tmpl.remove_prefix(close + 1);
  }
  text.append(tmpl);
  return text;
}

}  // namespace service

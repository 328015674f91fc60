#include "readings/Content.h"

#include <algorithm>
#include <stdexcept>

#include "common/Text.h"

namespace service {

ContentTable::ContentTable(std::string_view text, std::string_view name) : name_(name) {
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (line.empty() || line[0] == '#') continue;
    Row fields;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
      fields.push_back(line.substr(0, tab));
    fields.push_back(line);
    const std::string_view key = fields.front();
    fields.erase(fields.begin());
    if (key.empty() || fields.empty() ||
        std::any_of(fields.begin(), fields.end(), [](std::string_view f) { return f.empty(); }))
      fail("a row without a key or with an empty field", key);
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const auto& k) { return k.first == key; });
    if (it == keys_.end()) it = keys_.insert(keys_.end(), {key, {}});
    it->second.push_back(std::move(fields));
  }
}

const std::vector<ContentTable::Row>& ContentTable::rows(std::string_view key) const {
  auto it = std::find_if(keys_.begin(), keys_.end(), [&](const auto& k) { return k.first == key; });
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
  return std::any_of(keys_.begin(), keys_.end(), [&](const auto& k) { return k.first == key; });
}

void ContentTable::fail(std::string_view what, std::string_view key) const {
  throw std::logic_error(name_ + ": " + std::string(what) + " for \"" + std::string(key) + "\"");
}

std::string fill(std::string_view tmpl,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string text(tmpl);
  for (const auto& [name, value] : values) replaceAll(text, "{" + std::string(name) + "}", value);
  return text;
}

}  // namespace service

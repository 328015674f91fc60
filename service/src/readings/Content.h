#pragma once
// The readings' texts, kept as data (service/content/*.tsv) and compiled in: one row per line, a key, then
// the row's fields, all separated by one TAB; lines starting with "#" and empty lines are comments.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace service {

namespace content {
// The files as compiled in (generated from service/content/).
std::string_view daily();
std::string_view couple();
std::string_view verdict();
}  // namespace content

class ContentTable {
 public:
  using Row = std::vector<std::string_view>;

  // `name` only labels the errors. A malformed file is a build fault: the constructor and the lookups
  // throw std::logic_error (the service's tests fail) rather than read on with gaps. The table refers
  // into `text`, which must outlive it.
  ContentTable(std::string_view text, std::string_view name);

  // The rows of a key, in file order; at least one.
  const std::vector<Row>& rows(std::string_view key) const;
  // The single field of every row of a key.
  std::vector<std::string_view> texts(std::string_view key) const;
  // The single field of the single row of a key.
  std::string_view text(std::string_view key) const;
  bool has(std::string_view key) const;

 private:
  [[noreturn]] void fail(std::string_view what, std::string_view key) const;

  std::string name_;
  // Looked up a dozen times per verdict: by hash, not by comparing keys down a tree.
  std::unordered_map<std::string_view, std::vector<Row>> keys_;
};

// `tmpl` with every "{name}" replaced by its value.
std::string fill(std::string_view tmpl,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace service

/*
 * Builds JSON text by appending to a string the caller owns. JsonWriter places the punctuation:
 * separate runs before a key or value and decides from two flags whether a comma is due. Strings
 * go through appendJsonString, which copies stretches of plain bytes in one piece and breaks off
 * just for escapes and invalid UTF-8. The writer does not check nesting, so the caller must pair
 * begin with end and put a key before each value of an object.
 */
#include "http/JsonWriter.h"

#include <array>
#include <charconv>

namespace service {

namespace {

// The length of the valid UTF-8 sequence at `p` (2 to 4), or 0 if there is none.
std::size_t utf8Length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  // Checks the bound before the byte, so a sequence cut off by the end of the text is never read
  // past it.
  const auto continuation = [&](std::size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
  // Lead bytes C0 and C1 are left out because they could only encode ASCII in overlong form.
  if (c >= 0xC2 && c <= 0xDF) return continuation(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (c == 0xED && p[1] > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && p[1] > 0x8F) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// ASCII that goes into a JSON string as it is.
constexpr auto kPlain = [] {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  // Room for the text and its two quotes; escapes may still make the string grow.
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const auto* run = p;  // bytes to copy as they are
  // Copies the bytes from run up to upTo. The caller then sets run past the byte it replaced, or
  // that byte would be copied as well.
  const auto flush = [&](const unsigned char* upTo) {
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(upTo - run));
  };
  while (p < end) {
    const unsigned char c = *p;
    if (c >= 0x80) {
      // Thai first (E0 B8..B9 xx), then the rest of the three-byte forms (E0 and ED have narrower
      // second bytes), then the full check.
      if (end - p >= 3 && (p[2] & 0xC0) == 0x80) {
        const unsigned char c1 = p[1];
        if (c == 0xE0 ? c1 >= 0xA0 && c1 <= 0xBF
                      : c >= 0xE1 && c <= 0xEF && c != 0xED && (c1 & 0xC0) == 0x80) {
          p += 3;
          continue;
        }
      }
      if (const std::size_t n = utf8Length(p, end)) {
        p += n;
        continue;
      }
      flush(p);
      out.append("\xEF\xBF\xBD");
      // One byte is skipped, not the whole broken sequence. A text ending in E0 B8 therefore gives
      // two U+FFFD, one for each byte.
      run = ++p;
      continue;
    }
    if (kPlain[c]) {
      ++p;
      continue;
    }
    flush(p);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    run = ++p;
  }
  flush(p);
  out.push_back('"');
}

// Called before each key and value. In {"a":1,"b":2} the key a finds first_ set and writes no
// comma, the value 1 finds afterKey_ set and writes none either, and the key b finds neither and
// gets its comma.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_) out_.push_back(',');
  first_ = false;
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  out_.push_back('{');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  out_.push_back('}');
  // The closed object is itself an item of the level around it, so whatever follows there needs a
  // comma. That holds at every depth, which is why one flag does without a stack.
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  out_.push_back('[');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_.push_back(']');
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  appendJsonString(out_, name);
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  appendJsonString(out_, text);
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  separate();
  // The longest int64 takes 20 characters with its sign, so to_chars cannot run out of room and ec
  // is not looked at.
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
  out_.append(digits, end);
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  out_.append(flag ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::value(const nlohmann::json& any) {
  using Type = nlohmann::json::value_t;
  switch (any.type()) {
    case Type::object:
      beginObject();
      for (const auto& [k, v] : any.items()) {
        key(k);
        value(v);
      }
      return endObject();
    case Type::array:
      beginArray();
      for (const auto& v : any) value(v);
      return endArray();
    case Type::string:
      return value(std::string_view(any.get_ref<const std::string&>()));
    case Type::boolean:
      return value(any.get<bool>());
    case Type::number_integer:
      return value(any.get<std::int64_t>());
    // Kept apart from the signed case because an unsigned value may exceed the int64 range.
    case Type::number_unsigned: {
      separate();
      char digits[24];
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, any.get<std::uint64_t>());
      out_.append(digits, end);
      return *this;
    }
    default:  // null, floating point, binary: as nlohmann writes them
      separate();
      // The replace handler makes dump put U+FFFD for invalid UTF-8 instead of throwing.
      out_.append(any.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      return *this;
  }
}

std::string toJsonText(const nlohmann::json& value) {
  std::string out;
  JsonWriter(out).value(value);
  return out;
}

}  // namespace service

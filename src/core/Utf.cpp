/*
 * Converts between UTF-8 and UTF-16. Validation and both decoding directions from UTF-8 share
 * decode(), which judges one sequence at a time; decodeAll() adds quick paths for ASCII and
 * three-byte text and leaves the rest to it. Output buffers are sized for the worst case up front,
 * written through a raw pointer and trimmed at the end, so each size bound must hold for every
 * branch that writes.
 */
#include "core/Utf.h"

namespace core {
namespace {

// Decodes one code point at text[i]; returns its length, or 0 for an invalid sequence.
std::size_t decode(std::string_view text, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const std::size_t left = text.size() - i;
  const unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, as b(k) does no bounds check of its own.
  if (left < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, which is below the 0x80 that two bytes must
  // reach.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Decodes into a buffer sized for the worst case (one unit per byte), then trims it. Returns false at
// the first invalid sequence unless lossy.
bool decodeAll(std::string_view text, std::u16string& out, bool lossy) {
  out.resize(text.size());
  char16_t* w = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  char32_t cp;
  while (i < n) {
    if (p[i] < 0x80) {
      *w++ = p[i++];
      continue;
    }
    // Thai (and every other BMP script above U+07FF) is three bytes: decode those inline.
    if ((p[i] & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      const char32_t c3 = ((p[i] & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      if (c3 >= 0x800 && (c3 < 0xD800 || c3 > 0xDFFF)) {
        *w++ = static_cast<char16_t>(c3);
        i += 3;
        continue;
      }
    }
    // Also reached by three-byte forms that failed the range test above, so overlong and surrogate
    // values are turned down here.
    std::size_t len = decode(text, i, cp);
    if (len == 0) {
      if (!lossy) return false;
      *w++ = u'\uFFFD';
      // Only one byte is skipped, so decoding resumes at the next possible start. A text ending in
      // the cut-off E0 B8 gives two U+FFFD.
      ++i;
      continue;
    }
    if (cp < 0x10000) {
      *w++ = static_cast<char16_t>(cp);
    } else {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
      // DE00.
      cp -= 0x10000;
      *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    i += len;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return true;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = decode(text, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
  std::u16string out;
  if (!decodeAll(text, out, false)) return std::nullopt;
  return out;
}

std::u16string utf8ToUtf16Lossy(std::string_view text) {
  std::u16string out;
  // The result can be ignored: with lossy set, decodeAll has no failing path.
  decodeAll(text, out, true);
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.resize(text.size() * 3);
  char* w = out.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i consumes the second
      // unit.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      *w++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *w++ = static_cast<char>(0xC0 | (cp >> 6));
      *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *w++ = static_cast<char>(0xE0 | (cp >> 12));
      *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // A surrogate pair: two units in, four bytes out, within the 3 bytes a unit reserved.
      *w++ = static_cast<char>(0xF0 | (cp >> 18));
      *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

}  // namespace core

#include "engine/Thai.h"

#include <thai/thbrk.h>
#include <thai/thwbrk.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace engine {

namespace {

// Base characters of the presentation forms U+F700..U+F71A that the fonts carry.
constexpr char16_t kBaseOf[27] = {
    0x0E10,                                  // F700 THO THAN without its tail
    0x0E34, 0x0E35, 0x0E36, 0x0E37,          // F701..F704 upper vowels shifted left
    0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C,  // F705..F709 tones lowered and shifted left
    0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C,  // F70A..F70E tones lowered
    0x0E0D,                                  // F70F YO YING without its tail
    0x0E31,                                  // F710 MAI HAN-AKAT shifted left
    0x0E4D,                                  // F711 NIKHAHIT shifted left (SARA AM with a following U+0E32)
    0x0E47,                                  // F712 MAITAIKHU shifted left
    0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C,  // F713..F717 tones raised and shifted left
    0x0E38, 0x0E39, 0x0E3A,                  // F718..F71A lower vowels moved down
};

bool isSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x3000;
}

struct BreakerDeleter {
  void operator()(ThBrk* b) const { th_brk_delete(b); }
};

std::mutex& breakerMutex() {
  static std::mutex m;
  return m;
}

ThBrk* breaker() {
  static std::unique_ptr<ThBrk, BreakerDeleter> brk{th_brk_new(nullptr)};
  return brk.get();
}

}  // namespace

std::u16string plainThai(std::u16string_view shaped, std::vector<std::size_t>& sourceIndex) {
  std::u16string out;
  out.reserve(shaped.size());
  sourceIndex.clear();
  sourceIndex.reserve(shaped.size() + 1);
  for (std::size_t i = 0; i < shaped.size(); ++i) {
    const char16_t c = shaped[i];
    sourceIndex.push_back(i);
    if (c == 0xF711 && i + 1 < shaped.size() && shaped[i + 1] == 0x0E32) {
      out.push_back(0x0E33);
      ++i;
    } else if (c >= 0xF700 && c <= 0xF71A) {
      out.push_back(kBaseOf[c - 0xF700]);
    } else if (c == 0xF0AD) {
      out.push_back(0x0E0D);  // the alternative code of YO YING
    } else {
      out.push_back(c);
    }
  }
  sourceIndex.push_back(shaped.size());
  return out;
}

std::u16string plainThai(std::u16string_view shaped) {
  std::vector<std::size_t> ignored;
  return plainThai(shaped, ignored);
}

bool isThaiMark(char16_t c) {
  return c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E) ||
         (c >= 0xF701 && c <= 0xF70E) || (c >= 0xF710 && c <= 0xF71A);
}

bool isThaiCharacter(char16_t c) {
  return (c >= 0x0E00 && c <= 0x0E7F) || (c >= 0xF700 && c <= 0xF71A) || c == 0xF0AD;
}

std::vector<std::size_t> thaiWordBreaks(std::u16string_view plain) {
  std::vector<std::size_t> result;
  if (plain.empty()) return result;
  // libthai reads NUL-terminated wide text; one wide character per unit keeps positions aligned (surrogate
  // halves are not Thai and only ever border a break).
  std::wstring wide;
  wide.reserve(plain.size() + 1);
  for (char16_t c : plain) wide.push_back(c == 0 ? L' ' : static_cast<wchar_t>(c));
  std::vector<int> pos(plain.size() + 1);
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(breakerMutex());
    ThBrk* brk = breaker();
    if (!brk) return result;
    n = th_brk_wc_find_breaks(brk, reinterpret_cast<const thwchar_t*>(wide.c_str()), pos.data(), pos.size());
  }
  for (int i = 0; i < n; ++i) {
    if (pos[static_cast<std::size_t>(i)] > 0 &&
        static_cast<std::size_t>(pos[static_cast<std::size_t>(i)]) < plain.size())
      result.push_back(static_cast<std::size_t>(pos[static_cast<std::size_t>(i)]));
  }
  return result;
}

std::vector<std::size_t> lineBreakOpportunities(std::u16string_view shaped) {
  std::vector<std::size_t> breaks;
  const std::size_t n = shaped.size();
  if (n < 2) return breaks;
  std::vector<std::size_t> source;
  const std::u16string plain = plainThai(shaped, source);
  for (std::size_t p : thaiWordBreaks(plain)) breaks.push_back(source[p]);
  for (std::size_t i = 1; i < n; ++i) {
    if (isSpace(shaped[i - 1]) && !isSpace(shaped[i])) breaks.push_back(i);
  }
  std::vector<std::size_t> out;
  out.reserve(breaks.size());
  for (std::size_t p : breaks) {
    // A break before spaces moves behind them: the spaces end the line.
    while (p < n && isSpace(shaped[p])) ++p;
    if (p == 0 || p >= n) continue;
    if (isThaiMark(shaped[p])) continue;                       // never between a base and its marks
    if (shaped[p] >= 0xDC00 && shaped[p] <= 0xDFFF) continue;  // nor inside a surrogate pair
    out.push_back(p);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace engine

#include "engine/Thai.h"

#include <thai/thbrk.h>
#include <thai/thwbrk.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace engine {

namespace {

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

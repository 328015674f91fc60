// ThaiUtil::fix on arbitrary UTF-16 and UTF-8 text and on generated Thai words, under every style.
//
// Input: byte 0 picks the family and output form, bytes 1-2 the seven switches (two bits each: unset,
// off, on), byte 3 the mode (0 UTF-16 little-endian units, 1 UTF-8 bytes, 2 Thai words built from the
// rest). What is checked besides "never crashes":
//   - the result grows only by the split SARA AMs, and the same call gives the same result;
//   - a style is the same as that style with its unset options written out at their defaults, and an
//     unknown family or output name is the same as the default (nothing carries over between calls);
//   - with the default style, text without a unit of the mark classes passes as the code-page step
//     leaves it;
//   - with the default style, shaping generated words a second time changes nothing. Only there: text
//     that is not well formed (a double tone mark; NIKHAHIT before SARA AM) or a style with a switch off
//     (isFixTail off: a tone mark before a split SARA AM) is known to change again, as the rules read
//     neighbours that the first pass rewrote.

#include "core/Utf.h"
#include "util/ThaiUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, const std::u16string& in) {
  std::fprintf(stderr, "ThaiUtil::fix: %s; input units:", what);
  for (char16_t u : in) std::fprintf(stderr, " %04X", static_cast<unsigned>(u));
  std::fprintf(stderr, "\n");
  std::abort();
}

char16_t codePaged(char16_t u) {
  return (u >= 0x80 && u <= 0xDFF) ? static_cast<char16_t>(u + 0x0D60) : u;
}

// A unit that some rule reads as a neighbour or rewrites.
bool inMarkClasses(char16_t u) {
  return (u >= 0x0E31 && u <= 0x0E3A && u != 0x0E32) ||  // upper and lower vowels, SARA AM
         (u >= 0x0E47 && u <= 0x0E4D) ||                 // tones
         u == 0x0E1B || u == 0x0E1D || u == 0x0E1F ||    // long tails
         u == 0x0E0D || u == 0x0E0E || u == 0x0E0F || u == 0x0E10 || u == 0x0E24 || u == 0x0E26 ||
         u == 0xF0AD;
}

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

// Syllables: [leading vowel] consonant [second consonant] [upper or lower vowel] [tone] [final],
// where the final is SARA AA, SARA AM (only without a vowel), a consonant, or a space.
std::u16string thaiWords(Reader r) {
  static constexpr char16_t kLead[] = {0x0E40, 0x0E41, 0x0E42, 0x0E43, 0x0E44};
  static constexpr char16_t kVowel[] = {0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E31, 0x0E38, 0x0E39, 0x0E3A};
  static constexpr char16_t kTone[] = {0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E4D, 0x0E47};
  const auto consonant = [](std::uint8_t b) { return static_cast<char16_t>(0x0E01 + b % 46); };
  std::u16string out;
  while (r.n >= 3 && out.size() < 4096) {
    const std::uint8_t shape = r.next();
    if (shape & 1) out += kLead[r.next() % 5];
    out += consonant(r.next());
    if (shape & 2) out += consonant(r.next());
    const bool vowel = shape & 4;
    if (vowel) out += kVowel[r.next() % 8];
    // SARA AM follows a consonant or one of the four tone marks, never a vowel, NIKHAHIT or MAITAIKHU.
    bool aumFits = !vowel;
    if (shape & 8) {
      const int t = r.next() % 7;
      out += kTone[t];
      aumFits = aumFits && t < 4;
    }
    switch ((shape >> 4) & 3) {
      case 0:
        out += u'\u0E32';
        break;
      case 1:
        out += aumFits ? u'\u0E33' : u'\u0E32';
        break;
      case 2:
        out += consonant(r.next());
        break;
      default:
        if (shape & 0x40) out += u' ';
    }
  }
  return out;
}

std::optional<bool> tri(unsigned bits) {
  switch (bits & 3) {
    case 1:
      return false;
    case 2:
      return true;
    default:
      return std::nullopt;
  }
}

// The style with every unset option at its default.
ThaiStyle writtenOut(const ThaiStyle& s) {
  ThaiStyle w = s;
  if (!w.fontFamily || !ThaiUtil::isKnownFamily(*w.fontFamily)) w.fontFamily = "psl_sp";
  if (!w.outputType || !ThaiUtil::isKnownOutputType(*w.outputType)) w.outputType = "multibyte";
  w.isFixFloat = w.isFixFloat.value_or(true);
  w.isFixTail = w.isFixTail.value_or(true);
  w.isFixAum = w.isFixAum.value_or(true);
  w.isFixLowTail = w.isFixLowTail.value_or(true);
  w.isFixYoying = w.isFixYoying.value_or(false);
  w.isFixYoyingTail = w.isFixYoyingTail.value_or(true);
  w.isFixLineFeed = w.isFixLineFeed.value_or(false);
  return w;
}

bool isDefault(const ThaiStyle& s) {
  const ThaiStyle w = writtenOut(s);
  return *w.fontFamily == "psl_sp" && *w.outputType == "multibyte" && *w.isFixFloat && *w.isFixTail &&
         *w.isFixAum && *w.isFixLowTail && !*w.isFixYoying && *w.isFixYoyingTail && !*w.isFixLineFeed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const char* const kFamilies[] = {nullptr, "psl_sp", "psl_ad", "ds", "PSL_SP"};
  static const char* const kOutputs[] = {nullptr, "multibyte", "multibyte_cs", "ascii_ps7", "ps7"};
  ThaiStyle style;
  if (const char* f = kFamilies[(data[0] & 7) % 5]) style.fontFamily = f;
  if (const char* o = kOutputs[((data[0] >> 3) & 7) % 5]) style.outputType = o;
  const unsigned sw = data[1] | data[2] << 8;
  style.isFixFloat = tri(sw);
  style.isFixTail = tri(sw >> 2);
  style.isFixAum = tri(sw >> 4);
  style.isFixLowTail = tri(sw >> 6);
  style.isFixYoying = tri(sw >> 8);
  style.isFixYoyingTail = tri(sw >> 10);
  style.isFixLineFeed = tri(sw >> 12);
  const int mode = data[3] % 3;
  const std::uint8_t* rest = data + 4;
  const std::size_t restSize = size - 4;

  std::u16string in;
  if (mode == 0) {
    for (std::size_t i = 0; i + 1 < restSize; i += 2) in += static_cast<char16_t>(rest[i] | rest[i + 1] << 8);
  } else if (mode == 1) {
    const std::string_view utf8(reinterpret_cast<const char*>(rest), restSize);
    const std::string out8 = ThaiUtil::fix(utf8, style);
    if (!core::isValidUtf8(out8)) fail("UTF-8 overload gave invalid UTF-8", core::utf8ToUtf16Lossy(utf8));
    in = core::utf8ToUtf16Lossy(utf8);
  } else {
    in = thaiWords(Reader{rest, restSize});
  }

  const std::u16string out = ThaiUtil::fix(std::u16string_view(in), style);
  std::size_t aums = 0;
  for (char16_t u : in) aums += codePaged(u) == 0x0E33;
  if (out.size() < in.size() || out.size() > in.size() + aums) fail("length beyond the split SARA AMs", in);
  if (ThaiUtil::fix(std::u16string_view(in), style) != out) fail("same call, different result", in);
  if (ThaiUtil::fix(std::u16string_view(in), writtenOut(style)) != out) {
    fail("unset options differ from their defaults written out", in);
  }

  if (!isDefault(style)) return 0;
  bool anyMarkClass = false;
  std::u16string paged;
  for (char16_t u : in) {
    paged += codePaged(u);
    anyMarkClass = anyMarkClass || inMarkClasses(paged.back());
  }
  if (!anyMarkClass && out != paged) fail("text outside the mark classes changed", in);
  if (mode == 2 && ThaiUtil::fix(std::u16string_view(out), style) != out) {
    fail("shaped words changed when shaped again", in);
  }
  return 0;
}

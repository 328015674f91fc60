#include "text/ThaiForms.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>

#include "core/Utf.h"

// [SECTION] Character classes and glyph tables
// [SECTION] Class bits per code unit
// [SECTION] Mark rules as a table
// [SECTION] The single pass and the resolved options
// [SECTION] The inverse table
// [SECTION] Shaper
// [SECTION] Back to base characters
//
// Shaping is defined as a chain of whole-text steps (code page, YO YING, marks, output form, line feed)
// whose neighbour tests read each step's input. Only the YO YING and mark steps look at neighbours, and
// only at the text produced by the steps before them, so one pass computes every step's value for a
// position on the fly from a three-unit window and writes the final text into a single buffer. The mark
// rules are folded into a table of (unit's class member, neighbour classes) -> output, so Thai text, where
// marks and letters alternate without pattern, runs without unpredictable branches. Every table is a
// constant built by the compiler: nothing is set up at run time.

namespace thai {
namespace {

// ---------------------------------------------------------------------------------------------------
// [SECTION] Character classes and glyph tables

constexpr char16_t kSaraAm = 0x0E33;
constexpr char16_t kYoYing = 0x0E0D;
constexpr char16_t kThoThan = 0x0E10;
constexpr char16_t kYoYingPs7 = 0xF0AD;

// Class members in order; the position selects the glyph at the same position in a family table.
constexpr char16_t kTone[7] = {0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E4D, 0x0E47};
constexpr char16_t kVowel[5] = {0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E31};
constexpr char16_t kBottomVowel[3] = {0x0E38, 0x0E39, 0x0E3A};
constexpr char16_t kLongTail[3] = {0x0E1B, 0x0E1D, 0x0E1F};
constexpr char16_t kLowTail[7] = {kYoYingPs7, 0x0E0D, 0x0E0E, 0x0E0F, 0x0E10, 0x0E24, 0x0E26};

struct Glyphs {
  char16_t highTone[7];
  char16_t lowTone[7];
  char16_t lowerLeftTone[7];
  char16_t lowerLeftVowel[5];
  char16_t lowBottomVowel[3];
  char16_t aumCombo[2];
  char16_t yoyingNoTail;
  char16_t thothanNoTail;
  char16_t escape[20];  // kept as they are by the ascii_ps7 form
  int escapeCount;
};

constexpr Glyphs kPslSp{
    {0xF713, 0xF714, 0xF715, 0xF716, 0xF717, 0x0E4D, 0x0E47},
    {0xF70A, 0xF70B, 0xF70C, 0xF70D, 0xF70E, 0x0E4D, 0x0E47},
    {0xF705, 0xF706, 0xF707, 0xF708, 0xF709, 0xF711, 0xF712},
    {0xF701, 0xF702, 0xF703, 0xF704, 0xF710},
    {0xF718, 0xF719, 0xF71A},
    {0xF711, 0x0E32},
    0xF70F,
    0xF700,
    {},
    0,
};

constexpr Glyphs kPslAd{
    {0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x0E4D, 0x0E47},
    {0x008B, 0x008C, 0x008D, 0x008E, 0x008F, 0x0E4D, 0x0E47},
    {0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x0099, 0x009A},
    {0x0081, 0x0082, 0x0083, 0x0084, 0x0098},
    {0xF0FC, 0xF0FD, 0xF0FE},
    {0x0099, 0x0E32},
    0xF090,
    0xF080,
    {},
    0,
};

constexpr Glyphs kDs{
    {0x203A, 0x0153, 0x009D, 0x009D, 0xF717, 0x2122, 0x0161},
    {0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0E4D, 0x0E47},
    {0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2122, 0x0161},
    {0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x02DC},
    {0x00FC, 0x00FD, 0x00FE},
    {0x2122, 0x00D2},
    0x0090,
    0x0080,
    {0x2039, 0x0152, 0x008D, 0x008E, 0x008F,                  // the dedicated low tones
     0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2122, 0x0161,  // lower-left tones
     0x203A, 0x0153, 0x009D, 0x009D, 0xF717, 0x2122, 0x0161,  // high tones
     0x00D2},
    20,
};

constexpr int kFamilies = 3;
constexpr const Glyphs* kGlyphs[kFamilies] = {&kPslSp, &kPslAd, &kDs};

// ---------------------------------------------------------------------------------------------------
// [SECTION] Class bits per code unit

// One 16-bit code per code unit, per family (the lower-left vowels and the escape set differ):
//   bits 0-2  what the unit is when it stands before a mark: tone, upper vowel, shifted upper vowel,
//             lower vowel, low-tail or long-tail consonant (these share no member, so one number says
//             which)
//   bit 3     long-tail consonant, as the unit two before a mark
//   bit 4     SARA AM, as the unit after a tone
//   bits 5-9  the unit's own slot in the mark-rule table
//   bit 10    kept as it is by the ascii_ps7 form (the family's lowered lower vowels and escape set)
//   bit 11    lower vowel, as the unit after YO YING or THO THAN
//   bit 12    YO YING or THO THAN
enum : std::uint16_t {
  kBeforeNone = 0,
  kBeforeTone = 1,
  kBeforeVowel = 2,
  kBeforeLowerLeftVowel = 3,
  kBeforeBottom = 4,
  kBeforeLowTail = 5,
  kBeforeLongTail = 6,
  kBeforeMask = 7,
  kTwoBeforeLongTail = 1 << 3,
  kAfterAum = 1 << 4,
  kSlotShift = 5,
  kSlotMask = 0x1F << kSlotShift,
  kKeepInPs7 = 1 << 10,
  kIsBottom = 1 << 11,
  kIsYoyingOrThothan = 1 << 12,
};

// Slots: 0 any unit the mark step leaves alone, 1-5 the upper vowels, 6-12 the tones, 13-15 the lower
// vowels, 16 SARA AM.
constexpr int kSlots = 17;
constexpr int kContexts = 32;        // bits 0-4 of the codes of the neighbours
constexpr int kMarkOptionSets = 16;  // fixFloat, fixTail, fixAum, fixLowTail

using CodeTable = std::array<std::uint16_t, 0x10000>;
using MarkRules = std::array<std::uint32_t, kSlots * kContexts>;

constexpr void buildCodes(CodeTable& t, const Glyphs& f) {
  const auto add = [&](char16_t u, int bits) { t[u] = static_cast<std::uint16_t>(t[u] | bits); };
  for (int i = 0; i < 5; ++i) add(kVowel[i], kBeforeVowel | (1 + i) << kSlotShift);
  for (int i = 0; i < 7; ++i) add(kTone[i], kBeforeTone | (6 + i) << kSlotShift);
  for (int i = 0; i < 3; ++i) add(kBottomVowel[i], kBeforeBottom | (13 + i) << kSlotShift | kIsBottom);
  add(kSaraAm, 16 << kSlotShift | kAfterAum);
  for (char16_t u : kLongTail) add(u, kBeforeLongTail | kTwoBeforeLongTail);
  for (char16_t u : kLowTail) add(u, kBeforeLowTail);
  for (char16_t u : f.lowerLeftVowel) add(u, kBeforeLowerLeftVowel);
  for (char16_t u : f.lowBottomVowel) add(u, kKeepInPs7);
  for (int i = 0; i < f.escapeCount; ++i) add(f.escape[i], kKeepInPs7);
  add(kYoYing, kIsYoyingOrThothan);
  add(kThoThan, kIsYoyingOrThothan);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Mark rules as a table

// One entry per (slot, neighbours). Low half: the first output unit XOR the slot's own unit, so that one
// XOR gives the output without a branch (row 0, every unit without a slot, stays 0 and passes as it is;
// marks and letters alternate without pattern, so a branch there would mostly be mispredicted). High
// half: a second output unit (SARA AM split) or 0.
constexpr void buildMarkRules(MarkRules& r, const Glyphs& g, int optionSet) {
  const bool fixFloat = optionSet & 1, fixTail = optionSet & 2, fixAum = optionSet & 4,
             fixLowTail = optionSet & 8;
  for (int slot = 1; slot < kSlots; ++slot) {
    for (int ctx = 0; ctx < kContexts; ++ctx) {
      const int before = ctx & kBeforeMask;
      const bool t1 = before == kBeforeTone, v1 = before == kBeforeVowel,
                 w1 = before == kBeforeLowerLeftVowel;
      const bool b1 = before == kBeforeBottom, k1 = before == kBeforeLowTail, l1 = before == kBeforeLongTail;
      const bool l2 = ctx & kTwoBeforeLongTail, a1 = ctx & kAfterAum;
      char16_t self, first, second = 0;
      if (slot <= 5) {  // upper vowel
        const int k = slot - 1;
        self = kVowel[k];
        first = (fixTail && l1) ? g.lowerLeftVowel[k] : kVowel[k];
      } else if (slot <= 12) {  // tone
        const int t = slot - 6;
        self = first = kTone[t];
        if (fixFloat) {
          if (!t1 && !a1 && !v1) first = (fixTail && l1) ? g.lowerLeftTone[t] : g.lowTone[t];
          if (fixTail) {
            if (l2 && (v1 || w1)) {
              first = g.highTone[t];
            } else if (l2 && b1) {
              first = g.lowerLeftTone[t];
            } else if (l1 && a1) {
              first = g.highTone[t];
            }
          }
        }
      } else if (slot <= 15) {  // lower vowel
        const int b = slot - 13;
        self = kBottomVowel[b];
        first = (k1 && fixLowTail) ? g.lowBottomVowel[b] : kBottomVowel[b];
      } else {  // SARA AM
        self = first = kSaraAm;
        if (fixAum && (l1 || (l2 && t1))) {
          first = g.aumCombo[0];
          second = g.aumCombo[1];
        }
      }
      r[static_cast<std::size_t>(slot * kContexts + ctx)] =
          static_cast<std::uint32_t>(first ^ self) | static_cast<std::uint32_t>(second) << 16;
    }
  }
}

struct Tables {
  CodeTable code[kFamilies];                    // 128 KB each
  MarkRules rules[kFamilies][kMarkOptionSets];  // 2 KB each
};

constexpr Tables makeTables() {
  Tables t{};
  for (int f = 0; f < kFamilies; ++f) {
    buildCodes(t.code[f], *kGlyphs[f]);
    for (int set = 0; set < kMarkOptionSets; ++set) buildMarkRules(t.rules[f][set], *kGlyphs[f], set);
  }
  return t;
}

constexpr Tables kTables = makeTables();

// ---------------------------------------------------------------------------------------------------
// [SECTION] The single pass and the resolved options

// TIS-620 byte values that arrived as code units U+0080..U+0DFF become Unicode Thai.
inline char16_t codePage(char16_t u) {
  return static_cast<unsigned>(u - 0x80u) < 0xD80u ? static_cast<char16_t>(u + 0x0D60) : u;
}

// The output-form and line-feed steps, on one unit.
template <OutputForm kOut, bool kFixLineFeed>
inline char16_t finish(char16_t u, const std::uint16_t* code) {
  if constexpr (kOut == OutputForm::kMultibyteCs) {
    if (u != 0x0A && u != 0x0D) {
      if (u > 0x0E00 && u < 0xF000) u = static_cast<char16_t>(u - 0x0D60);
      if (u >= 0x7E && u <= 0xFF) u = static_cast<char16_t>(0xF000 + u);
    }
  } else if constexpr (kOut == OutputForm::kAsciiPs7) {
    if (u > 0x0E00 && !(code[u] & kKeepInPs7)) u = static_cast<char16_t>(u - 0x0D60);
  }
  if constexpr (kFixLineFeed) {
    if (u == 0x0D) u = 0x0A;
  }
  return u;
}

// The YO YING step on the code-paged unit c; nextRaw is the input unit after it, if any. Inlined: a
// call inside the main loop would push its state out of registers.
[[gnu::always_inline]] inline char16_t yoyingStep(char16_t c, const char16_t* nextRaw,
                                                  const detail::PassSetup& s) {
  const bool beforeLower = nextRaw && (s.code[codePage(*nextRaw)] & kIsBottom);
  if (c == kYoYing) {
    if (s.fixYoying) c = kYoYingPs7;
    if (s.fixYoyingTail && beforeLower) c = s.yoyingNoTail;
  } else if (s.fixYoyingTail && beforeLower) {
    c = s.thothanNoTail;
  }
  return c;
}

// The main loop, one instantiation per output form, line-feed option and YO YING step on or off, so it
// tests no options. It makes no calls and keeps its state in registers. It writes the shaped form of
// [p, end) to d, which holds end - p + spare units, and returns the end of what it wrote, or nullptr when
// split SARA AMs need more than the spare room.
template <OutputForm kOut, bool kFixLineFeed, bool kYoyingStep>
[[gnu::noinline]] char16_t* pass(const char16_t* p, const char16_t* const end, char16_t* d, std::size_t spare,
                                 const detail::PassSetup& s) {
  const std::uint16_t* const code = s.code;
  const std::uint32_t* const rules = s.rules;
  // The mark step's input at p (c), and the codes at p-2, p-1 and p (0 outside the text).
  char16_t c = codePage(*p);
  std::uint16_t k2 = 0, k1 = 0, kc = code[c];
  if (kYoyingStep && (kc & kIsYoyingOrThothan)) {
    kc = code[c = yoyingStep(c, p + 1 < end ? p + 1 : nullptr, s)];
  }
  for (; p < end; ++p) {
    char16_t next = 0;
    std::uint16_t kn = 0;
    if (p + 1 < end) [[likely]] {
      next = codePage(p[1]);
      kn = code[next];
      if (kYoyingStep && (kn & kIsYoyingOrThothan)) [[unlikely]] {
        kn = code[next = yoyingStep(next, p + 2 < end ? p + 2 : nullptr, s)];
      }
    }

    const unsigned index =
        (kc & kSlotMask) | (k1 & kBeforeMask) | (k2 & kTwoBeforeLongTail) | (kn & kAfterAum);
    const std::uint32_t e = rules[index];
    const auto first = static_cast<char16_t>(c ^ (e & 0xFFFFu));
    const auto second = static_cast<char16_t>(e >> 16);
    if (second) [[unlikely]] {
      if (spare == 0) return nullptr;
      --spare;
      *d++ = finish<kOut, kFixLineFeed>(first, code);
      *d++ = finish<kOut, kFixLineFeed>(second, code);
    } else {
      *d++ = finish<kOut, kFixLineFeed>(first, code);
    }

    k2 = k1;
    k1 = kc;
    c = next;
    kc = kn;
  }
  return d;
}

template <OutputForm kOut>
constexpr detail::PassFn passOf(bool fixLineFeed, bool yoyingStep) {
  return fixLineFeed ? (yoyingStep ? &pass<kOut, true, true> : &pass<kOut, true, false>)
                     : (yoyingStep ? &pass<kOut, false, true> : &pass<kOut, false, false>);
}

constexpr detail::PassFn passOf(OutputForm out, bool fixLineFeed, bool yoyingStep) {
  switch (out) {
    case OutputForm::kMultibyteCs:
      return passOf<OutputForm::kMultibyteCs>(fixLineFeed, yoyingStep);
    case OutputForm::kAsciiPs7:
      return passOf<OutputForm::kAsciiPs7>(fixLineFeed, yoyingStep);
    case OutputForm::kMultibyte:
      break;
  }
  return passOf<OutputForm::kMultibyte>(fixLineFeed, yoyingStep);
}

constexpr detail::PassSetup makeSetup(const ShapeOptions& o) {
  const int family = static_cast<int>(o.family);
  const int markSet = o.fixFloat | o.fixTail << 1 | o.fixAum << 2 | o.fixLowTail << 3;
  const Glyphs& g = *kGlyphs[family];
  return detail::PassSetup{kTables.code[family].data(),
                           kTables.rules[family][markSet].data(),
                           g.yoyingNoTail,
                           g.thothanNoTail,
                           o.fixYoying,
                           o.fixYoyingTail,
                           passOf(o.output, o.fixLineFeed, o.fixYoying || o.fixYoyingTail)};
}

// Texts up to this long are shaped on the stack and copied once into their result.
constexpr std::size_t kStackUnits = 256;
// The UTF-8 form is shaped in pieces of about this many bytes, so that its intermediate texts stay small
// and warm in the cache instead of being fresh megabyte buffers.
constexpr std::size_t kUtf8Piece = 16 * 1024;

// ---------------------------------------------------------------------------------------------------
// [SECTION] The inverse table

// The "psl_sp" forms all lie in U+F700..U+F71A; each one's base comes from the glyph tables above.
constexpr char16_t kFormsFirst = 0xF700;
constexpr char16_t kFormsLast = 0xF71A;
using InverseTable = std::array<char16_t, kFormsLast - kFormsFirst + 1>;

constexpr InverseTable makeInverse() {
  InverseTable inv{};
  const Glyphs& g = kPslSp;
  // Not a constant expression (so a compile error) when a form lies outside the range, two bases share
  // a form, or a unit of the range has no base.
  const auto add = [&](char16_t form, char16_t base) {
    if (form == base) return;  // NIKHAHIT and MAITAIKHU have no lowered or raised form of their own
    if (form < kFormsFirst || form > kFormsLast) throw "a psl_sp form outside U+F700..U+F71A";
    char16_t& slot = inv[form - kFormsFirst];
    if (slot != 0 && slot != base) throw "two bases for one psl_sp form";
    slot = base;
  };
  for (int i = 0; i < 7; ++i) {
    add(g.highTone[i], kTone[i]);
    add(g.lowTone[i], kTone[i]);
    add(g.lowerLeftTone[i], kTone[i]);
  }
  for (int i = 0; i < 5; ++i) add(g.lowerLeftVowel[i], kVowel[i]);
  for (int i = 0; i < 3; ++i) add(g.lowBottomVowel[i], kBottomVowel[i]);
  add(g.yoyingNoTail, kYoYing);
  add(g.thothanNoTail, kThoThan);
  for (char16_t base : inv) {
    if (base == 0) throw "a unit of U+F700..U+F71A without a base";
  }
  return inv;
}

constexpr InverseTable kBaseOf = makeInverse();
// The split SARA AM starts with the shifted NIKHAHIT, so on its own its first unit maps to NIKHAHIT.
static_assert(kBaseOf[kPslSp.aumCombo[0] - kFormsFirst] == 0x0E4D && kPslSp.aumCombo[1] == 0x0E32);

constexpr char16_t baseOfUnit(char16_t c) {
  if (c >= kFormsFirst && c <= kFormsLast) return kBaseOf[c - kFormsFirst];
  return c == kYoYingPs7 ? kYoYing : c;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// [SECTION] Shaper

std::optional<Family> familyNamed(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kFamilyNames); ++i) {
    if (name == kFamilyNames[i]) return static_cast<Family>(i);
  }
  return std::nullopt;
}

std::optional<OutputForm> outputFormNamed(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kOutputFormNames); ++i) {
    if (name == kOutputFormNames[i]) return static_cast<OutputForm>(i);
  }
  return std::nullopt;
}

Shaper::Shaper() : Shaper(standard()) {}

Shaper::Shaper(const ShapeOptions& options) : options_(options), setup_(makeSetup(options)) {}

const Shaper& Shaper::standard() {
  static constexpr Shaper kStandard{ShapeOptions{}, makeSetup(ShapeOptions{})};
  return kStandard;
}

std::optional<std::size_t> Shaper::shapeInto(std::u16string_view text, std::span<char16_t> out) const {
  if (text.empty()) return 0;
  if (out.size() < text.size()) return std::nullopt;  // no unit shrinks
  char16_t* const end =
      setup_.pass(text.data(), text.data() + text.size(), out.data(), out.size() - text.size(), setup_);
  if (!end) return std::nullopt;
  return static_cast<std::size_t>(end - out.data());
}

void Shaper::shape(std::u16string_view text, std::u16string& out) const {
  if (text.size() <= kStackUnits) {
    // Through the stack: out's storage takes the result as it is, without being cleared first.
    char16_t buffer[maxShapedLength(kStackUnits)];
    out.assign(buffer, *shapeInto(text, std::span(buffer, maxShapedLength(text.size()))));
    return;
  }
  // Shaping out's own text (all or part of it) in place would overwrite what is still to be read.
  const std::less<const char16_t*> before;
  if (!before(text.data(), out.data()) && before(text.data(), out.data() + out.capacity())) {
    out = shape(text);
    return;
  }
  // Room for the text as it is (or what out already holds) and a few split SARA AMs; when more split,
  // once more with room for the worst case.
  const std::size_t room = text.size() + text.size() / 8 + 8;
  if (out.size() < room) out.resize(room);
  std::optional<std::size_t> n = shapeInto(text, out);
  if (!n) {
    out.resize(maxShapedLength(text.size()));
    n = shapeInto(text, out);
  }
  out.resize(*n);
}

std::u16string Shaper::shape(std::u16string_view text) const {
  if (text.size() <= kStackUnits) {
    char16_t buffer[maxShapedLength(kStackUnits)];
    const std::size_t n = *shapeInto(text, std::span(buffer, maxShapedLength(text.size())));
    return std::u16string(buffer, n);
  }
  std::u16string out;
  shape(text, out);
  return out;
}

std::string Shaper::shapeUtf8(std::string_view utf8) const {
  if (utf8.size() <= kUtf8Piece) return core::utf16ToUtf8(shape(core::utf8ToUtf16Lossy(utf8)));
  // Longer texts in pieces that end before an ASCII byte. There both conversions cut cleanly (an ASCII
  // byte never belongs to the sequence before it, nor its unit to a surrogate pair), and so does
  // shaping: an ASCII unit is in no class, so the units on either side see it as they would see the end
  // of the text (the unit after it could only see a long tail two back, which matters only after a mark).
  std::string result;
  result.reserve(utf8.size() + utf8.size() / 64 + 16);
  std::u16string shaped;
  for (std::size_t start = 0; start < utf8.size();) {
    std::size_t cut = std::min(start + kUtf8Piece, utf8.size());
    while (cut < utf8.size() && static_cast<unsigned char>(utf8[cut]) >= 0x80) ++cut;
    shape(core::utf8ToUtf16Lossy(utf8.substr(start, cut - start)), shaped);
    result += core::utf16ToUtf8(shaped);
    start = cut;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Back to base characters

char16_t baseOf(char16_t unit) {
  return baseOfUnit(unit);
}

std::u16string plain(std::u16string_view shaped, std::vector<std::size_t>& sourceIndex) {
  std::u16string out;
  out.reserve(shaped.size());
  sourceIndex.clear();
  sourceIndex.reserve(shaped.size() + 1);
  for (std::size_t i = 0; i < shaped.size(); ++i) {
    const char16_t c = shaped[i];
    sourceIndex.push_back(i);
    if (c == kPslSp.aumCombo[0] && i + 1 < shaped.size() && shaped[i + 1] == kPslSp.aumCombo[1]) {
      out.push_back(kSaraAm);
      ++i;
    } else {
      out.push_back(baseOfUnit(c));
    }
  }
  sourceIndex.push_back(shaped.size());
  return out;
}

std::u16string plain(std::u16string_view shaped) {
  std::vector<std::size_t> ignored;
  return plain(shaped, ignored);
}

bool isMark(char16_t unit) {
  const char16_t b = baseOfUnit(unit);
  return b == 0x0E31 || (b >= 0x0E34 && b <= 0x0E3A) || (b >= 0x0E47 && b <= 0x0E4E);
}

bool isThai(char16_t unit) {
  const char16_t b = baseOfUnit(unit);
  return b >= 0x0E00 && b <= 0x0E7F;
}

}  // namespace thai

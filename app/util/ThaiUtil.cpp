#include "util/ThaiUtil.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/Utf.h"

// [SECTION] Character classes and glyph tables
// [SECTION] Class bits per code unit
// [SECTION] Mark rules as a table
// [SECTION] Resolved options
// [SECTION] The single pass
//
// fix is defined as a chain of whole-text steps (code page, YO YING, marks, output form, line feed) whose
// neighbour tests read each step's input. Only the YO YING and mark steps look at neighbours, and only
// at the text produced by the steps before them, so one pass computes every step's value for a position
// on the fly from a three-unit window and writes the final text into a single buffer. The mark rules
// are folded into a table of (unit's class member, neighbour classes) -> output, so Thai text, where
// marks and letters alternate without pattern, runs without unpredictable branches.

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

struct Family {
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

constexpr Family kPslSp{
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

constexpr Family kPslAd{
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

constexpr Family kDs{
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
constexpr int kContexts = 32;  // bits 0-4 of the codes of the neighbours

struct FamilyCodes {
  std::array<std::uint16_t, 0x10000> code;
};

const Family* familyGlyphs(int family) {
  static constexpr const Family* kAll[3] = {&kPslSp, &kPslAd, &kDs};
  return kAll[family];
}

const FamilyCodes& familyCodes(int family) {
  static const FamilyCodes* const all = [] {
    auto* made = new FamilyCodes[3]{};  // lives for the program; 384 KB
    for (int k = 0; k < 3; ++k) {
      auto& t = made[k].code;
      const Family& f = *familyGlyphs(k);
      const auto before = [&](char16_t u, std::uint16_t cls) {
        t[u] = static_cast<std::uint16_t>(t[u] | cls);
      };
      const auto slot = [&](char16_t u, int s) { t[u] = static_cast<std::uint16_t>(t[u] | s << kSlotShift); };
      for (int i = 0; i < 5; ++i) before(kVowel[i], kBeforeVowel), slot(kVowel[i], 1 + i);
      for (int i = 0; i < 7; ++i) before(kTone[i], kBeforeTone), slot(kTone[i], 6 + i);
      for (int i = 0; i < 3; ++i) {
        before(kBottomVowel[i], kBeforeBottom);
        slot(kBottomVowel[i], 13 + i);
        t[kBottomVowel[i]] |= kIsBottom;
      }
      slot(kSaraAm, 16);
      t[kSaraAm] |= kAfterAum;
      for (char16_t u : kLongTail) before(u, kBeforeLongTail), t[u] |= kTwoBeforeLongTail;
      for (char16_t u : kLowTail) before(u, kBeforeLowTail);
      for (char16_t u : f.lowerLeftVowel) before(u, kBeforeLowerLeftVowel);
      for (char16_t u : f.lowBottomVowel) t[u] |= kKeepInPs7;
      for (int i = 0; i < f.escapeCount; ++i) t[f.escape[i]] |= kKeepInPs7;
      t[kYoYing] |= kIsYoyingOrThothan;
      t[kThoThan] |= kIsYoyingOrThothan;
    }
    return made;
  }();
  return all[family];
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Mark rules as a table

// One entry per (slot, neighbours). Low half: the first output unit XOR the slot's own unit, so that one
// XOR gives the output without a branch (row 0, every unit without a slot, stays 0 and passes as it is;
// marks and letters alternate without pattern, so a branch there would mostly be mispredicted). High
// half: a second output unit (SARA AM split) or 0.
struct MarkRules {
  std::uint32_t entry[kSlots * kContexts];
};

constexpr int kMarkOptionSets = 16;  // isFixFloat, isFixTail, isFixAum, isFixLowTail

void buildMarkRules(MarkRules& r, const Family& g, int optionSet) {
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
      r.entry[slot * kContexts + ctx] =
          static_cast<std::uint32_t>(first ^ self) | static_cast<std::uint32_t>(second) << 16;
    }
  }
}

// Built on first use of a family and option set: 2 KB each.
const MarkRules& markRules(int family, int optionSet) {
  static std::once_flag once[3 * kMarkOptionSets];
  static std::unique_ptr<MarkRules> made[3 * kMarkOptionSets];
  const int key = family * kMarkOptionSets + optionSet;
  std::call_once(once[key], [&] {
    made[key] = std::make_unique<MarkRules>();
    buildMarkRules(*made[key], *familyGlyphs(family), optionSet);
  });
  return *made[key];
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Resolved options

enum class Output { kMultibyte, kMultibyteCs, kAsciiPs7 };

struct Options {
  int family = 0;
  bool fixFloat = true;
  bool fixTail = true;
  bool fixAum = true;
  bool fixLowTail = true;
  bool fixYoying = false;
  bool fixYoyingTail = true;
  bool fixLineFeed = false;
  Output output = Output::kMultibyte;

  int markOptionSet() const { return fixFloat | fixTail << 1 | fixAum << 2 | fixLowTail << 3; }
};

int familyIndex(std::string_view name) {
  if (name == ThaiUtil::INPUT_PSL_SP_FAMILY) return 0;
  if (name == ThaiUtil::INPUT_PSL_AD_FAMILY) return 1;
  if (name == ThaiUtil::INPUT_DS_FAMILY) return 2;
  return -1;
}

int outputIndex(std::string_view name) {
  if (name == ThaiUtil::OUTPUT_MULTIBYTE) return 0;
  if (name == ThaiUtil::OUTPUT_MULTIBYTE_CS) return 1;
  if (name == ThaiUtil::OUTPUT_ASCII_PS7) return 2;
  return -1;
}

Options resolve(const ThaiStyle& s) {
  Options o;
  if (s.fontFamily) o.family = std::max(familyIndex(*s.fontFamily), 0);
  if (s.isFixFloat) o.fixFloat = *s.isFixFloat;
  if (s.isFixTail) o.fixTail = *s.isFixTail;
  if (s.isFixAum) o.fixAum = *s.isFixAum;
  if (s.isFixLowTail) o.fixLowTail = *s.isFixLowTail;
  if (s.isFixYoying) o.fixYoying = *s.isFixYoying;
  if (s.isFixYoyingTail) o.fixYoyingTail = *s.isFixYoyingTail;
  if (s.isFixLineFeed) o.fixLineFeed = *s.isFixLineFeed;
  if (s.outputType) {
    const int k = outputIndex(*s.outputType);
    o.output = k < 0 ? Output::kMultibyte : static_cast<Output>(k);
  }
  return o;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] The single pass

// TIS-620 byte values that arrived as code units U+0080..U+0DFF become Unicode Thai.
inline char16_t codePage(char16_t u) {
  return static_cast<unsigned>(u - 0x80u) < 0xD80u ? static_cast<char16_t>(u + 0x0D60) : u;
}

// The output-form and line-feed steps, on one unit.
template <Output kOut, bool kFixLineFeed>
inline char16_t finish(char16_t u, const std::uint16_t* code) {
  if constexpr (kOut == Output::kMultibyteCs) {
    if (u != 0x0A && u != 0x0D) {
      if (u > 0x0E00 && u < 0xF000) u = static_cast<char16_t>(u - 0x0D60);
      if (u >= 0x7E && u <= 0xFF) u = static_cast<char16_t>(0xF000 + u);
    }
  } else if constexpr (kOut == Output::kAsciiPs7) {
    if (u > 0x0E00 && !(code[u] & kKeepInPs7)) u = static_cast<char16_t>(u - 0x0D60);
  }
  if constexpr (kFixLineFeed) {
    if (u == 0x0D) u = 0x0A;
  }
  return u;
}

// The YO YING step on the code-paged unit c; nextRaw is the input unit after it, if any. Inlined: a
// call inside the main loop would push its state out of registers.
[[gnu::always_inline]] inline char16_t yoyingStep(char16_t c, const char16_t* nextRaw, const Options& o,
                                                  const Family& g, const std::uint16_t* code) {
  const bool beforeLower = nextRaw && (code[codePage(*nextRaw)] & kIsBottom);
  if (c == kYoYing) {
    if (o.fixYoying) c = kYoYingPs7;
    if (o.fixYoyingTail && beforeLower) c = g.yoyingNoTail;
  } else if (o.fixYoyingTail && beforeLower) {
    c = g.thothanNoTail;
  }
  return c;
}

// Where the single pass stands: the next input unit to read and the next output place, the room left
// beyond one output unit per unread input unit, and the mark step's input at p (c) with the codes at
// p-2, p-1 and p (0 outside the text).
struct Cursor {
  const char16_t* p;
  char16_t* d;
  std::size_t spare;
  char16_t c;
  std::uint16_t k2, k1, kc;
};

struct PassTables {
  const std::uint16_t* code;
  const std::uint32_t* rules;
  const Family* glyphs;
};

// The main loop, one instantiation per output form, line-feed option and YO YING step on or off, so it
// tests no options. It makes no calls, which keeps its state in registers; it returns false when a
// split SARA AM needs more room than is left, with the cursor on that unit.
template <Output kOut, bool kFixLineFeed, bool kYoyingStep>
[[gnu::noinline]] bool pass(Cursor& cur, const char16_t* const end, const PassTables& t, const Options& o) {
  const std::uint16_t* const code = t.code;
  const std::uint32_t* const rules = t.rules;
  const char16_t* p = cur.p;
  char16_t* d = cur.d;
  std::size_t spare = cur.spare;
  char16_t c = cur.c;
  std::uint16_t k2 = cur.k2, k1 = cur.k1, kc = cur.kc;
  bool done = true;
  for (; p < end; ++p) {
    char16_t next = 0;
    std::uint16_t kn = 0;
    if (p + 1 < end) [[likely]] {
      next = codePage(p[1]);
      kn = code[next];
      if (kYoyingStep && (kn & kIsYoyingOrThothan)) [[unlikely]] {
        kn = code[next = yoyingStep(next, p + 2 < end ? p + 2 : nullptr, o, *t.glyphs, code)];
      }
    }

    const unsigned index =
        (kc & kSlotMask) | (k1 & kBeforeMask) | (k2 & kTwoBeforeLongTail) | (kn & kAfterAum);
    const std::uint32_t e = rules[index];
    const auto first = static_cast<char16_t>(c ^ (e & 0xFFFFu));
    const auto second = static_cast<char16_t>(e >> 16);
    if (second) [[unlikely]] {
      if (spare == 0) {
        done = false;
        break;
      }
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
  cur = Cursor{p, d, spare, c, k2, k1, kc};
  return done;
}

template <Output kOut, bool kFixLineFeed, bool kYoyingStep>
std::u16string run(std::u16string_view in, const Options& o) {
  std::u16string out;
  if (in.empty()) return out;
  const PassTables t{familyCodes(o.family).code.data(), markRules(o.family, o.markOptionSet()).entry,
                     familyGlyphs(o.family)};
  const char16_t* const end = in.data() + in.size();

  // Room for the text as it is; a split SARA AM may need more, and the buffer grows between passes.
  out.resize(in.size());
  Cursor cur{in.data(), out.data(), 0, codePage(in[0]), 0, 0, 0};
  cur.kc = t.code[cur.c];
  if (kYoyingStep && (cur.kc & kIsYoyingOrThothan)) {
    cur.kc = t.code[cur.c = yoyingStep(cur.c, in.size() > 1 ? in.data() + 1 : nullptr, o, *t.glyphs, t.code)];
  }
  while (!pass<kOut, kFixLineFeed, kYoyingStep>(cur, end, t, o)) {
    const auto written = static_cast<std::size_t>(cur.d - out.data());
    const std::size_t more = static_cast<std::size_t>(end - cur.p) / 8 + 16;
    out.resize(out.size() + more);
    cur.d = out.data() + written;
    cur.spare += more;
  }
  out.resize(static_cast<std::size_t>(cur.d - out.data()));
  return out;
}

template <Output kOut, bool kFixLineFeed>
std::u16string runYoying(std::u16string_view in, const Options& o) {
  return (o.fixYoying || o.fixYoyingTail) ? run<kOut, kFixLineFeed, true>(in, o)
                                          : run<kOut, kFixLineFeed, false>(in, o);
}

template <Output kOut>
std::u16string runOutput(std::u16string_view in, const Options& o) {
  return o.fixLineFeed ? runYoying<kOut, true>(in, o) : runYoying<kOut, false>(in, o);
}

}  // namespace

std::u16string ThaiUtil::fix(std::u16string_view text, const ThaiStyle& style) {
  const Options o = resolve(style);
  switch (o.output) {
    case Output::kMultibyteCs:
      return runOutput<Output::kMultibyteCs>(text, o);
    case Output::kAsciiPs7:
      return runOutput<Output::kAsciiPs7>(text, o);
    case Output::kMultibyte:
      break;
  }
  return runOutput<Output::kMultibyte>(text, o);
}

std::string ThaiUtil::fix(std::string_view utf8, const ThaiStyle& style) {
  return core::utf16ToUtf8(fix(std::u16string_view(core::utf8ToUtf16Lossy(utf8)), style));
}

bool ThaiUtil::isKnownFamily(std::string_view name) {
  return familyIndex(name) >= 0;
}

bool ThaiUtil::isKnownOutputType(std::string_view name) {
  return outputIndex(name) >= 0;
}

#pragma once
// The display fonts' Thai presentation forms, both ways. The display draws one glyph per code unit and
// never positions Thai marks itself, so Thai texts are rewritten into positioned glyphs (mostly private-use
// U+F700..U+F71A) before display: `Shaper` does that. `plain` maps the "psl_sp" forms back to their base
// characters, with an index map to the shaped text, for comparison and word breaking. Both read the same
// glyph tables.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace thai {

// Glyph tables: "psl_sp" (the app's fonts), "psl_ad", "ds".
enum class Family : std::uint8_t { kPslSp, kPslAd, kDs };
// Output code form: "multibyte" (Unicode, the app's), "multibyte_cs", "ascii_ps7".
enum class OutputForm : std::uint8_t { kMultibyte, kMultibyteCs, kAsciiPs7 };

inline constexpr std::string_view kFamilyNames[] = {"psl_sp", "psl_ad", "ds"};
inline constexpr std::string_view kOutputFormNames[] = {"multibyte", "multibyte_cs", "ascii_ps7"};

// nullopt for a name that is none of the above (names are case-sensitive).
std::optional<Family> familyNamed(std::string_view name);
std::optional<OutputForm> outputFormNamed(std::string_view name);

struct ShapeOptions {
  Family family = Family::kPslSp;
  bool fixFloat = true;       // place tone marks by context
  bool fixTail = true;        // shift marks left over PO PLA, FO FA, FO FAN
  bool fixAum = true;         // split SARA AM after a long-tail consonant
  bool fixLowTail = true;     // move lower vowels down under low-tail consonants
  bool fixYoying = false;     // write every YO YING as U+F0AD
  bool fixYoyingTail = true;  // YO YING, THO THAN lose their tail before a lower vowel
  bool fixLineFeed = false;   // carriage return becomes line feed
  OutputForm output = OutputForm::kMultibyte;

  bool operator==(const ShapeOptions&) const = default;
};

namespace detail {
struct PassSetup;
using PassFn = char16_t* (*)(const char16_t*, const char16_t*, char16_t*, std::size_t, const PassSetup&);
// What one set of options selects: the family's class codes, the mark rules of the option set, and
// which instantiation of the single pass runs.
struct PassSetup {
  const std::uint16_t* code;
  const std::uint32_t* rules;
  char16_t yoyingNoTail;
  char16_t thothanNoTail;
  bool fixYoying;
  bool fixYoyingTail;
  PassFn pass;
};
}  // namespace detail

// Shapes texts with one set of options, resolved when it is made; the tables are constants, so making
// one costs nothing worth keeping it for, and one may be used from any thread. The text is read as
// 16-bit code units; texts already in presentation form pass unchanged.
class Shaper {
 public:
  Shaper();
  explicit Shaper(const ShapeOptions& options);

  // The default options, made once at compile time.
  static const Shaper& standard();

  const ShapeOptions& options() const { return options_; }

  // A text grows by one unit per split SARA AM at most; this much room always suffices.
  static constexpr std::size_t maxShapedLength(std::size_t units) { return 2 * units; }

  std::u16string shape(std::u16string_view text) const;
  // Into `out` (replaced; its storage is reused, so a caller that shapes many short texts allocates
  // only when a text is longer than any before). `text` may be out's own text.
  void shape(std::u16string_view text, std::u16string& out) const;
  // Into a buffer the caller owns, which must not overlap `text`: returns the shaped length, or nullopt
  // (out's contents unspecified) when out is too short; maxShapedLength(text.size()) units always
  // suffice.
  std::optional<std::size_t> shapeInto(std::u16string_view text, std::span<char16_t> out) const;
  // UTF-8 in and out; invalid input sequences become U+FFFD first (as core::utf8ToUtf16Lossy).
  std::string shapeUtf8(std::string_view utf8) const;

 private:
  constexpr Shaper(const ShapeOptions& options, const detail::PassSetup& setup)
      : options_(options), setup_(setup) {}

  ShapeOptions options_;
  detail::PassSetup setup_;
};

// The base character of one "psl_sp" presentation form (U+F700..U+F71A, and U+F0AD for YO YING); any
// other unit is its own base. U+F711 stands for NIKHAHIT here; before U+0E32 it is half of SARA AM,
// which only `plain` sees.
char16_t baseOf(char16_t unit);
// The text with every presentation form mapped back to its base (U+F711 U+0E32 -> U+0E33).
std::u16string plain(std::u16string_view shaped);
// As above; sourceIndex[i] is the index in `shaped` of plain unit i, and sourceIndex[plain.size()] is
// shaped.size().
std::u16string plain(std::u16string_view shaped, std::vector<std::size_t>& sourceIndex);

// True for units drawn on the previous base: Thai vowel and tone marks and their presentation forms.
bool isMark(char16_t unit);
// Thai letters, marks and digits (U+0E00..U+0E7F) and their presentation forms.
bool isThai(char16_t unit);

}  // namespace thai

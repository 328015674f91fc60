#pragma once
// Thai display shaping. The display draws one glyph per code unit and never positions Thai marks itself,
// so texts from the service are rewritten into the fonts' positioned private-use glyphs before display.
// Texts the app ships are stored already in that form; shaping them again leaves them as they are.
// The forms and the shaping itself belong to text/ThaiForms.h (shared with the engine); this is the
// app's entry point to them.

#include <optional>
#include <string>
#include <string_view>

// Style for one call of ThaiUtil::fix. Every option left empty takes its default, so nothing carries
// over from one call to the next.
struct ThaiStyle {
  std::optional<std::string> fontFamily{};  // "psl_sp" (default), "psl_ad" or "ds"
  std::optional<bool> isFixFloat{};         // place tone marks by context (default on)
  std::optional<bool> isFixTail{};          // shift marks left over PO PLA, FO FA, FO FAN (default on)
  std::optional<bool> isFixAum{};           // split SARA AM after a long-tail consonant (default on)
  std::optional<bool> isFixLowTail{};       // move lower vowels down under low-tail consonants (default on)
  std::optional<bool> isFixYoying{};        // write every YO YING as U+F0AD (default off)
  std::optional<bool> isFixYoyingTail{};    // YO YING, THO THAN lose their tail before a lower vowel (on)
  std::optional<bool> isFixLineFeed{};      // carriage return becomes line feed (default off)
  std::optional<std::string> outputType{};  // "multibyte" (default), "multibyte_cs" or "ascii_ps7"
};

class ThaiUtil {
 public:
  static constexpr char INPUT_PSL_SP_FAMILY[] = "psl_sp";
  static constexpr char INPUT_PSL_AD_FAMILY[] = "psl_ad";
  static constexpr char INPUT_DS_FAMILY[] = "ds";
  static constexpr char OUTPUT_MULTIBYTE[] = "multibyte";
  static constexpr char OUTPUT_MULTIBYTE_CS[] = "multibyte_cs";
  static constexpr char OUTPUT_ASCII_PS7[] = "ascii_ps7";

  ThaiUtil() = delete;

  // Shapes text, code unit by code unit. A family or output type that is none of the named ones falls
  // back to the default ("psl_sp", "multibyte"); isKnownFamily / isKnownOutputType let callers check.
  static std::u16string fix(std::u16string_view text, const ThaiStyle& style = {});
  // Into a buffer the caller keeps from call to call (replaced, its storage reused); for screens that
  // shape many short texts. `text` may be out's own text.
  static void fix(std::u16string_view text, std::u16string& out, const ThaiStyle& style = {});
  // UTF-8 in and out; invalid input sequences become U+FFFD first.
  static std::string fix(std::string_view utf8, const ThaiStyle& style = {});

  static bool isKnownFamily(std::string_view name);
  static bool isKnownOutputType(std::string_view name);
};

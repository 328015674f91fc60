#pragma once
// Thai text helpers for layout and for reading the screen back. Display texts are stored in the fonts'
// presentation form: marks replaced by private-use glyphs U+F700..U+F71A, and SARA AM after a tall
// consonant written as U+F711 U+0E32. plainThai undoes that, so texts can be compared, word-broken and
// dumped as ordinary Thai. The forms themselves belong to text/ThaiForms.h; these are the engine's
// names for its inverse.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/ThaiForms.h"

namespace engine {

// The text with every presentation form mapped back to its base character (U+F711 U+0E32 -> U+0E33).
inline std::u16string plainThai(std::u16string_view shaped) {
  return thai::plain(shaped);
}
// As above; sourceIndex[i] is the index in `shaped` of plain unit i, and sourceIndex[plain.size()] is
// shaped.size().
inline std::u16string plainThai(std::u16string_view shaped, std::vector<std::size_t>& sourceIndex) {
  return thai::plain(shaped, sourceIndex);
}

// True for units drawn on the previous base: Thai vowel and tone marks and their presentation forms.
inline bool isThaiMark(char16_t unit) {
  return thai::isMark(unit);
}
inline bool isThaiCharacter(char16_t unit) {
  return thai::isThai(unit);
}

// Positions (0 < p < text.size(), ascending) where a line may start, for a text in presentation form:
// libthai's word boundaries (found on the plain text and mapped back), after runs of spaces, and between
// Thai and other scripts. Never between a base and its marks.
std::vector<std::size_t> lineBreakOpportunities(std::u16string_view shaped);
// libthai's word boundaries alone, on plain Thai (positions in `plain`).
std::vector<std::size_t> thaiWordBreaks(std::u16string_view plain);

}  // namespace engine

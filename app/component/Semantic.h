#pragma once
// Screen-reader labels for controls that show a picture only, or sit invisibly over a label of their
// own: what the reader says is plain Thai, never the fonts' presentation forms.

#include "core/Utf.h"
#include "engine/DisplayObject.h"
#include "engine/TextField.h"
#include "engine/Thai.h"

#include <string>
#include <string_view>

// The plain Thai of an app text held in presentation forms.
inline std::string plainLabel(std::string_view shaped) {
  return core::utf16ToUtf8(engine::plainThai(core::utf8ToUtf16Lossy(shaped)));
}

// `target` is read with the text `shown` draws over it, and `shown` is not read a second time.
inline void labelWith(engine::DisplayObject& target, engine::TextField& shown) {
  target.setSemanticLabel(plainLabel(shown.text()));
  shown.setSemanticRole(engine::SemanticRole::Hidden);
}

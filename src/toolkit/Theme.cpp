/*
 * Keeps styles by control kind and style name and runs the matching one on a control, with a
 * single global pointer marking the current theme.
 */
#include "toolkit/Theme.h"

namespace toolkit {
namespace {
Theme* gCurrent = nullptr;
}  // namespace

Theme::~Theme() {
  // Clears the global pointer only if it still refers to this theme, so current() never returns a
  // destroyed one.
  if (gCurrent == this) gCurrent = nullptr;
}

void Theme::setStyle(const std::string& kind, const std::string& styleName, Style style) {
  styles_[{kind, styleName}] = std::move(style);
}

bool Theme::hasStyle(const std::string& kind, const std::string& styleName) const {
  return styles_.count({kind, styleName}) != 0;
}

bool Theme::applyStyle(Control& control) const {
  const std::string kind = control.styleKind();
  auto it = styles_.end();
  if (!control.styleName().empty()) it = styles_.find({kind, control.styleName()});
  if (it == styles_.end()) it = styles_.find({kind, std::string()});
  // A named entry holding an empty style returns false here without trying the default.
  if (it == styles_.end() || !it->second) return false;
  // A copy: the style may register styles itself.
  Style style = it->second;
  style(control);
  return true;
}

Theme* Theme::current() {
  return gCurrent;
}
void Theme::setCurrent(Theme* theme) {
  gCurrent = theme;
}

}  // namespace toolkit

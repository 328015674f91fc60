#pragma once
// The style registry: one function per (control kind, style name). A control takes its style once, when
// it first joins a stage: the function registered for its style name when there is one, else its kind's
// default (the empty name). Styles set skins, text formats, paddings and minimum sizes; they leave the
// size, the label and the alpha to whoever created the control.
//
// One theme is current for the whole process; the application installs it once (the current theme is
// not owned here).

#include "toolkit/Control.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace toolkit {

class Theme {
 public:
  using Style = std::function<void(Control&)>;

  Theme() = default;
  // Stops being current when it was.
  virtual ~Theme();
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;

  // styleName "" registers the kind's default. A later registration replaces an earlier one.
  void setStyle(const std::string& kind, const std::string& styleName, Style style);
  // Typed shorthand: T::kStyleKind is the kind; the function gets the control as T.
  template <typename T>
  void setStyleFor(const std::string& styleName, std::function<void(T&)> style) {
    setStyle(T::kStyleKind, styleName, [style = std::move(style)](Control& c) {
      if (auto* t = dynamic_cast<T*>(&c)) style(*t);
    });
  }
  bool hasStyle(const std::string& kind, const std::string& styleName = {}) const;
  // Applies the matching style; false when the theme has none for the control.
  bool applyStyle(Control& control) const;

  static Theme* current();
  static void setCurrent(Theme* theme);

 private:
  std::map<std::pair<std::string, std::string>, Style> styles_;
};

}  // namespace toolkit

/*
 * Shapes Thai texts by handing them to the shared shaper under a style given for each call. The
 * fix overloads all go through withShaper, which passes their callback either the standard shaper
 * or one built from the resolved style.
 */
#include "util/ThaiUtil.h"

#include "text/ThaiForms.h"

namespace {

// Tests whether options are set, not their values: a style that spells out a default still gets
// its own shaper. An option added to ThaiStyle must be added here and in resolve, or it has no
// effect when set alone.
bool isEmpty(const ThaiStyle& s) {
  return !s.fontFamily && !s.isFixFloat && !s.isFixTail && !s.isFixAum && !s.isFixLowTail && !s.isFixYoying &&
         !s.isFixYoyingTail && !s.isFixLineFeed && !s.outputType;
}

// Every option the style leaves empty takes its default; an unknown name falls back to the default too.
thai::ShapeOptions resolve(const ThaiStyle& s) {
  thai::ShapeOptions o;
  if (s.fontFamily) o.family = thai::familyNamed(*s.fontFamily).value_or(o.family);
  if (s.isFixFloat) o.fixFloat = *s.isFixFloat;
  if (s.isFixTail) o.fixTail = *s.isFixTail;
  if (s.isFixAum) o.fixAum = *s.isFixAum;
  if (s.isFixLowTail) o.fixLowTail = *s.isFixLowTail;
  if (s.isFixYoying) o.fixYoying = *s.isFixYoying;
  if (s.isFixYoyingTail) o.fixYoyingTail = *s.isFixYoyingTail;
  if (s.isFixLineFeed) o.fixLineFeed = *s.isFixLineFeed;
  if (s.outputType) o.output = thai::outputFormNamed(*s.outputType).value_or(o.output);
  return o;
}

// The app's calls use the default style: those take the shaper made at compile time.
template <typename F>
decltype(auto) withShaper(const ThaiStyle& style, F&& f) {
  if (isEmpty(style)) return f(thai::Shaper::standard());
  // This shaper is a temporary that ends with the statement, so a callback must not return a
  // reference into it.
  return f(thai::Shaper(resolve(style)));
}

}  // namespace

std::u16string ThaiUtil::fix(std::u16string_view text, const ThaiStyle& style) {
  return withShaper(style, [&](const thai::Shaper& s) { return s.shape(text); });
}

void ThaiUtil::fix(std::u16string_view text, std::u16string& out, const ThaiStyle& style) {
  withShaper(style, [&](const thai::Shaper& s) { s.shape(text, out); });
}

std::string ThaiUtil::fix(std::string_view utf8, const ThaiStyle& style) {
  return withShaper(style, [&](const thai::Shaper& s) { return s.shapeUtf8(utf8); });
}

bool ThaiUtil::isKnownFamily(std::string_view name) {
  return thai::familyNamed(name).has_value();
}

bool ThaiUtil::isKnownOutputType(std::string_view name) {
  return thai::outputFormNamed(name).has_value();
}

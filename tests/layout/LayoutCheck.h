#pragma once
// The layout check: reads a dump of the display tree (the script's "dump", engine/Script.h) and reports
// where texts collide. Each finding is one line naming the place, the texts (or the button) and their
// rectangles on the stage.
//
//   - no two texts overlap, measured on the glyphs they draw (Thai marks above and below the line
//     included), line by line, unless an opaque panel drawn between them hides the lower one;
//   - a text neither crosses the edge of a button nor passes under one;
//   - every text lies inside its own box, inside the stage, and across inside the clip of the scroll
//     area or field that holds it (a scroll area may cut it at the top and bottom only);
//   - a text or a button that stays in place over a scroll area with texts has an opaque panel between
//     them, or the scroll area stops short of it: scrolled text never passes under or over it;
//   - no text is drawn smaller than the floor: kMinPoints on the stage, and, with the dump's viewport,
//     kMinPixels in the window; nor squeezed (scaled more one way than the other).

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace layoutcheck {

// The floor of text sizes: 30 stage points, the size below which the app's Thai (marks and all) stops
// reading comfortably on a 720-point-wide phone; every text the app designs is 35 or larger, so only
// shrinking reaches it. In a window, 16 pixels: 30 points at the 900 x 700 window's scale (0.547).
inline constexpr float kMinPoints = 30;
inline constexpr float kMinPixels = 16;

struct Options {
  float minPoints = kMinPoints;
  float minPixels = kMinPixels;
  // How far glyphs may stand outside their own box (side bearings of the first and last letter).
  float boxTolerance = 3;
  // Texts keep this far from each other and from buttons: glyphs that touch collide too.
  float minGap = 1;
  // A quad at least this opaque hides what lies below it.
  float opaqueAlpha = 0.85f;
  // A scroll area may cut its texts at its top and bottom edges (they scroll into view). Off where a
  // step's content is meant to fit without scrolling: then nothing may lie below the fold.
  bool scrollAreasMayCut = true;
};

struct Finding {
  // The fault without its place and rectangles (the same fault seen in another state or scrolled
  // elsewhere has the same key).
  std::string key;
  // `where`, the fault, and the rectangles on the stage.
  std::string message;
};

// Every finding for one dump; `where` names the screen and its state in each message.
std::vector<Finding> check(const nlohmann::json& dump, const std::string& where, const Options& options = {});

}  // namespace layoutcheck

/*
 * Flattens the dumped display tree into a vector of nodes in drawing order, then tests the
 * rectangles of texts, buttons, panels and scroll areas against each other. A node's order is its
 * index in that vector, so comparing two orders tells which is drawn on top, and order to end
 * spans a whole subtree. The constructor does the walk and sorts indices into lists; run() only
 * reads them and gathers findings through report(), which drops repeated keys. Nodes point back
 * into the JSON, so the dump must outlive the Checker.
 */
#include "LayoutCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

namespace layoutcheck {

namespace {

using nlohmann::json;

constexpr float kStageWidth = 720;
constexpr float kStageHeight = 1280;

// A rectangle whose right and bottom are derived. The default value has no area and serves as
// "nothing" throughout.
struct Box {
  float x = 0, y = 0, w = 0, h = 0;
  float right() const { return x + w; }
  float bottom() const { return y + h; }
  bool empty() const { return w <= 0 || h <= 0; }
  // Strict comparisons make boxes that merely share an edge yield the empty box: 0..10 and 10..15
  // give l = 10 and r = 10.
  Box intersect(const Box& o) const {
    const float l = std::max(x, o.x), t = std::max(y, o.y);
    const float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return r > l && b > t ? Box{l, t, r - l, b - t} : Box{};
  }
  // Empty boxes are skipped, or a default box at 0, 0 would stretch the result to the stage's
  // origin.
  Box unite(const Box& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    const float l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
  }
  // The tolerance widens this box on every side: with 3, a box from 20 to 120 accepts ink from 17
  // to 123.
  bool contains(const Box& o, float tol) const {
    return o.x >= x - tol && o.y >= y - tol && o.right() <= right() + tol && o.bottom() <= bottom() + tol;
  }
  bool containsAcross(const Box& o, float tol) const { return o.x >= x - tol && o.right() <= right() + tol; }
};

// A missing or malformed rectangle becomes the empty box; an element that is not a number makes
// get throw.
Box boxOf(const json& a) {
  if (!a.is_array() || a.size() != 4) return {};
  return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>(), a[3].get<float>()};
}

std::string str(const Box& b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%.1f, %.1f, %.1f x %.1f]", b.x, b.y, b.w, b.h);
  return buf;
}

// At most n code points of a UTF-8 text, line breaks shown as spaces.
std::string snippet(const std::string& s, std::size_t n = 32) {
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the sequence, so a cut never splits a character: a Thai
    // letter starts with 0xE0 and takes 3 bytes. This holds while i stands on a lead byte.
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Tested before appending, so a text of exactly n code points gets no ellipsis.
    if (count == n) return "\"" + out + "…\"";
    out += s[i] == '\n' ? std::string(" ") : s.substr(i, len);
    i += len;
    ++count;
  }
  return "\"" + out + "\"";
}

bool blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// One drawn object of the dump, in drawing order (a pre-order walk: back to front).
struct Node {
  // Equals the node's index in nodes_; the checks use the two interchangeably.
  int order = 0;
  int end = 0;  // the order of its last descendant
  std::string kind, cls, name, text;
  Box bounds;
  std::optional<Box> clip;  // what its ancestors let show, on the stage
  // The node's own clip, which applies to its children and not to the node itself.
  std::optional<Box> ownClip;
  float alpha = 1;  // with its ancestors'
  // False as soon as the node or an ancestor names a blend; such a quad does not count as a
  // backing.
  bool normalBlend = true;
  int clipOwner = -1;   // the nearest ancestor that clips
  int scrollArea = -1;  // the nearest ancestor scroll area
  int control = -1;     // the nearest ancestor button
  // Points into the caller's dump, for the fields read later (lines, ink, size, scale).
  const json* source = nullptr;
};

// Matched by exact class name; the node must also carry a clip to be treated as a scroll area.
bool isScrollArea(const std::string& cls) {
  return cls == "ScrollContainer" || cls == "ScrollText";
}
bool isControl(const std::string& cls) {
  return cls == "TapButton" || cls == "Button" || cls == "Radio";
}

class Checker {
 public:
  Checker(const json& dump, std::string where, const Options& options)
      : where_(std::move(where)), options_(options) {
    // Without a viewport the scale stays 0, which turns the pixel check off.
    if (dump.contains("viewport")) viewportScale_ = dump["viewport"].value("scale", 0.0f);
    if (dump.contains("viewport"))
      window_ = std::to_string(dump["viewport"].value("width", 0)) + " x " +
                std::to_string(dump["viewport"].value("height", 0)) + " px viewport";
    if (dump.contains("tree")) walk(dump["tree"], {}, 1, true, -1, -1, -1);
    // Runs in drawing order, so each list is ascending. checkPair relies on this to get the lower
    // text first, and checkFixedOver to find the lowest scrolled text.
    for (const Node& n : nodes_) {
      if (n.kind == "text" && !blank(n.text)) texts_.push_back(n.order);
      if (isControl(n.cls) && n.alpha > 0.01f) controls_.push_back(n.order);
      // Alpha includes the ancestors': a quad of 0.9 in a container of 0.9 comes to 0.81 and
      // misses the default 0.85.
      if (n.kind == "quad" && n.normalBlend && n.alpha >= options_.opaqueAlpha) backings_.push_back(n.order);
      if (isScrollArea(n.cls) && n.ownClip) scrollAreas_.push_back(n.order);
    }
  }

  std::vector<Finding> run() {
    for (int t : texts_) checkText(nodes_[t]);
    for (std::size_t i = 0; i < texts_.size(); ++i)
      for (std::size_t k = i + 1; k < texts_.size(); ++k) checkPair(nodes_[texts_[i]], nodes_[texts_[k]]);
    for (int t : texts_)
      for (int c : controls_) checkTextAndControl(nodes_[t], nodes_[c]);
    for (int s : scrollAreas_) checkFixedOver(nodes_[s]);
    return findings_;
  }

 private:
  // Pre-order recursion; the parameters carry down what the ancestors impose, with -1 for no such
  // ancestor.
  void walk(const json& j, std::optional<Box> clip, float alpha, bool normal, int clipOwner, int scroll,
            int control) {
    Node n;
    n.order = static_cast<int>(nodes_.size());
    n.kind = j.value("kind", "");
    n.cls = j.value("class", "");
    n.name = j.value("name", "");
    n.text = j.value("text", "");
    n.bounds = boxOf(j.value("bounds", json::array()));
    n.clip = clip;
    n.alpha = alpha * j.value("alpha", 1.0f);
    const std::string blend = j.value("blend", "");
    n.normalBlend = blend.empty() ? normal : false;
    n.clipOwner = clipOwner;
    n.scrollArea = scroll;
    n.control = control;
    n.source = &j;
    if (j.contains("clip")) n.ownClip = boxOf(j["clip"]);
    // Pushed before the children so that index and order agree. The recursion may reallocate
    // nodes_, so the node is reached by index afterwards, not by reference.
    nodes_.push_back(n);
    const int self = n.order;
    // Children of a practically invisible node are not recorded at all, so no check sees them.
    if (j.contains("children") && n.alpha > 0.01f) {
      std::optional<Box> inner = clip;
      // Nested clips narrow each other. Disjoint ones leave an empty box that is still set, so the
      // children count as fully cut and not as unclipped.
      if (n.ownClip) inner = inner ? inner->intersect(*n.ownClip) : *n.ownClip;
      const int childClipOwner = n.ownClip ? self : clipOwner;
      const int childScroll = n.ownClip && isScrollArea(n.cls) ? self : scroll;
      const int childControl = isControl(n.cls) ? self : control;
      for (const json& child : j["children"])
        walk(child, inner, n.alpha, n.normalBlend, childClipOwner, childScroll, childControl);
    }
    // A leaf ends at its own order; node 3 with leaf children 4 and 5 ends at 5.
    nodes_[self].end = static_cast<int>(nodes_.size()) - 1;
  }

  bool shown(const Node& n) const { return n.alpha > 0.01f; }
  static bool inside(const Node& ancestor, const Node& n) {
    return n.order > ancestor.order && n.order <= ancestor.end;
  }
  Box visible(const Node& n, Box b) const { return n.clip ? b.intersect(*n.clip) : b; }
  Box visibleBounds(const Node& n) const { return visible(n, n.bounds); }

  // The ink of each line after the ancestors' clips. Lines cut away entirely are dropped, so an
  // empty result means nothing of the text can be seen.
  std::vector<Box> inkLines(const Node& n) const {
    std::vector<Box> out;
    for (const json& l : n.source->value("lines", json::array())) {
      const Box b = visible(n, boxOf(l));
      if (!b.empty()) out.push_back(b);
    }
    return out;
  }
  Box ink(const Node& n) const { return boxOf(n.source->value("ink", json::array())); }

  // An opaque panel drawn after `below` (and all it holds) and before `above` hides `region` of what lies
  // under it.
  bool hidden(int below, int above, const Box& region) const {
    // Starting after the whole subtree keeps a button's own background quad from counting as a
    // panel that hides the button.
    below = nodes_[below].end;
    for (int q : backings_)
      if (q > below && q < above && visibleBounds(nodes_[q]).contains(region, 0.5f)) return true;
    return false;
  }

  // Closer than the gap: region is where they overlap (or the strip where they touch).
  bool overlaps(const Box& a, const Box& b, Box& region, bool keepGap = true) const {
    const float g = keepGap ? options_.minGap : 0;
    // Growing a by the gap catches near misses: with a gap of 1, a ending at 10 and b starting at
    // 10.5 give a strip 0.5 wide, while b at 11 is clear.
    region = Box{a.x - g, a.y - g, a.w + 2 * g, a.h + 2 * g}.intersect(b);
    const Box inner = a.intersect(b);
    // A real overlap replaces the grown region, so the gap does not enlarge what a panel has to
    // cover.
    if (!inner.empty()) region = inner;
    return !region.empty();
  }

  // The first message for a key wins; later ones with the same key are dropped even if their
  // rectangles differ.
  void report(const std::string& key, const std::string& message) {
    if (seen_.insert(key).second) findings_.push_back({key, where_ + ": " + message});
  }

  void checkText(const Node& t) {
    if (!shown(t)) return;
    const Box drawn = ink(t);
    const std::vector<Box> lines = inkLines(t);
    if (lines.empty()) return;  // scrolled out of view
    const Box seen = visible(t, drawn);
    const float tol = options_.boxTolerance;

    const float size = t.source->value("size", 0.0f);
    const json scale = t.source->value("scale", json::array({1, 1}));
    const float sx = scale[0].get<float>(), sy = scale[1].get<float>();
    // The vertical scale sets the height: size 40 at 0.5 is 20 points. The 0.01 below absorbs
    // float rounding.
    const float points = size * sy;
    char buf[160];
    if (points < options_.minPoints - 0.01f) {
      std::snprintf(buf, sizeof buf, " is drawn at %.1f points (designed %.0f), below the floor of %.0f",
                    points, t.source->value("formatSize", 0.0f), options_.minPoints);
      report("small " + snippet(t.text), snippet(t.text) + " " + str(seen) + buf);
    }
    if (viewportScale_ > 0 && points * viewportScale_ < options_.minPixels - 0.01f) {
      std::snprintf(buf, sizeof buf, " is %.1f px tall in the %s (scale %.3f), below the floor of %.0f px",
                    points * viewportScale_, window_.c_str(), viewportScale_, options_.minPixels);
      report("pixels " + snippet(t.text), snippet(t.text) + " " + str(seen) + buf);
    }
    // Relative to the larger scale: 1 and 0.99 pass, 1 and 0.97 do not.
    if (std::fabs(sx - sy) > 0.02f * std::max(sx, sy)) {
      std::snprintf(buf, sizeof buf, " is squeezed (scale %.2f across, %.2f up)", sx, sy);
      report("squeezed " + snippet(t.text), snippet(t.text) + " " + str(seen) + buf);
    }

    // Uses the unclipped ink, so glyphs that a clip cuts off still count as leaving the box. The
    // stage check takes the clipped ink, since scrolled content may lie beyond the stage unseen.
    if (!t.bounds.contains(drawn, tol))
      report("box " + snippet(t.text),
             snippet(t.text) + " draws " + str(drawn) + " outside its box " + str(t.bounds));
    if (!Box{0, 0, kStageWidth, kStageHeight}.contains(seen, tol))
      report("stage " + snippet(t.text), snippet(t.text) + " draws " + str(seen) + " outside the stage");
    if (t.clipOwner >= 0) {
      const Node& c = nodes_[t.clipOwner];
      const Box area = *c.ownClip;
      // Applies only when the nearest clip is the scroll area itself. A clipping field inside a
      // scroll area is its texts' clip owner, and they must fit it in both directions.
      const bool cutMayScroll = t.scrollArea == t.clipOwner && options_.scrollAreasMayCut;
      if (cutMayScroll ? !area.containsAcross(drawn, tol) : !area.contains(drawn, tol))
        report("clip " + snippet(t.text), snippet(t.text) + " draws " + str(drawn) + " outside the " +
                                              (c.cls.empty() ? "clip" : c.cls) + " " + str(area) +
                                              " that holds it");
    }
    if (t.control >= 0 && !visibleBounds(nodes_[t.control]).contains(seen, tol))
      report("control " + snippet(t.text), snippet(t.text) + " draws " + str(seen) + " outside its " +
                                               nodes_[t.control].cls + " " +
                                               str(visibleBounds(nodes_[t.control])));
  }

  void checkPair(const Node& a, const Node& b) {
    if (!shown(a) || !shown(b)) return;
    for (const Box& la : inkLines(a)) {
      for (const Box& lb : inkLines(b)) {
        Box region;
        // A hidden region clears just this pair of lines; another pair may still collide in the
        // open.
        if (!overlaps(la, lb, region) || hidden(a.order, b.order, region)) continue;
        report("overlap " + snippet(a.text) + " " + snippet(b.text),
               snippet(a.text) + " " + str(la) + " and " + snippet(b.text) + " " + str(lb) +
                   " overlap or touch at " + str(region));
        return;
      }
    }
  }

  // Also part of the finding's key, so controls alike in class, name and text share one finding
  // per text.
  std::string controlName(const Node& c) const {
    std::string label = c.name.empty() ? "" : " \"" + c.name + "\"";
    if (!c.text.empty()) label += " " + snippet(c.text);
    return c.cls + label;
  }

  void checkTextAndControl(const Node& t, const Node& c) {
    // A button's own label is skipped here; checkText holds it to the button's bounds.
    if (!shown(t) || inside(c, t)) return;
    const Box area = visibleBounds(c);
    for (const Box& line : inkLines(t)) {
      Box region;
      if (!overlaps(line, area, region)) continue;
      if (t.order > c.order) {
        // Text over a button: its label (or a field's value) when the button holds all of it.
        if (hidden(c.order, t.order, region) || area.contains(visible(t, ink(t)), options_.boxTolerance))
          return;
        report(
            "crosses " + snippet(t.text) + " " + controlName(c),
            snippet(t.text) + " " + str(line) + " crosses the edge of " + controlName(c) + " " + str(area));
      } else {
        // Only panels drawn before the button count, so the button's own opaque quad does not
        // excuse a text beneath it.
        if (hidden(t.order, c.order, region)) continue;
        report("under " + snippet(t.text) + " " + controlName(c),
               snippet(t.text) + " " + str(line) + " lies under " + controlName(c) + " " + str(area));
      }
      return;
    }
  }

  // What stays in place over a scroll area with texts: scrolled text must not pass under or over it.
  void checkFixedOver(const Node& s) {
    const Box area = visible(s, *s.ownClip);
    if (area.empty()) return;
    // The lowest visible text of the area. For something fixed beneath the area, a backing must be
    // drawn before this text, and may be inside the area itself.
    int firstText = -1;
    for (int t : texts_)
      if (inside(s, nodes_[t]) && shown(nodes_[t])) {
        firstText = t;
        break;
      }
    if (firstText < 0) return;
    auto fixedOver = [&](const Node& f, const Box& rect, const std::string& what) {
      // Skips what scrolls with the area and what contains it; neither is fixed over it.
      if (!shown(f) || inside(s, f) || inside(f, s)) return;
      Box region;
      // No gap here: an area starting at 130 may touch a button that ends at 130.
      if (!overlaps(rect, area, region, false)) return;
      const bool above = f.order > s.end;
      if (above ? hidden(s.order, f.order, region) : hidden(f.order, firstText, region)) return;
      const std::string scroll = s.cls + (s.name.empty() ? "" : " \"" + s.name + "\"");
      report("fixed " + scroll + " " + what,
             "texts scrolled in " + scroll + " " + str(area) + " pass " + (above ? "under" : "over") +
                 " the fixed " + what + " " + str(rect) +
                 " (no opaque backing between, and the scroll area does not stop short of it)");
    };
    for (int t : texts_) {
      const Node& f = nodes_[t];
      if (inside(s, f)) continue;
      // The label of a fixed button is left to the loop over controls, which reports the button as
      // a whole.
      if (f.control >= 0 && !inside(s, nodes_[f.control]) && !inside(nodes_[f.control], s)) continue;
      const std::vector<Box> lines = inkLines(f);
      Box all;
      for (const Box& l : lines) all = all.unite(l);
      if (!all.empty()) fixedOver(f, all, "text " + snippet(f.text));
    }
    for (int c : controls_) fixedOver(nodes_[c], visibleBounds(nodes_[c]), controlName(nodes_[c]));
  }

  std::string where_;
  Options options_;
  float viewportScale_ = 0;
  std::string window_;
  std::vector<Node> nodes_;
  std::vector<int> texts_, controls_, backings_, scrollAreas_;
  std::vector<Finding> findings_;
  std::set<std::string> seen_;
};

}  // namespace

// A dump without a tree gives no findings; fields of an unexpected JSON type throw.
std::vector<Finding> check(const json& dump, const std::string& where, const Options& options) {
  return Checker(dump, where, options).run();
}

}  // namespace layoutcheck

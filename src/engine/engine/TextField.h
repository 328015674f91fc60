#pragma once
// Text in a box. Texts arrive pre-shaped (Thai marks already in the fonts' private-use forms), so the
// field draws one glyph per UTF-16 code unit and does no shaping of its own. Lines wrap at Thai word
// boundaries (libthai) and at spaces; "\n" breaks a line.

#include "engine/DisplayObject.h"
#include "engine/Font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };
enum class AutoSize {
  None,    // the box keeps its size
  Height,  // fixed width; the height follows the text
  Both,    // one line unless "\n"; width and height follow the text
};

struct TextFormat {
  std::string font;                // a family registered with engine::Fonts; empty: the first registered
  float size = 12;                 // points
  std::uint32_t color = 0xFFFFFF;  // 0xRRGGBB
  bool bold = false;
  HAlign hAlign = HAlign::Center;
  VAlign vAlign = VAlign::Center;
  float leading = 0;  // extra space between lines
};

class TextField : public DisplayObject {
 public:
  TextField(float width, float height, std::string text = {}, TextFormat format = {});

  // UTF-8 text; setting it re-lays the lines lazily.
  const std::string& text() const { return text_; }
  void setText(std::string text);
  const TextFormat& format() const { return format_; }
  void setFormat(const TextFormat& format);

  bool wordWrap() const { return wordWrap_; }
  void setWordWrap(bool w);
  // A paragraph that wraps takes the narrowest width that keeps its number of lines: its lines come out
  // even, and no word is left alone on the last one (short labels and titles).
  bool balanced() const { return balanced_; }
  void setBalanced(bool b);
  AutoSize autoSize() const { return autoSize_; }
  void setAutoSize(AutoSize a);
  // Shrinks the font size until the text fits the box, but not below minFontSize(): a fixed box
  // (AutoSize::None) both ways; a box whose height follows unwrapped lines (AutoSize::Height, no word
  // wrap) until the widest line fits the width.
  bool autoScale() const { return autoScale_; }
  void setAutoScale(bool a);
  // The floor of auto-scaling (4 unless set); see also setEllipsis.
  float minFontSize() const { return minFontSize_; }
  void setMinFontSize(float size);
  // A text that still does not fit its box keeps the lines that fit a fixed height (AutoSize::None) and
  // ends the last of them, and every line wider than the box, in "…" (U+2026), cut between clusters.
  // Not for AutoSize::Both. dumpText() stays the whole text.
  bool ellipsis() const { return ellipsis_; }
  void setEllipsis(bool e);
  // Drawn together with neighbouring batchable objects (on by default).
  bool batchable() const { return batchable_; }
  void setBatchable(bool b) { batchable_ = b; }

  // The box size (not a scale).
  float width() const override;
  float height() const override;
  void setWidth(float w) override;
  void setHeight(float h) override;
  void setSize(float w, float h);

  // Where the laid-out text lies inside the box, in own coordinates.
  Rect textBounds();
  int numLines();
  // The laid-out lines: UTF-16 units [begin, end) of the text (trailing spaces and "\n" excluded) and
  // their width in points.
  struct Line {
    std::size_t begin = 0, end = 0;
    float width = 0;        // with the ellipsis
    bool ellipsis = false;  // the line was cut and ends in "…"
  };
  std::vector<Line> lines();
  // The font size used after auto-scaling.
  float effectiveFontSize() const;
  // Where glyphs are drawn (their bitmaps, Thai marks above and below the line included), in own
  // coordinates: the union over the text, and one rectangle per laid-out line (0 x 0 at the line's pen
  // for a line with nothing to draw). A text may draw outside its box; this is what it covers.
  Rect inkBounds() const;
  std::vector<Rect> lineInkBounds() const;

  Rect bounds(const DisplayObject* targetSpace) const override;
  DisplayObject* hitTest(Point local) override;
  void render(Painter& painter) override;
  const char* kind() const override { return "text"; }
  std::u16string dumpText() const override;

  // The reader's text size setting: every text is laid out at its designed size times this factor, from
  // the next layout on; one that shrinks to fit its box may shrink back to its floor (which stays).
  // Process-wide, display thread only.
  static float textScale();
  static void setTextScale(float scale);

 protected:
  SemanticRole defaultSemanticRole() const override { return SemanticRole::Text; }

 private:
  struct Layout;
  void relayout() const;

  std::string text_;
  TextFormat format_;
  float boxW_, boxH_;
  bool wordWrap_ = true;
  bool balanced_ = false;
  AutoSize autoSize_ = AutoSize::None;
  bool autoScale_ = false;
  float minFontSize_ = 4;
  bool ellipsis_ = false;
  bool batchable_ = true;
  mutable std::shared_ptr<Layout> layout_;  // null when stale
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace engine

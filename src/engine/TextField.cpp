#include "engine/TextField.h"

#include "core/Utf.h"
#include "engine/Painter.h"
#include "engine/Thai.h"
#include "text/Font.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {
float gTextScale = 1;
std::uint64_t gTextScaleGeneration = 0;
}  // namespace

float TextField::textScale() {
  return gTextScale;
}

void TextField::setTextScale(float scale) {
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  if (scale == gTextScale) return;
  gTextScale = scale;
  ++gTextScaleGeneration;
}

struct TextField::Layout {
  std::uint64_t generation = 0;
  std::uint64_t scaleGeneration = 0;
  float fontSize = 0;
  float boxW = 0, boxH = 0;
  Rect textBounds;
  std::vector<Line> lines;
  std::vector<Rect> lineInk;  // drawn glyph bounds per line
  Rect ink;
  struct GlyphQuad {
    Rect dest;
    Rect uv;  // page pixels
    int page;
  };
  std::vector<GlyphQuad> glyphs;
  // Where each glyph's pen stands (its origin on the baseline) and what it is, to draw it again from a
  // font rasterised at the size it is shown.
  struct Pen {
    Point origin;
    char32_t codePoint;
  };
  std::vector<Pen> pens;
  // The glyphs at a shown scale (shownPixelSize != 0): layout and line breaks stay those of fontSize.
  int shownPixelSize = 0;
  std::vector<GlyphQuad> shownGlyphs;
};

namespace {

bool isSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x3000;
}
bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
// Units that continue the cluster before them.
bool continuesCluster(char16_t c) {
  return isThaiMark(c) || isLowSurrogate(c);
}

char32_t codePointAt(const std::u16string& t, std::size_t i) {
  const char16_t c = t[i];
  if (isHighSurrogate(c) && i + 1 < t.size() && isLowSurrogate(t[i + 1]))
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(t[i + 1]) - 0xDC00);
  if (isLowSurrogate(c)) return 0;  // drawn with its high half
  return c;
}

struct Measured {
  std::vector<TextField::Line> lines;
  float maxWidth = 0;
  float height = 0;
};

// The lines of one paragraph [ps, pe): each ends at the last break opportunity that fits.
std::vector<TextField::Line> fillParagraph(const std::u16string& text, const std::vector<float>& adv,
                                           const std::vector<std::size_t>& opp, std::size_t ps,
                                           std::size_t pe, float maxWidth) {
  std::vector<TextField::Line> lines;
  std::size_t start = ps;
  if (start == pe) lines.push_back({start, start, 0});
  while (start < pe) {
    float w = 0;
    std::size_t end = pe;
    std::size_t lastOpp = std::u16string::npos;
    auto it = std::upper_bound(opp.begin(), opp.end(), start);
    for (std::size_t i = start; i < pe; ++i) {
      while (it != opp.end() && *it < i) ++it;
      if (i > start && it != opp.end() && *it == i) lastOpp = i;
      const float nw = w + adv[i];
      if (nw > maxWidth + 0.01f && i > start && !isSpace(text[i])) {
        if (lastOpp != std::u16string::npos) {
          end = lastOpp;
        } else {
          std::size_t c = i;
          while (c > start && continuesCluster(text[c])) --c;
          if (c > start) {
            end = c;
          } else {
            std::size_t j = i;
            while (j < pe && continuesCluster(text[j])) ++j;
            end = std::max(j, start + 1);
          }
        }
        break;
      }
      w = nw;
    }
    std::size_t visEnd = end;
    while (visEnd > start && (isSpace(text[visEnd - 1]) || text[visEnd - 1] == u'\r')) --visEnd;
    float width = 0;
    for (std::size_t i = start; i < visEnd; ++i) width += adv[i];
    lines.push_back({start, visEnd, width});
    start = end;
    if (end < pe) {
      while (start < pe && isSpace(text[start])) ++start;
    }
  }
  return lines;
}

// Greedy line filling: a line ends at the last break opportunity that fits; a word wider than the line
// is cut between clusters, never between a base and its marks. Balanced: a paragraph that wraps takes
// the narrowest width that keeps its number of lines, so its last line is not left with a word alone.
Measured measure(const std::u16string& text, const std::vector<float>& adv,
                 const std::vector<std::size_t>& opp, float maxWidth, float lineHeight, float leading,
                 bool balance = false) {
  Measured m;
  const std::size_t n = text.size();
  std::size_t ps = 0;
  while (ps <= n) {
    std::size_t pe = text.find(u'\n', ps);
    if (pe == std::u16string::npos) pe = n;
    std::vector<TextField::Line> lines = fillParagraph(text, adv, opp, ps, pe, maxWidth);
    if (balance && lines.size() > 1 && std::isfinite(maxWidth)) {
      float lo = 0, hi = maxWidth;
      for (int step = 0; step < 12 && hi - lo > 0.5f; ++step) {
        const float mid = (lo + hi) / 2;
        (fillParagraph(text, adv, opp, ps, pe, mid).size() <= lines.size() ? hi : lo) = mid;
      }
      lines = fillParagraph(text, adv, opp, ps, pe, hi);
    }
    for (const TextField::Line& line : lines) {
      m.lines.push_back(line);
      m.maxWidth = std::max(m.maxWidth, line.width);
    }
    if (pe == n) break;
    ps = pe + 1;
    if (ps == n) {
      m.lines.push_back({n, n, 0});  // a final "\n" opens an empty last line
      break;
    }
  }
  const float count = static_cast<float>(m.lines.size());
  m.height = count > 0 ? count * lineHeight + (count - 1) * leading : 0;
  return m;
}

constexpr char32_t kEllipsis = 0x2026;

// Keeps the lines that fit the box's height (one at least) and cuts every kept line that is wider than
// the box, and the last one when lines were dropped, ending it in the ellipsis.
void cutToFit(const std::u16string& text, const std::vector<float>& adv, Measured& m, float boxW, float boxH,
              float lineHeight, float leading, float ellipsisWidth) {
  if (m.lines.empty()) return;
  const float fitting = std::floor((boxH + leading + 0.5f) / (lineHeight + leading));
  const std::size_t keep =
      fitting >= static_cast<float>(m.lines.size())
          ? m.lines.size()
          : std::clamp<std::size_t>(fitting > 0 ? static_cast<std::size_t>(fitting) : 1, 1, m.lines.size());
  const bool dropped = keep < m.lines.size();
  m.lines.resize(keep);
  for (std::size_t k = 0; k < keep; ++k) {
    TextField::Line& line = m.lines[k];
    const bool last = k + 1 == keep;
    if (line.width <= boxW + 0.5f && !(last && dropped)) continue;
    std::size_t end = line.end;
    float width = line.width;
    // Whole clusters off the end (a base with its marks), then the spaces before the cut.
    while (end > line.begin && width + ellipsisWidth > boxW + 0.5f) {
      std::size_t c = end - 1;
      while (c > line.begin && continuesCluster(text[c])) --c;
      for (std::size_t i = c; i < end; ++i) width -= adv[i];
      end = c;
    }
    while (end > line.begin && isSpace(text[end - 1])) width -= adv[--end];
    line.end = end;
    line.width = std::max(0.0f, width) + ellipsisWidth;
    line.ellipsis = true;
  }
  m.maxWidth = 0;
  for (const TextField::Line& line : m.lines) m.maxWidth = std::max(m.maxWidth, line.width);
  const float count = static_cast<float>(m.lines.size());
  m.height = count * lineHeight + (count - 1) * leading;
}

}  // namespace

TextField::TextField(float width, float height, std::string text, TextFormat format)
    : text_(std::move(text)), format_(std::move(format)), boxW_(width), boxH_(height) {}

void TextField::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  layout_.reset();
}

void TextField::setFormat(const TextFormat& format) {
  format_ = format;
  layout_.reset();
}

void TextField::setWordWrap(bool w) {
  if (w == wordWrap_) return;
  wordWrap_ = w;
  layout_.reset();
}

void TextField::setBalanced(bool b) {
  if (b == balanced_) return;
  balanced_ = b;
  layout_.reset();
}

void TextField::setAutoSize(AutoSize a) {
  if (a == autoSize_) return;
  autoSize_ = a;
  layout_.reset();
}

void TextField::setAutoScale(bool a) {
  if (a == autoScale_) return;
  autoScale_ = a;
  layout_.reset();
}

void TextField::setMinFontSize(float size) {
  size = std::isfinite(size) ? std::clamp(std::round(size), 1.0f, 512.0f) : 4.0f;
  if (size == minFontSize_) return;
  minFontSize_ = size;
  layout_.reset();
}

void TextField::setEllipsis(bool e) {
  if (e == ellipsis_) return;
  ellipsis_ = e;
  layout_.reset();
}

float TextField::width() const {
  relayout();
  return layout_->boxW;
}

float TextField::height() const {
  relayout();
  return layout_->boxH;
}

void TextField::setWidth(float w) {
  if (!std::isfinite(w) || w == boxW_) return;
  boxW_ = std::max(0.0f, w);
  layout_.reset();
}

void TextField::setHeight(float h) {
  if (!std::isfinite(h) || h == boxH_) return;
  boxH_ = std::max(0.0f, h);
  layout_.reset();
}

void TextField::setSize(float w, float h) {
  setWidth(w);
  setHeight(h);
}

Rect TextField::textBounds() {
  relayout();
  return layout_->textBounds;
}

int TextField::numLines() {
  relayout();
  return static_cast<int>(layout_->lines.size());
}

std::vector<TextField::Line> TextField::lines() {
  relayout();
  return layout_->lines;
}

float TextField::effectiveFontSize() const {
  relayout();
  return layout_->fontSize;
}

Rect TextField::inkBounds() const {
  relayout();
  return layout_->ink;
}

std::vector<Rect> TextField::lineInkBounds() const {
  relayout();
  return layout_->lineInk;
}

void TextField::relayout() const {
  if (layout_ && layout_->generation == text::fontGeneration() &&
      layout_->scaleGeneration == gTextScaleGeneration)
    return;
  auto L = std::make_shared<Layout>();
  L->generation = text::fontGeneration();
  L->scaleGeneration = gTextScaleGeneration;
  const std::u16string t = core::utf8ToUtf16Lossy(text_);
  const bool wrap = wordWrap_ && autoSize_ != AutoSize::Both;
  const float maxWidth = wrap ? boxW_ : std::numeric_limits<float>::infinity();
  std::vector<std::size_t> opp;
  if (wrap) {
    // Opportunities per paragraph, in the units of the whole text.
    std::size_t ps = 0;
    while (ps <= t.size()) {
      std::size_t pe = t.find(u'\n', ps);
      if (pe == std::u16string::npos) pe = t.size();
      for (std::size_t p : lineBreakOpportunities(std::u16string_view(t).substr(ps, pe - ps)))
        opp.push_back(ps + p);
      ps = pe + 1;
    }
  }

  const float designed = std::isfinite(format_.size) ? format_.size : 12.0f;
  float size = std::clamp(std::round(designed * gTextScale), 1.0f, 512.0f);
  // The floor stays: a text in a box too small for its larger size shrinks back, no further than before.
  const float floor = minFontSize_;
  text::SizedFont* font = nullptr;
  std::vector<float> adv(t.size(), 0);
  Measured m;
  for (;;) {
    font = text::fontFor(format_.font, format_.bold, static_cast<int>(size));
    for (std::size_t i = 0; i < t.size(); ++i) {
      const char32_t cp = codePointAt(t, i);
      // A tab indents by four spaces (paragraph openings of the info texts).
      if (!font)
        adv[i] = 0;
      else if (cp == u'\t')
        adv[i] = 4 * font->advance(U' ');
      else
        adv[i] = cp >= 0x20 ? font->advance(cp) : 0;
    }
    const float lh = font ? font->lineHeight() : size;
    m = measure(t, adv, opp, maxWidth, lh, format_.leading, balanced_);
    // A fixed box shrinks the text until it fits; a box of fixed width whose lines do not wrap, until
    // its widest line fits.
    const bool heightFollows = autoSize_ == AutoSize::Height && !wrap;
    const bool fits = m.maxWidth <= boxW_ + 0.5f && (heightFollows || m.height <= boxH_ + 0.5f);
    const bool scales = autoScale_ && (autoSize_ == AutoSize::None || heightFollows);
    if (!scales || fits || size <= floor) break;
    size -= 1;
  }
  if (ellipsis_ && font && (autoSize_ == AutoSize::None || autoSize_ == AutoSize::Height)) {
    const float height = autoSize_ == AutoSize::None ? boxH_ : std::numeric_limits<float>::infinity();
    cutToFit(t, adv, m, boxW_, height, font->lineHeight(), format_.leading, font->advance(kEllipsis));
  }

  L->fontSize = size;
  L->lines = m.lines;
  L->boxW = autoSize_ == AutoSize::Both ? m.maxWidth : boxW_;
  L->boxH = autoSize_ == AutoSize::None ? boxH_ : m.height;

  const float lh = font ? font->lineHeight() : size;
  float y0 = 0;
  switch (format_.vAlign) {
    case VAlign::Top:
      y0 = 0;
      break;
    case VAlign::Center:
      y0 = (L->boxH - m.height) / 2;
      break;
    case VAlign::Bottom:
      y0 = L->boxH - m.height;
      break;
  }
  float minX = std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < m.lines.size(); ++k) {
    const Line& line = m.lines[k];
    float x = 0;
    switch (format_.hAlign) {
      case HAlign::Left:
        x = 0;
        break;
      case HAlign::Center:
        x = (L->boxW - line.width) / 2;
        break;
      case HAlign::Right:
        x = L->boxW - line.width;
        break;
    }
    x = std::round(x);
    minX = std::min(minX, x);
    if (!font) continue;
    const float baseline = std::round(y0 + font->ascender() + static_cast<float>(k) * (lh + format_.leading));
    const std::size_t firstGlyph = L->glyphs.size();
    auto place = [&](char32_t cp) {
      const text::Glyph& g = font->glyph(cp);
      L->pens.push_back({{x, baseline}, cp});
      if (g.page >= 0) {
        L->glyphs.push_back({{x + static_cast<float>(g.left), baseline - static_cast<float>(g.top),
                              static_cast<float>(g.width), static_cast<float>(g.height)},
                             {static_cast<float>(g.px), static_cast<float>(g.py), static_cast<float>(g.width),
                              static_cast<float>(g.height)},
                             g.page});
      }
    };
    const float lineX = x;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const char32_t cp = codePointAt(t, i);
      if (cp < 0x20) {
        x += adv[i];  // a tab moves on; other control characters have no width
        continue;
      }
      place(cp);
      x += adv[i];
    }
    if (line.ellipsis) place(kEllipsis);
    Rect ink{lineX, baseline, 0, 0};
    for (std::size_t g = firstGlyph; g < L->glyphs.size(); ++g) {
      const Rect& d = L->glyphs[g].dest;
      ink = g == firstGlyph ? d : ink.united(d);
    }
    L->lineInk.push_back(ink);
    L->ink = L->ink.empty() ? ink : L->ink.united(ink);
  }
  if (!std::isfinite(minX)) minX = 0;
  L->textBounds = {minX, y0, m.maxWidth, m.height};
  layout_ = std::move(L);
}

Rect TextField::bounds(const DisplayObject* targetSpace) const {
  relayout();
  const Rect local{0, 0, layout_->boxW, layout_->boxH};
  if (targetSpace == this) return local;
  return transformationMatrixTo(targetSpace).transformRect(local);
}

DisplayObject* TextField::hitTest(Point local) {
  if (!visible() || !touchable()) return nullptr;
  relayout();
  return Rect{0, 0, layout_->boxW, layout_->boxH}.contains(local) ? this : nullptr;
}

void TextField::render(Painter& painter) {
  relayout();
  if (layout_->glyphs.empty()) return;
  // In a window at its own resolution: glyphs rasterised at the size the window shows them, each at its
  // pen from the layout, on whole target pixels. (Scales within the tree, animated ones above all, keep
  // the glyphs of the layout: a size per frame would fill the glyph pages.)
  const Matrix& m = painter.matrix();
  const bool axisAligned = m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0;
  const int shownPx = static_cast<int>(std::lround(layout_->fontSize * painter.baseScale()));
  const std::vector<Layout::GlyphQuad>* quads = &layout_->glyphs;
  bool snap = false;
  if (axisAligned && shownPx != static_cast<int>(layout_->fontSize) && shownPx >= 1) {
    if (layout_->shownPixelSize != shownPx) {
      layout_->shownGlyphs.clear();
      layout_->shownPixelSize = shownPx;
      if (text::SizedFont* font = text::fontFor(format_.font, format_.bold, shownPx)) {
        const float k = static_cast<float>(shownPx) / layout_->fontSize;
        for (const Layout::Pen& pen : layout_->pens) {
          const text::Glyph& g = font->glyph(pen.codePoint);
          if (g.page < 0) continue;
          layout_->shownGlyphs.push_back(
              {{pen.origin.x + static_cast<float>(g.left) / k, pen.origin.y - static_cast<float>(g.top) / k,
                static_cast<float>(g.width) / k, static_cast<float>(g.height) / k},
               {static_cast<float>(g.px), static_cast<float>(g.py), static_cast<float>(g.width),
                static_cast<float>(g.height)},
               g.page});
        }
      }
    }
    quads = &layout_->shownGlyphs;
    snap = true;
  }
  auto snapped = [&](Rect r) {
    if (!snap) return r;
    // Whole target pixels at the glyph's own pixel size: no resampling blur.
    const float x = std::round(m.a * r.x + m.tx), y = std::round(m.d * r.y + m.ty);
    const float w = r.width * m.a, h = r.height * m.d;
    const float kx = w > 0 ? std::round(w) / w : 1, ky = h > 0 ? std::round(h) / h : 1;
    return Rect{(x - m.tx) / m.a, (y - m.ty) / m.d, r.width * kx, r.height * ky};
  };
  int lastPage = -1;
  GpuPicture* picture = nullptr;
  float invW = 1, invH = 1;
  for (const auto& q : *quads) {
    if (q.page != lastPage) {
      picture = text::pagePicture(q.page, painter.gpu());
      lastPage = q.page;
      if (picture) {
        invW = 1.0f / static_cast<float>(picture->width());
        invH = 1.0f / static_cast<float>(picture->height());
      }
    }
    if (!picture) continue;
    painter.drawRect(picture, snapped(q.dest),
                     {q.uv.x * invW, q.uv.y * invH, q.uv.width * invW, q.uv.height * invH},
                     format_.color & 0xFFFFFF, 1, true);
  }
}

std::u16string TextField::dumpText() const {
  return core::utf8ToUtf16Lossy(text_);
}

}  // namespace engine

/*
 * Checks the arithmetic that places the stage on a screen and moves points and rectangles between
 * coordinate systems. Fits are compared with worked-out pixel values, while matrices are checked
 * against applying their parts one by one and against their own inverse. No engine or window is
 * needed.
 */
#include "engine/Geometry.h"
#include "engine/Viewport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

struct FitCase {
  int w, h;
  Viewport expected;
};

TEST(FitViewport, ShowAllIntoTheScreen) {
  const FitCase cases[] = {
      {1080, 1920, {0, 0, 1080, 1920, 1.5f}},
      {1080, 2160, {0, 120, 1080, 1920, 1.5f}},
      {1536, 2048, {192, 0, 1152, 2048, 1.6f}},
      {720, 1280, {0, 0, 720, 1280, 1}},
      {540, 960, {0, 0, 540, 960, 0.75f}},
      {1280, 720, {438, 0, 405, 720, 0.5625f}},  // 437.5 rounds up  // a landscape screen: pillarbox
  };
  for (const FitCase& c : cases) {
    // The smaller ratio wins and the spare space is halved: 1080 x 2160 gives min(1.5, 1.6875) =
    // 1.5, so the height is 1920 and y is (2160 - 1920) / 2 = 120.
    const Viewport v = fitViewport(c.w, c.h, 720, 1280);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(v.x, c.expected.x);
    EXPECT_EQ(v.y, c.expected.y);
    EXPECT_EQ(v.width, c.expected.width);
    EXPECT_EQ(v.height, c.expected.height);
    EXPECT_FLOAT_EQ(v.scale, c.expected.scale);
  }
}

TEST(FitViewport, DegenerateScreenGivesAnEmptyViewport) {
  const Viewport v = fitViewport(0, 1280, 720, 1280);
  EXPECT_EQ(v.width, 0);
  EXPECT_EQ(v.height, 0);
}

TEST(Matrix, ThenAndInverseRoundTrip) {
  Matrix rotate{std::cos(0.5f), std::sin(0.5f), -std::sin(0.5f), std::cos(0.5f), 0, 0};
  Matrix move{2, 0, 0, 3, 10, -4};
  // The rotation applies first. The unequal scales 2 and 3 and the offset make the opposite order
  // give another result.
  const Matrix m = rotate.then(move);
  const Point p{7, 11};
  const Point q = m.transform(p);
  const Point manual = move.transform(rotate.transform(p));
  EXPECT_NEAR(q.x, manual.x, 1e-4);
  EXPECT_NEAR(q.y, manual.y, 1e-4);
  const Point back = m.inverted().transform(q);
  EXPECT_NEAR(back.x, p.x, 1e-4);
  EXPECT_NEAR(back.y, p.y, 1e-4);
}

TEST(Rect, UnitedIgnoresEmptyAndTransformRectBoundsRotation) {
  const Rect a{0, 0, 10, 10}, none{};
  const Rect u = a.united(none);
  EXPECT_FLOAT_EQ(u.width, 10);
  const Rect b = a.united({20, 5, 5, 20});
  EXPECT_FLOAT_EQ(b.right(), 25);
  EXPECT_FLOAT_EQ(b.bottom(), 25);
  Matrix quarter{0, 1, -1, 0, 0, 0};  // 90 degrees
  // A point (x, y) goes to (-y, x), so the 10 x 20 rectangle spans -20 to 0 across and 0 to 10
  // down.
  const Rect r = quarter.transformRect({0, 0, 10, 20});
  EXPECT_NEAR(r.x, -20, 1e-5);
  EXPECT_NEAR(r.width, 20, 1e-5);
  EXPECT_NEAR(r.height, 10, 1e-5);
}

}  // namespace
}  // namespace engine

#include "engine/Gpu.h"
#include "engine/Image.h"
#include "engine/Painter.h"
#include "engine/Stage.h"
#include "text/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace engine {
namespace {

// Keeps what the painter handed over.
class RecordingGpu final : public GpuBackend {
 public:
  ~RecordingGpu() override { detachAll(); }
  std::string name() const override { return "recording"; }
  void draw(std::span<const Vertex> v, std::span<const int> i, std::span<const DrawBatch> b) override {
    vertices.assign(v.begin(), v.end());
    indices.assign(i.begin(), i.end());
    batches.assign(b.begin(), b.end());
  }
  std::vector<Vertex> vertices;
  std::vector<int> indices;
  std::vector<DrawBatch> batches;

 protected:
  void upload(GpuPicture& picture, const core::Bitmap&) override { picture.setNative(this); }
  void writePicture(GpuPicture&, IntRect, const std::uint8_t*, int) override {}
  void destroyNative(GpuPicture&) override {}
};

core::Bitmap pixels(int w, int h) {
  core::Bitmap b;
  b.width = w;
  b.height = h;
  b.pixels.assign(static_cast<std::size_t>(w) * h * 4, 255);
  return b;
}

class PainterTest : public ::testing::Test {
 protected:
  RecordingGpu gpu;
  Painter painter{gpu};
  Stage stage{720, 1280};
  TexturePtr a = std::make_shared<Texture>(gpu.createPicture(pixels(64, 32), {}), Rect{0, 0, 64, 32});
  TexturePtr b = std::make_shared<Texture>(gpu.createPicture(pixels(16, 16), {}), Rect{0, 0, 16, 16});

  void draw() {
    painter.begin();
    stage.render(painter);
    painter.end();
  }
  // Sum of triangle areas of batch k, in target pixels.
  double area(std::size_t k) {
    const DrawBatch& batch = gpu.batches[k];
    double sum = 0;
    for (int i = 0; i < batch.indexCount; i += 3) {
      const Vertex& p = gpu.vertices[batch.firstVertex + gpu.indices[batch.firstIndex + i]];
      const Vertex& q = gpu.vertices[batch.firstVertex + gpu.indices[batch.firstIndex + i + 1]];
      const Vertex& r = gpu.vertices[batch.firstVertex + gpu.indices[batch.firstIndex + i + 2]];
      sum += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    }
    return sum;
  }
};

TEST_F(PainterTest, BatchesRunsOfTheSamePictureBlendAndClip) {
  for (int i = 0; i < 10; ++i) stage.addChild(make<Image>(a));
  draw();
  ASSERT_EQ(gpu.batches.size(), 1u);
  EXPECT_EQ(gpu.batches[0].indexCount, 60);

  stage.addChild(make<Image>(b));  // another picture
  auto add = make<Image>(a);
  add->setBlendMode(BlendMode::Add);  // another blend mode
  stage.addChild(add);
  auto clipped = make<Container>();
  clipped->setClipRect(Rect{0, 0, 10.5f, 10});
  clipped->addChild(make<Image>(a));
  clipped->addChild(make<Image>(a));
  stage.addChild(clipped);
  draw();
  ASSERT_EQ(gpu.batches.size(), 4u);
  EXPECT_EQ(gpu.batches[2].blend, BlendMode::Add);
  EXPECT_TRUE(gpu.batches[3].clipped);
  EXPECT_EQ(gpu.batches[3].clip.width, 11);
  EXPECT_EQ(gpu.batches[3].indexCount, 12);
}

// Draws that overlap nothing between them and an earlier batch of the same picture join it; overlapping
// ones keep their order.
TEST_F(PainterTest, BatchesThatCommuteAreJoinedAndOverlappingOnesKeepTheirOrder) {
  for (int i = 0; i < 6; ++i) {
    auto img = make<Image>(i % 2 ? b : a);
    img->setPosition(100.0f * i, 0);  // side by side
    stage.addChild(img);
  }
  draw();
  ASSERT_EQ(gpu.batches.size(), 2u);
  EXPECT_EQ(gpu.batches[0].picture, a->picture().get());
  EXPECT_EQ(gpu.batches[0].indexCount, 18);
  EXPECT_EQ(gpu.batches[1].picture, b->picture().get());
  // The vertices keep their places: the first batch holds the three a's, left to right.
  EXPECT_FLOAT_EQ(gpu.vertices[static_cast<std::size_t>(gpu.batches[0].firstVertex) + 4].x, 200);
  EXPECT_FLOAT_EQ(gpu.vertices[static_cast<std::size_t>(gpu.batches[1].firstVertex)].x, 100);

  stage.removeChildren(true);
  for (int i = 0; i < 4; ++i) {
    auto img = make<Image>(i % 2 ? b : a);
    img->setPosition(10.0f * i, 0);  // each over the last
    stage.addChild(img);
  }
  draw();
  ASSERT_EQ(gpu.batches.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(gpu.batches[i].picture, (i % 2 ? b : a)->picture().get());
}

// Untextured quads are drawn from the white block of the first glyph page, so they join text's batches.
TEST_F(PainterTest, UntexturedQuadsComeFromTheGlyphPagesWhiteBlock) {
  auto quad = make<Quad>(50, 20, 0x336699);
  stage.addChild(quad);
  auto other = make<Quad>(10, 10, 0xFFFFFF);
  other->setPosition(100, 100);
  stage.addChild(other);
  draw();
  float x = 0, y = 0;
  GpuPicture* page = text::whitePicture(gpu, x, y);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(gpu.batches.size(), 1u);
  EXPECT_EQ(gpu.batches[0].picture, page);
  for (const Vertex& v : gpu.vertices) {
    EXPECT_FLOAT_EQ(v.u * static_cast<float>(page->width()), x);
    EXPECT_FLOAT_EQ(v.v * static_cast<float>(page->height()), y);
  }
  EXPECT_EQ(gpu.vertices[0].r, 0x33);
  EXPECT_EQ(gpu.vertices[0].b, 0x99);
}

TEST_F(PainterTest, AlphaMultipliesDownTheTreeAndInvisibleObjectsDrawNothing) {
  auto outer = make<Container>();
  outer->setAlpha(0.5f);
  auto img = make<Image>(a);
  img->setAlpha(0.5f);
  img->setColor(0x336699);
  outer->addChild(img);
  auto hidden = make<Image>(a);
  hidden->setVisible(false);
  outer->addChild(hidden);
  stage.addChild(outer);
  draw();
  ASSERT_EQ(gpu.vertices.size(), 4u);
  EXPECT_EQ(gpu.vertices[0].a, 64);
  EXPECT_EQ(gpu.vertices[0].r, 0x33);
  EXPECT_EQ(gpu.vertices[0].b, 0x99);
}

TEST_F(PainterTest, FreedTextureDrawsNothing) {
  stage.addChild(make<Image>(a));
  a->picture()->release();
  EXPECT_FALSE(a->valid());
  draw();
  EXPECT_TRUE(gpu.vertices.empty());
}

TEST_F(PainterTest, WrappedQuadIsCutIntoTilesInsideTheTexture) {
  a->setRepeat(true);
  auto img = make<Image>(a);
  img->setSize(200, 100);
  img->setPosition(10, 20);
  const Point uv[4] = {{0.3f, -0.5f}, {2.7f, -0.5f}, {0.3f, 1.0f}, {2.7f, 1.0f}};
  for (int k = 0; k < 4; ++k) img->setTexCoords(k, uv[k]);
  stage.addChild(img);
  draw();
  ASSERT_EQ(gpu.batches.size(), 1u);
  for (const Vertex& v : gpu.vertices) {
    EXPECT_GE(v.u, -1e-5f);
    EXPECT_LE(v.u, 1 + 1e-5f);
    EXPECT_GE(v.v, -1e-5f);
    EXPECT_LE(v.v, 1 + 1e-5f);
    EXPECT_GE(v.x, 10 - 1e-3f);
    EXPECT_LE(v.x, 210 + 1e-3f);
  }
  EXPECT_NEAR(area(0), 200.0 * 100.0, 1e-1);  // the pieces cover the quad exactly once
  // Where u crosses 1 on screen: (1 - 0.3) / 2.4 of the width.
  bool seamFound = false;
  const float seamX = 10 + 200 * (0.7f / 2.4f);
  for (const Vertex& v : gpu.vertices) seamFound |= std::fabs(v.x - seamX) < 1e-2f;
  EXPECT_TRUE(seamFound);

  // The same coordinates without repeat: one quad, coordinates passed as they are.
  a->setRepeat(false);
  draw();
  EXPECT_EQ(gpu.vertices.size(), 4u);
}

// A larger picture is drawn only where it draws anything: its opaque part overwriting, in a batch of its
// own before the translucent rest; added, without its black.
TEST_F(PainterTest, LargePicturesDrawOnlyTheirAreas) {
  core::Bitmap art = pixels(256, 128);  // opaque white, then translucent black, then clear
  for (int y = 0; y < 128; ++y)
    for (int x = 128; x < 256; ++x) {
      std::uint8_t* p = &art.pixels[(static_cast<std::size_t>(y) * 256 + x) * 4];
      p[0] = p[1] = p[2] = 0;
      p[3] = x < 224 ? 128 : 0;
    }
  auto texture = std::make_shared<Texture>(gpu.createPicture(art, {}), Rect{0, 0, 256, 128});
  auto img = make<Image>(texture);
  img->setScale(4);  // large enough for overwriting to pay
  stage.addChild(img);
  draw();
  ASSERT_EQ(gpu.batches.size(), 2u);
  EXPECT_EQ(gpu.batches[0].blend, BlendMode::None);
  EXPECT_EQ(gpu.batches[1].blend, BlendMode::Normal);
  // In squares of 32: the opaque part less the square whose margin reaches the translucent one, which
  // goes with the translucent part, and the clear part only as far as filtering reads into it (a pixel:
  // a picture with clear parts is never kept with a half-size colour plane).
  EXPECT_NEAR(area(0), 16 * 96.0 * 128, 1);
  EXPECT_NEAR(area(1), 16 * (32.0 + 96 + 1) * 128, 1);

  img->setScale(1);  // small: blended like the rest, in one batch
  draw();
  ASSERT_EQ(gpu.batches.size(), 1u);
  EXPECT_EQ(gpu.batches[0].blend, BlendMode::Normal);

  img->setBlendMode(BlendMode::Add);
  draw();
  ASSERT_EQ(gpu.batches.size(), 1u);
  EXPECT_NEAR(area(0), (128.0 + 1) * 128, 1e-2);  // the white only

  img->setBlendMode(BlendMode::Auto);
  img->setScale(4);
  img->setAlpha(0.5f);  // nothing overwrites
  draw();
  ASSERT_EQ(gpu.batches.size(), 1u);
  EXPECT_EQ(gpu.batches[0].blend, BlendMode::Normal);

  core::Bitmap clear = art;
  std::fill(clear.pixels.begin(), clear.pixels.end(), 0);
  stage.addChild(make<Image>(std::make_shared<Texture>(gpu.createPicture(clear, {}), Rect{0, 0, 256, 128})));
  img->removeFromParent();
  draw();
  EXPECT_EQ(painter.stats().triangles, 0);
}

TEST_F(PainterTest, NineSliceKeepsTheCorners) {
  auto img =
      make<Image>(std::make_shared<Texture>(gpu.createPicture(pixels(96, 96), {}), Rect{0, 0, 96, 96}));
  Slicing s;
  s.mode = Slicing::Mode::Nine;
  s.grid = {16, 16, 64, 64};
  img->setSlicing(s);
  img->setSize(400, 200);
  stage.addChild(img);
  draw();
  ASSERT_EQ(gpu.vertices.size(), 36u);  // nine quads
  std::vector<float> xs;
  for (const Vertex& v : gpu.vertices) {
    if (std::find(xs.begin(), xs.end(), v.x) == xs.end()) xs.push_back(v.x);
  }
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ((std::vector<float>{0, 16, 384, 400}), xs);
  EXPECT_NEAR(area(0), 400.0 * 200.0, 1e-2);

  // Smaller than its ends: they shrink in proportion, the middle vanishes.
  img->setSize(16, 200);
  draw();
  float maxX = 0;
  for (const Vertex& v : gpu.vertices) maxX = std::max(maxX, v.x);
  EXPECT_FLOAT_EQ(maxX, 16);
}

TEST_F(PainterTest, TrimmedSubTextureSitsInsideItsFrame) {
  auto sub = a->subTexture({10, 4, 20, 10}, Rect{-5, -3, 30, 16});
  EXPECT_FLOAT_EQ(sub->width(), 30);
  auto img = make<Image>(sub);
  stage.addChild(img);
  draw();
  ASSERT_EQ(gpu.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(gpu.vertices[0].x, 5);
  EXPECT_FLOAT_EQ(gpu.vertices[0].y, 3);
  EXPECT_FLOAT_EQ(gpu.vertices[3].x, 25);
  EXPECT_FLOAT_EQ(gpu.vertices[0].u, 10.0f / 64);
  EXPECT_FLOAT_EQ(gpu.vertices[3].v, 14.0f / 32);
}

}  // namespace
}  // namespace engine

/*
 * Generates small RGBA pictures pixel by pixel, uploads them under fixed names and arranges them
 * with text into two display trees. A picture passes from its generator through texture() into one
 * or more Images, and child order decides what lies on top. Text fields come from label(). The
 * horoscope tree also carries its own animation: listeners on its root drift the clouds and spin
 * the icons each frame, and start the star fades once a stage exists.
 */
#include "Scenes.h"

#include "core/Utf.h"
#include "engine/Image.h"
#include "engine/Stage.h"
#include "engine/TextField.h"
#include "engine/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scenes {

// Adjacent literals join into one string; the space closing each line but the last keeps the
// phrases apart and gives a place to wrap.
const char* const kThaiParagraph =
    "ดวงชะตาของท่านในวันนี้มีเกณฑ์ที่จะได้รับข่าวดีจากคนใกล้ตัว การงานจะราบรื่นกว่าที่คิด "
    "หากมีปัญหาใดเข้ามาให้ค่อยๆ คิดอย่างรอบคอบแล้วทุกอย่างจะผ่านไปได้ด้วยดี ด้านการเงินมีรายรับเข้ามาอย่างต่อเนื่อง "
    "แต่ควรระวังการใช้จ่ายที่ไม่จำเป็น ความรักของคนโสดมีโอกาสได้พบกับคนที่ถูกใจในงานเลี้ยงหรือการเดินทาง "
    "ส่วนคนที่มีคู่แล้วควรหาเวลาพูดคุยกันให้มากขึ้นเพื่อความเข้าใจที่ดีต่อกัน สุขภาพโดยรวมแข็งแรง "
    "แต่ควรพักผ่อนให้เพียงพอและดื่มน้ำมากๆ สีมงคลประจำวันคือสีเขียวและสีทอง ตัวเลขนำโชคคือสามและเก้า";

const char16_t* const kShapedSentence =
    u"\u0E1C\u0E39\uF70B\u0E43\u0E2B\u0E0D\uF70A"  // ผู้ใหญ่
    u"\u0E1B\uF706\u0E32"                          // ป้า
    u"\u0E1B\uF710\uF713\u0E19"                    // ปั่น
    u"\u0E08\u0E31\u0E01\u0E23\u0E22\u0E32\u0E19"  // จักรยาน
    u"\u0E44\u0E1B"                                // ไป
    u"\u0E17\u0E35\u0E48"                          // ที่
    u"\u0E19\u0E49\u0E33\u0E15\u0E01";             // น้ำตก

void registerFonts() {
  const std::string dir = "/usr/share/fonts/truetype/tlwg/";
  engine::Fonts::registerFamily("DB Ozone X", dir + "Waree.ttf", dir + "Waree-Bold.ttf");
  // Here the bold file serves as the regular face, and no separate bold is given.
  engine::Fonts::registerFamily("DB Ozone X BD", dir + "Waree-Bold.ttf");
}

namespace {

using engine::make;

// Four bytes a pixel, all zero, so whatever a generator doesn't write stays fully transparent;
// stars(), town() and frame() rely on that.
core::Bitmap canvas(int w, int h) {
  core::Bitmap b;
  b.width = w;
  b.height = h;
  b.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
  return b;
}

// Clamps the channels but not the coordinates: x and y must lie inside the bitmap. It replaces the
// pixel, alpha included, and does no blending.
void put(core::Bitmap& b, int x, int y, int r, int g, int bl, int a) {
  std::uint8_t* p = &b.pixels[(static_cast<std::size_t>(y) * b.width + x) * 4];
  p[0] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
  p[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
  p[2] = static_cast<std::uint8_t>(std::clamp(bl, 0, 255));
  p[3] = static_cast<std::uint8_t>(std::clamp(a, 0, 255));
}

// A soft disc: colour with alpha falling off towards the rim.
core::Bitmap disc(int size, int r, int g, int b) {
  core::Bitmap bm = canvas(size, size);
  const float c = (size - 1) / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float d = std::hypot(x - c, y - c) / c;
      // Distance is 1 at the middle of each side, where alpha reaches 0. The 1.2 keeps the core
      // solid out to about 0.41 of the radius; at half the radius alpha is 1.2 - 0.3 = 0.9, stored
      // as 229.
      const float a = std::clamp(1.2f - d * d * 1.2f, 0.0f, 1.0f);
      put(bm, x, y, r, g, b, static_cast<int>(a * 255));
    }
  }
  return bm;
}

core::Bitmap sky(int w, int h) {
  core::Bitmap b = canvas(w, h);
  for (int y = 0; y < h; ++y) {
    const float t = float(y) / h;
    for (int x = 0; x < w; ++x) {
      // Only red varies across the width, by up to 10 levels; all three channels brighten towards
      // the bottom.
      const float v = 0.5f + 0.5f * std::sin(x * 0.004f);
      put(b, x, y, int(10 + 30 * t + 10 * v), int(12 + 20 * t), int(60 + 90 * t), 255);
    }
  }
  return b;
}

core::Bitmap clouds(int w, int h) {
  core::Bitmap b = canvas(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Periodic in x so the band wraps without a seam.
      const float px = x * 2 * std::numbers::pi_v<float> / w;
      // Whole numbers of cycles, 3 and 7, fit the width, which is what makes the ends meet. The
      // amplitudes keep v between 0 and 1.
      const float v = 0.5f + 0.25f * std::sin(px * 3 + y * 0.02f) + 0.25f * std::sin(px * 7 - y * 0.05f);
      // Fades the band out at its top and bottom rows, so it shows no hard edge over the sky.
      const float edge = std::sin(std::numbers::pi_v<float> * y / h);
      put(b, x, y, 90, 100, 140, int(std::clamp(v * edge, 0.0f, 1.0f) * 200));
    }
  }
  return b;
}

core::Bitmap stars(int w, int h, unsigned seed) {
  // The same seed gives the same stars, so runs are comparable. The generator relies on unsigned
  // wraparound, and next() drops the low 8 bits because they repeat soonest.
  core::Bitmap b = canvas(w, h);
  unsigned s = seed;
  auto next = [&] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  for (int i = 0; i < 260; ++i) {
    const int cx = static_cast<int>(next() % w), cy = static_cast<int>(next() % h),
              r = 1 + static_cast<int>(next() % 3);
    // A star near the rim is cut to the picture, which keeps put() in range.
    for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y) {
      for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x) {
        // The extra half pixel gives even the smallest star a soft edge: with r = 1 the centre has
        // alpha 255 and its direct neighbours about 85.
        const float d = std::hypot(float(x - cx), float(y - cy)) / (r + 0.5f);
        if (d < 1) put(b, x, y, 255, 250, 220, int((1 - d) * 255));
      }
    }
  }
  return b;
}

core::Bitmap town(int w, int h) {
  core::Bitmap b = canvas(w, h);
  for (int x = 0; x < w; ++x) {
    // Integer division makes roofs in steps of 37 pixels, lowered by 0, 60 or 120 in turn, with a
    // sine wave added. For h = 416 the base is 138, so x = 40 starts at 138 + int(36.4 + 60) =
    // 234.
    const int top = h / 3 + static_cast<int>(40 * std::sin(x * 0.05f) + 60 * ((x / 37) % 3));
    for (int y = std::max(0, top); y < h; ++y) put(b, x, y, 15, 12, 30, 255);
  }
  return b;
}

core::Bitmap icon(int size, int k) {
  core::Bitmap b = disc(size, 255, 200 - k * 10, 80 + k * 12);
  // A ring so orientation and edges show.
  const float c = (size - 1) / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float d = std::hypot(x - c, y - c);
      // For size 128 the ring covers radii from 50.8 to 57.15 and overwrites the disc's faded rim
      // with opaque white.
      if (d > c * 0.8f && d < c * 0.9f) put(b, x, y, 255, 255, 255, 255);
    }
  }
  return b;
}

// A frame for nine slicing: 96 x 96, a 16-point rounded border, a translucent middle.
core::Bitmap frame() {
  core::Bitmap b = canvas(96, 96);
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 96; ++x) {
      // Distances to the nearest sides, so one set of tests serves all four corners.
      const int dx = std::min(x, 95 - x), dy = std::min(y, 95 - y);
      const bool corner = dx < 16 && dy < 16;
      const float rd = corner ? std::hypot(16.0f - dx, 16.0f - dy) : 0;
      if (corner && rd > 16) continue;
      // In a corner the border runs from radius 10 to 16, the same 6 pixels as along the straight
      // sides, so the two join evenly.
      const bool border = dx < 6 || dy < 6 || (corner && rd > 10);
      if (border) {
        put(b, x, y, 240, 200, 60, 255);
      } else {
        put(b, x, y, 20, 20, 40, 200);
      }
    }
  }
  return b;
}

// The name alone is the key: if it is already stored, the given pixels are ignored, so different
// pictures need different names. The caller's bitmap is generated either way, since arguments are
// evaluated before the call.
engine::TexturePtr texture(engine::AssetStore& assets, const std::string& name, const core::Bitmap& pixels) {
  if (auto t = assets.getTexture(name)) return t;
  return assets.addTexture(name, pixels);
}

// Sets no font family, so the text uses TextFormat's default. Callers that pass a height of 0
// switch on automatic height afterwards.
engine::TextFieldPtr label(float w, float h, const std::string& text, float size, std::uint32_t color,
                           engine::HAlign align = engine::HAlign::Left) {
  engine::TextFormat f;
  f.size = size;
  f.color = color;
  f.hAlign = align;
  f.vAlign = engine::VAlign::Top;
  auto t = make<engine::TextField>(w, h, text, f);
  return t;
}

}  // namespace

engine::DisplayObjectPtr demoScene(engine::AssetStore& assets) {
  auto root = make<engine::Container>();
  auto bg = make<engine::Quad>(720, 1280, 0x203050);
  bg->setVertexColor(2, 0x101018);
  bg->setVertexColor(3, 0x101018);
  root->addChild(bg);

  // Thai text: the shaped sentence large (marks after PO PLA moved left), then a wrapped paragraph.
  auto title = label(680, 0, core::utf16ToUtf8(kShapedSentence), 56, 0xFFFFFF);
  title->setAutoSize(engine::AutoSize::Height);
  title->setPosition(20, 20);
  root->addChild(title);
  auto para = label(640, 0, kThaiParagraph, 30, 0xE0E8FF);
  para->setAutoSize(engine::AutoSize::Height);
  para->setPosition(40, 180);
  root->addChild(para);
  // Marks the paragraph's right wrapping edge, so it reads the height only after the automatic
  // height is set.
  auto guide = make<engine::Quad>(2, para->height(), 0xFF4040);
  guide->setPosition(40 + 640, 180);
  guide->setAlpha(0.6f);
  root->addChild(guide);

  // Blend modes over a striped backdrop.
  const float by = 760;
  // Six stripes of 30 cover y 760 to 940; the 150-point discs at 775 to 925 lie wholly over them.
  for (int i = 0; i < 6; ++i) {
    auto stripe = make<engine::Quad>(720, 30, i % 2 ? 0x4080C0 : 0xC08040);
    stripe->setPosition(0, by + i * 30);
    root->addChild(stripe);
  }
  const engine::BlendMode modes[] = {engine::BlendMode::Normal, engine::BlendMode::Add,
                                     engine::BlendMode::Screen, engine::BlendMode::Multiply};
  const char* names[] = {"normal", "add", "screen", "multiply"};
  auto discTex = texture(assets, "demo_disc", disc(150, 230, 60, 200));
  for (int i = 0; i < 4; ++i) {
    auto img = make<engine::Image>(discTex);
    img->setPosition(20 + i * 175.0f, by + 15);
    img->setBlendMode(modes[i]);
    root->addChild(img);
    root->addChild(label(170, 40, names[i], 28, 0xFFFFFF, engine::HAlign::Center));
    // Relies on the label being the last child added. Its centre, 10 + 85, matches the disc's, 20
    // + 75.
    root->getChildAt(root->numChildren() - 1)->setPosition(10 + i * 175.0f, by + 170);
  }

  // A nine-slice panel and a stretched copy without slicing for comparison.
  auto frameTex = texture(assets, "demo_frame", frame());
  auto panel = make<engine::Image>(frameTex);
  engine::Slicing s;
  s.mode = engine::Slicing::Mode::Nine;
  // The 16-point margins match the corner radius in frame(), and 16 + 64 + 16 makes up its 96
  // pixels.
  s.grid = {16, 16, 64, 64};
  panel->setSlicing(s);
  panel->setSize(420, 150);
  panel->setPosition(20, 1000);
  root->addChild(panel);
  auto panelText = label(400, 150, "เก้าส่วน", 44, 0xFFFFFF, engine::HAlign::Center);
  // label() fixes the vertical alignment to the top, so a copy of the format is changed and set
  // back.
  engine::TextFormat pf = panelText->format();
  pf.vAlign = engine::VAlign::Center;
  panelText->setFormat(pf);
  panelText->setPosition(30, 1000);
  root->addChild(panelText);
  auto plain = make<engine::Image>(frameTex);
  plain->setSize(220, 150);
  plain->setPosition(480, 1000);
  root->addChild(plain);

  // A wrapped texture: coordinates from 0.25 to 2.25 across, the picture repeats twice.
  auto wrapTex = texture(assets, "demo_wrap", icon(64, 3));
  wrapTex->setRepeat(true);
  auto wrapped = make<engine::Image>(wrapTex);
  wrapped->setSize(256, 64);
  // The span from 0.25 to 4.25 is four picture widths over 256 points, so each repeat keeps its
  // natural 64. Coordinates above 1 need the repeat setting.
  wrapped->setTexCoords(0, {0.25f, 0});
  wrapped->setTexCoords(1, {4.25f, 0});
  wrapped->setTexCoords(2, {0.25f, 1});
  wrapped->setTexCoords(3, {4.25f, 1});
  wrapped->setPosition(20, 1190);
  root->addChild(wrapped);
  auto rotated = make<engine::Image>(discTex);
  rotated->setPivot(75, 75);
  rotated->setPosition(560, 1215);
  rotated->setScale(0.4f);
  rotated->setColor(0x80FF80);
  root->addChild(rotated);
  return root;
}

engine::DisplayObjectPtr horoscopeScene(engine::AssetStore& assets) {
  auto root = make<engine::Container>();
  auto bg = make<engine::Container>();
  root->addChild(bg);
  bg->addChild(make<engine::Image>(texture(assets, "bench_sky", sky(1440, 1280))));

  auto cloudTex = texture(assets, "bench_cloud", clouds(1440, 400));
  cloudTex->setRepeat(true);
  auto cloud = make<engine::Image>(cloudTex);
  cloud->setPosition(0, 400);
  cloud->setBlendMode(engine::BlendMode::Add);
  bg->addChild(cloud);

  auto star1 = texture(assets, "bench_star1", stars(480, 960, 7));
  auto star2 = texture(assets, "bench_star2", stars(480, 960, 11));
  engine::ContainerPtr layers[2] = {make<engine::Container>(), make<engine::Container>()};
  for (int l = 0; l < 2; ++l) {
    // Scaled by 0.75, a picture is 360 x 720, so four side by side fill 1440. Sharing a container
    // lets one tween fade them together.
    for (int k = 0; k < 4; ++k) {
      auto img = make<engine::Image>(l == 0 ? star1 : star2);
      img->setScale(0.75f);
      img->setX(k * 360.0f);
      img->setBlendMode(l == 0 ? engine::BlendMode::Add : engine::BlendMode::Screen);
      layers[l]->addChild(img);
    }
    bg->addChild(layers[l]);
  }
  auto townImg = make<engine::Image>(texture(assets, "bench_town", town(1440, 416)));
  // 864 + 416 = 1280 puts the town's foot on the stage's bottom edge.
  townImg->setY(864);
  bg->addChild(townImg);

  // The wheel.
  auto iconTex = texture(assets, "bench_icon", icon(128, 1));
  auto wheel = make<engine::Container>();
  for (int i = 0; i < 12; ++i) {
    auto ic = make<engine::Image>(iconTex);
    ic->setPivot(64, 64);
    // Starts at the bottom, as y grows downwards: i = 0 lands at (360, 904) and i = 3 at (90,
    // 634). The pivot at the icon's middle makes these points centres.
    const float a = (90 + i * 30.0f) * std::numbers::pi_v<float> / 180;
    ic->setPosition(360 + std::cos(a) * 270, 634 + std::sin(a) * 270);
    wheel->addChild(ic);
  }
  root->addChild(wheel);

  auto text = label(640, 0, kThaiParagraph, 45, 0xFFFFFF);
  text->setAutoSize(engine::AutoSize::Height);
  text->setPosition(40, 40);
  root->addChild(text);

  // Animation: cloud drift, twinkling layers, a turning wheel.
  std::weak_ptr<engine::Image> wc = cloud;
  std::weak_ptr<engine::Container> ww = wheel;
  root->addEventListener(engine::events::kEnterFrame, [wc, ww](core::Event& e) {
    const double dt = static_cast<engine::EnterFrameEvent&>(e).passedTime();
    if (auto c = wc.lock()) {
      for (int k = 0; k < 4; ++k) {
        engine::Point uv = c->texCoords(k);
        // Moving all four corners equally slides the picture without stretching it. The
        // coordinates keep growing, which the texture's repeat allows.
        c->setTexCoords(k, {uv.x + static_cast<float>(dt * 0.01), uv.y});
      }
    }
    if (auto w = ww.lock()) {
      for (int i = 0; i < w->numChildren(); ++i) {
        engine::DisplayObject* ic = w->getChildAt(i);
        // Each icon turns about its own pivot while the wheel's container stays still. The step is
        // per frame and not scaled by dt, unlike the cloud's drift.
        ic->setRotation(ic->rotation() + 0.02f);
      }
    }
  });
  // The tweens need the stage's juggler, which the tree can't reach while it is being built, so
  // they wait for this event. The root is taken from the event because capturing its shared
  // pointer would make it own itself.
  root->addEventListener(engine::events::kAddedToStage, [l0 = layers[0], l1 = layers[1]](core::Event& e) {
    auto* self = static_cast<engine::DisplayObject*>(e.currentTarget());
    engine::Stage* st = self->stage();
    if (!st) return;
    st->juggler().tween(l0, 2, engine::Ease::EaseInOut).fadeTo(0.3f).setRepeatCount(0).setReverse(true);
    st->juggler().tween(l1, 3, engine::Ease::EaseInOut).fadeTo(0.2f).setRepeatCount(0).setReverse(true);
  });
  return root;
}

}  // namespace scenes

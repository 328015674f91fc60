/*
 * Drives the engine from lines of text and describes the stage as JSON. play reads lines, execute
 * splits off the command and notes failures, and run picks a handler, which feeds input to the
 * stage and advances the frames itself. Replies are plain strings, and one that starts with
 * "error" marks the whole script as failed, so added commands have to keep to that form. The press
 * state is shared by the touch commands and drag, which all use finger 0.
 */
#include "engine/Script.h"

#include "core/Utf.h"
#include "engine/MemoryStats.h"
#include "engine/Semantics.h"
#include "engine/TextField.h"
#include "engine/Thai.h"
#include "platform/Services.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace engine {

// [SECTION] Reading the tree

namespace {

// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable; the output is valid
// JSON text only if the input was valid UTF-8.
void jsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// Rounded to `decimals` places (2: points on the stage), without trailing zeros.
void jsonNumber(std::string& out, double v, int decimals = 2) {
  // JSON has no form for NaN or infinity.
  if (!std::isfinite(v)) v = 0;
  const double unit = std::pow(10.0, decimals);
  v = std::round(v * unit) / unit;
  if (v == 0) v = 0;  // no "-0"
  char buf[32];
  // Whole values print without a decimal point, since stripping zeros below would leave "3." of
  // "3.00". Others lose just their trailing zeros: 2.5 prints as "2.50" and ends as "2.5".
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    out += s;
    return;
  }
  out += buf;
}

void jsonRect(std::string& out, const Rect& r) {
  out += '[';
  jsonNumber(out, r.x);
  out += ',';
  jsonNumber(out, r.y);
  out += ',';
  jsonNumber(out, r.width);
  out += ',';
  jsonNumber(out, r.height);
  out += ']';
}

const char* blendName(BlendMode m) {
  switch (m) {
    case BlendMode::Add:
      return "add";
    case BlendMode::Screen:
      return "screen";
    case BlendMode::Multiply:
      return "multiply";
    case BlendMode::None:
      return "none";
    case BlendMode::Auto:
    case BlendMode::Normal:
      break;
  }
  // Null stands for the ordinary modes; dumpNode then leaves the key out.
  return nullptr;
}

// What a layout check needs of a text: where its glyphs are drawn on the stage (per line too), the
// font size it is laid out at and the designed one, and its scale to the stage.
void dumpTextLayout(std::string& out, const TextField& t) {
  const Matrix m = t.transformationMatrixTo(nullptr);
  out += ",\"size\":";
  jsonNumber(out, t.effectiveFontSize());
  out += ",\"formatSize\":";
  jsonNumber(out, t.format().size);
  out += ",\"scale\":[";
  // The lengths of the transformed axes, so rotation does not disturb them: a = 0 and b = 2 still
  // give a scale of 2.
  jsonNumber(out, std::hypot(m.a, m.b));
  out += ',';
  jsonNumber(out, std::hypot(m.c, m.d));
  out += "],\"ink\":";
  jsonRect(out, m.transformRect(t.inkBounds()));
  out += ",\"lines\":[";
  bool first = true;
  for (const Rect& line : t.lineInkBounds()) {
    if (!first) out += ',';
    first = false;
    jsonRect(out, m.transformRect(line));
  }
  out += ']';
}

// Writes a node and its subtree. Invisible children are left out by their parent, so the root is
// written even when it is invisible itself. Children with alpha 0 are still listed, unlike in
// findText, with their alpha to tell them by.
void dumpNode(std::string& out, const DisplayObject& o) {
  out += "{\"kind\":";
  jsonString(out, o.kind());
  const std::string cls = o.className();
  if (!cls.empty()) {
    out += ",\"class\":";
    jsonString(out, cls);
  }
  if (!o.name().empty()) {
    out += ",\"name\":";
    jsonString(out, o.name());
  }
  out += ",\"bounds\":";
  jsonRect(out, o.bounds(nullptr));
  out += ",\"alpha\":";
  jsonNumber(out, o.alpha());
  out += o.touchable() ? ",\"touchable\":true" : ",\"touchable\":false";
  out += o.isEnabled() ? ",\"enabled\":true" : ",\"enabled\":false";
  const std::u16string text = o.dumpText();
  if (!text.empty()) {
    out += ",\"text\":";
    // The same plainThai form that hasVisibleText searches, so a text copied from a dump can be
    // given to until.
    jsonString(out, core::utf16ToUtf8(plainThai(text)));
  }
  if (const char* blend = blendName(o.blendMode())) {
    out += ",\"blend\":";
    jsonString(out, blend);
  }
  if (auto* t = dynamic_cast<const TextField*>(&o)) dumpTextLayout(out, *t);
  if (auto* c = dynamic_cast<const Container*>(&o)) {
    if (c->clipRect()) {
      out += ",\"clip\":";
      jsonRect(out, c->transformationMatrixTo(nullptr).transformRect(*c->clipRect()));
    }
    out += ",\"children\":[";
    bool first = true;
    for (const auto& child : c->children()) {
      if (!child->visible()) continue;
      if (!first) out.push_back(',');
      first = false;
      dumpNode(out, *child);
    }
    out.push_back(']');
  }
  out.push_back('}');
}

// Searches depth first and stops at the first match. A node that is invisible or has no alpha
// rules out its whole subtree. Part of a text is enough, but a match cannot span two nodes.
bool findText(const DisplayObject& o, const std::u16string& wanted) {
  if (!o.visible() || o.alpha() <= 0) return false;
  const std::u16string text = o.dumpText();
  if (!text.empty() && plainThai(text).find(wanted) != std::u16string::npos) return true;
  if (auto* c = dynamic_cast<const Container*>(&o)) {
    for (const auto& child : c->children()) {
      if (findText(*child, wanted)) return true;
    }
  }
  return false;
}

void dumpSemantics(std::string& out, const std::vector<SemanticNode>& nodes) {
  out.push_back('[');
  bool first = true;
  for (const SemanticNode& n : nodes) {
    if (!first) out.push_back(',');
    first = false;
    out += "{\"role\":";
    jsonString(out, semanticRoleName(n.role));
    out += ",\"label\":";
    jsonString(out, n.label);
    if (!n.name.empty()) {
      out += ",\"name\":";
      jsonString(out, n.name);
    }
    out += ",\"bounds\":";
    jsonRect(out, n.bounds);
    out += n.actionable ? ",\"actionable\":true" : ",\"actionable\":false";
    // Dialogs and lists get the children key even when they are empty; for other roles it is left
    // out.
    if (n.role == SemanticRole::Dialog || n.role == SemanticRole::List) {
      out += ",\"children\":";
      dumpSemantics(out, n.children);
    }
    out.push_back('}');
  }
  out.push_back(']');
}

}  // namespace

std::string semanticTreeJson(const DisplayObject& root) {
  std::string out;
  dumpSemantics(out, semanticTree(root));
  return out;
}

// Screen and viewport may be null: without a screen the id is empty and transitioning false,
// without a viewport its key is missing.
std::string dumpDisplayTree(const DisplayObject& root, const ScreenState* screen, const Viewport* viewport) {
  std::string out = "{\"screen\":";
  jsonString(out, screen ? screen->id : "");
  out += screen && screen->transitioning ? ",\"transitioning\":true" : ",\"transitioning\":false";
  if (viewport) {
    out += ",\"viewport\":{\"x\":";
    jsonNumber(out, viewport->x);
    out += ",\"y\":";
    jsonNumber(out, viewport->y);
    out += ",\"width\":";
    jsonNumber(out, viewport->width);
    out += ",\"height\":";
    jsonNumber(out, viewport->height);
    out += ",\"scale\":";
    // Two places would be too coarse for a factor: 0.333333 over 1000 points gives 333, but 0.33
    // gives 330.
    jsonNumber(out, viewport->scale, 6);
    out += '}';
  }
  out += ",\"semantics\":";
  dumpSemantics(out, semanticTree(root));
  out += ",\"tree\":";
  dumpNode(out, root);
  out.push_back('}');
  return out;
}

bool hasVisibleText(const DisplayObject& root, std::u16string_view text) {
  return findText(root, plainThai(text));
}

// [SECTION] Player

namespace {

// The picture made smaller by a whole factor, each pixel the average of a divisor x divisor block
// (smaller shots for documents).
core::Bitmap shrink(const core::Bitmap& in, int divisor) {
  core::Bitmap out;
  // Whole blocks only: a width of 1001 with divisor 4 gives 250, and the last column is left out.
  // That also keeps the reads below inside the picture.
  out.width = in.width / divisor;
  out.height = in.height / divisor;
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
  const int area = divisor * divisor;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < divisor; ++dy)
          for (int dx = 0; dx < divisor; ++dx)
            sum +=
                in.pixels[(static_cast<std::size_t>(y * divisor + dy) * in.width + (x * divisor + dx)) * 4 +
                          c];
        out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4 + c] =
            static_cast<std::uint8_t>(sum / area);
      }
    }
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Line ends are stripped at the back, so scripts saved with CR LF read the same.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Splits at blanks and tabs. Trimming after each word swallows runs of them, so no empty words
// appear. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  s = trim(s);
  while (!s.empty()) {
    std::size_t e = s.find_first_of(" \t");
    out.push_back(s.substr(0, e));
    if (e == std::string_view::npos) break;
    s = trim(s.substr(e));
  }
  return out;
}

// Accepts a finite number that fills the whole text, so "5s", "nan" and "inf" are refused. The
// copy supplies the terminator strtod needs, which a view lacks. v may be written even when the
// answer is false.
bool number(std::string_view s, double& v) {
  if (s.empty()) return false;
  std::string copy(s);
  char* end = nullptr;
  v = std::strtod(copy.c_str(), &end);
  return end && *end == '\0' && std::isfinite(v);
}

// TEXT, optionally in double quotes, optionally followed by a number of seconds.
void textAndSeconds(std::string_view rest, std::string& text, double& seconds, bool& haveSeconds) {
  rest = trim(rest);
  haveSeconds = false;
  // Quotes keep a trailing number in the text: "Level 3" in quotes is text alone, while Level 3
  // without them means the text Level and 3 seconds. With no closing quote, the rest is read as
  // unquoted.
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close != std::string_view::npos) {
      text = std::string(rest.substr(1, close - 1));
      haveSeconds = number(trim(rest.substr(close + 1)), seconds);
      return;
    }
  }
  const std::size_t sp = rest.find_last_of(" \t");
  double v = 0;
  // A lone word is text even when it is a number, since no blank comes before it.
  if (sp != std::string_view::npos && number(rest.substr(sp + 1), v)) {
    text = std::string(trim(rest.substr(0, sp)));
    seconds = v;
    haveSeconds = true;
  } else {
    text = std::string(rest);
  }
}

// With no separators, no leading dot and no "..", a name stays a single plain file name inside the
// shots folder.
bool validShotName(std::string_view n) {
  if (n.empty() || n.size() > 100 || n.front() == '.') return false;
  for (char c : n) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return n.find("..") == std::string_view::npos;
}

int framesFor(double seconds) {
  // At 60 frames a second, rounded to the nearest: 0.5 gives 30, 0.01 gives 1 and 0.005 gives
  // none. Negative times count as zero.
  return static_cast<int>(std::lround(std::max(0.0, seconds) * 60));
}

}  // namespace

ScriptPlayer::ScriptPlayer(Engine& engine, std::string shotsFolder)
    : engine_(engine), shots_(std::move(shotsFolder)) {
  if (shots_.empty()) shots_ = ".";
  // As a phone's display: one frame in flight at most, so memory and timing hold as on a device.
  engine_.setFinishFrames(true);
}

// Runs frames until the condition holds, measured in wall time and not on the stage's clock. The
// condition is tested before the deadline, so it is looked at once even with zero seconds. A quit
// request ends the wait as a failure.
bool ScriptPlayer::waitFor(const std::function<bool()>& done, double wallSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline || engine_.quitRequested()) return false;
    // Waiting on the network: block briefly for it instead of spinning frames.
    if (platform::HttpClient* http = platform::services().http; http && http->activeCount() > 0)
      http->waitForActivity(5);
    engine_.frame();
  }
}

// Runs one line and returns its reply, empty for blank lines and comments. A failure is remembered
// for the rest of the script but does not stop it.
std::string ScriptPlayer::execute(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return {};
  const std::size_t sp = line.find_first_of(" \t");
  const std::string_view command = line.substr(0, sp);
  // A command without arguments gets an empty view; substr with npos would throw.
  const std::string_view rest = sp == std::string_view::npos ? std::string_view{} : trim(line.substr(sp));
  std::string reply = run(command, rest);
  if (reply.rfind("error", 0) == 0) failed_ = true;
  return reply;
}

// A second handler of the same name replaces the first. Under a built-in's name it would not be
// reached, as run looks those up first.
void ScriptPlayer::addCommand(const std::string& name, Command handler) {
  commands_[name] = std::move(handler);
}

namespace {

// The numbers of a command's arguments, when there are exactly n of them.
bool numbers(const std::vector<std::string_view>& args, std::size_t n, double* out) {
  if (args.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!number(args[i], out[i])) return false;
  }
  return true;
}

std::string coords(double x, double y) {
  // Stream output keeps whole coordinates short, "100 20", where to_string would add six decimals.
  std::ostringstream s;
  s << x << ' ' << y;
  return s.str();
}

}  // namespace

// The built-in commands, by name; the program's own come after them (addCommand).
const std::map<std::string_view, ScriptPlayer::Builtin>& ScriptPlayer::builtins() {
  // tap, press, move and release share one method, which tells them apart by the name in the call.
  static const std::map<std::string_view, Builtin> table = {
      {"frames", &ScriptPlayer::frames}, {"wait", &ScriptPlayer::wait},     {"until", &ScriptPlayer::until},
      {"at", &ScriptPlayer::at},         {"screen", &ScriptPlayer::screen}, {"tap", &ScriptPlayer::touch},
      {"press", &ScriptPlayer::touch},   {"move", &ScriptPlayer::touch},    {"release", &ScriptPlayer::touch},
      {"drag", &ScriptPlayer::drag},     {"wheel", &ScriptPlayer::wheel},   {"type", &ScriptPlayer::type},
      {"key", &ScriptPlayer::key},       {"shot", &ScriptPlayer::shot},     {"dump", &ScriptPlayer::dump},
      {"stats", &ScriptPlayer::stats},   {"quit", &ScriptPlayer::quit},
  };
  return table;
}

std::string ScriptPlayer::run(std::string_view command, std::string_view rest) {
  // The name is copied, but rest and the words are views into the line being executed, so a
  // handler must not keep them beyond its call.
  const Call call{std::string(command), rest, words(rest)};
  if (auto builtin = builtins().find(command); builtin != builtins().end())
    return (this->*builtin->second)(call);
  if (auto own = commands_.find(call.name); own != commands_.end()) return own->second(rest);
  return "error unknown command: " + call.name;
}

std::string ScriptPlayer::frames(const Call& c) {
  double n[1];
  // Fractions are refused, not rounded: 2.5 is an error.
  if (!numbers(c.args, 1, n) || n[0] < 0 || n[0] != std::floor(n[0]))
    return "error frames: needs a whole number";
  engine_.runFrames(static_cast<int>(n[0]));
  return "ok frames " + std::to_string(static_cast<long long>(n[0]));
}

std::string ScriptPlayer::wait(const Call& c) {
  double n[1];
  if (!numbers(c.args, 1, n) || n[0] < 0) return "error wait: needs seconds";
  // Counts frames, unlike until and screen, which wait in wall time.
  engine_.runFrames(framesFor(n[0]));
  return "ok wait " + std::string(c.args[0]);
}

// Advances to an absolute time on the stage's clock, so the time earlier commands took does not
// add up as it would with wait.
std::string ScriptPlayer::at(const Call& c) {
  double t[1];
  if (!numbers(c.args, 1, t) || t[0] < 0) return "error at: needs seconds";
  // The small tolerance absorbs rounding from adding up many frame times; the loop below uses the
  // same one.
  if (engine_.time() > t[0] + 1e-9) return "error at: the stage's clock is past " + std::string(c.args[0]);
  if (!engine_.isRunning()) return "error at: the engine is stopped";
  // The stage's clock moves 1/60 s a frame on virtual time; a frame more at most on a real one.
  const int most = framesFor(t[0] - engine_.time()) + 1;
  for (int i = 0; i < most && engine_.time() < t[0] - 1e-9; ++i) engine_.frame();
  return "ok at " + std::string(c.args[0]);
}

std::string ScriptPlayer::until(const Call& c) {
  std::string text;
  double seconds = 10;
  bool have = false;
  textAndSeconds(c.rest, text, seconds, have);
  if (text.empty()) return "error until: needs a text";
  const std::u16string wanted = core::utf8ToUtf16Lossy(text);
  // The limit is repeated here because a failed parse may have overwritten seconds.
  const bool ok = waitFor([&] { return hasVisibleText(engine_.stage(), wanted); }, have ? seconds : 10);
  return ok ? "ok until " + text : "error until: \"" + text + "\" not shown";
}

std::string ScriptPlayer::screen(const Call& c) {
  if (c.args.empty() || c.args.size() > 2) return "error screen: needs an id";
  double seconds = 10;
  if (c.args.size() == 2 && !number(c.args[1], seconds)) return "error screen: bad seconds";
  const std::string id(c.args[0]);
  const ScreenProbe& probe = engine_.screenProbe();
  if (!probe) return "error screen: the application installed no screen probe";
  const bool ok = waitFor(
      [&] {
        // The right id is not enough: the screen must also have finished its transition, so that
        // the next command does not meet it half way.
        const ScreenState s = probe();
        return s.id == id && !s.transitioning;
      },
      seconds);
  if (ok) return "ok screen " + id;
  // The probe is asked again, so the message names the screen shown now that the wait is over.
  return "error screen: " + id + " not shown (shown: " + probe().id + ")";
}

// tap, press, move and release: one finger, a frame after each change.
std::string ScriptPlayer::touch(const Call& c) {
  double p[2];
  if (!numbers(c.args, 2, p)) return "error " + c.name + ": needs X Y";
  Stage& stage = engine_.stage();
  const float x = static_cast<float>(p[0]), y = static_cast<float>(p[1]);
  if (c.name == "tap") {
    stage.touchBegan(0, x, y);
    // Touch and release fall in separate frames, so the program gets to run a frame with the
    // finger down.
    engine_.frame();
    stage.touchEnded(0, x, y);
    engine_.frame();
    // The tap used finger 0 and lifted it, so a press left open before it is over too.
    pressed_ = false;
  } else if (c.name == "press") {
    // A press during a press first lifts the finger, at the new point, so the stage does not get
    // two touches of finger 0 in a row.
    if (pressed_) stage.touchEnded(0, x, y);
    stage.touchBegan(0, x, y);
    pressed_ = true;
    engine_.frame();
  } else if (c.name == "move") {
    if (!pressed_) return "error move: no press in progress";
    stage.touchMoved(0, x, y);
    engine_.frame();
  } else {
    if (!pressed_) return "error release: no press in progress";
    stage.touchEnded(0, x, y);
    pressed_ = false;
    engine_.frame();
  }
  return "ok " + c.name + " " + coords(p[0], p[1]);
}

// Presses, moves in equal steps with one frame each, and releases. Half a second makes 30 moves
// and, with the frames for press and release, 32 frames.
std::string ScriptPlayer::drag(const Call& c) {
  double p[5];
  if (!numbers(c.args, 5, p) || p[4] < 0) return "error drag: needs X1 Y1 X2 Y2 SECONDS";
  Stage& stage = engine_.stage();
  // Ends an open press first, and forgets it, so a release after the drag is an error.
  if (pressed_) stage.touchEnded(0, static_cast<float>(p[0]), static_cast<float>(p[1]));
  pressed_ = false;
  stage.touchBegan(0, static_cast<float>(p[0]), static_cast<float>(p[1]));
  engine_.frame();
  // At least one move, so a drag of 0 seconds still reaches its end point.
  const int n = std::max(1, framesFor(p[4]));
  for (int i = 1; i <= n; ++i) {
    // Runs from 1/n to 1: the start was covered by the touch itself, and the last move lands on
    // the end point.
    const double k = double(i) / n;
    stage.touchMoved(0, static_cast<float>(p[0] + (p[2] - p[0]) * k),
                     static_cast<float>(p[1] + (p[3] - p[1]) * k));
    engine_.frame();
  }
  stage.touchEnded(0, static_cast<float>(p[2]), static_cast<float>(p[3]));
  engine_.frame();
  return "ok drag " + coords(p[0], p[1]) + " " + coords(p[2], p[3]);
}

std::string ScriptPlayer::wheel(const Call& c) {
  double p[3];
  if (!numbers(c.args, 3, p)) return "error wheel: needs X Y DY";
  engine_.stage().wheel(static_cast<float>(p[0]), static_cast<float>(p[1]), 0, static_cast<float>(p[2]));
  engine_.frame();
  return "ok wheel " + coords(p[0], p[1]) + " " + std::string(c.args[2]);
}

std::string ScriptPlayer::type(const Call& c) {
  // Takes the unsplit rest, so blanks inside the text survive. Blanks at either end need quotes,
  // as the line was trimmed before; a lone quote is typed as it is.
  std::string text(c.rest);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  if (text.empty()) return "error type: needs a text";
  if (!core::isValidUtf8(text)) return "error type: not UTF-8";
  engine_.stage().textInput(text);
  engine_.frame();
  return "ok type " + text;
}

std::string ScriptPlayer::key(const Call& c) {
  // The names are matched exactly, so "Back" is unknown.
  static const std::pair<const char*, Key> keys[] = {
      {"back", Key::Back}, {"enter", Key::Enter},  {"backspace", Key::Backspace},
      {"left", Key::Left}, {"right", Key::Right},  {"home", Key::Home},
      {"end", Key::End},   {"delete", Key::Delete}};
  if (c.args.size() != 1) return "error key: needs a key name";
  for (const auto& [name, k] : keys) {
    if (c.args[0] == name) {
      engine_.stage().keyDown(k);
      engine_.frame();
      return "ok key " + std::string(name);
    }
  }
  return "error key: unknown key " + std::string(c.args[0]);
}

std::string ScriptPlayer::shot(const Call& c) {
  if (c.args.empty() || c.args.size() > 2 || !validShotName(c.args[0]))
    return "error shot: needs a NAME of letters, digits, '.', '_' or '-', and optionally a divisor 1 to 8";
  int divisor = 1;
  if (c.args.size() == 2) {
    const auto [end, ec] = std::from_chars(c.args[1].data(), c.args[1].data() + c.args[1].size(), divisor);
    // The number must fill the whole word, so "2x" is refused. The upper limit also keeps shrink's
    // block sums small: 64 pixels of 255 add up to 16320.
    if (ec != std::errc() || end != c.args[1].data() + c.args[1].size() || divisor < 1 || divisor > 8)
      return "error shot: the divisor must be a whole number from 1 to 8";
  }
  std::string name(c.args[0]);
  // "menu" becomes "menu.png", and "menu.png" stays as it is. The test is case-sensitive:
  // "menu.PNG" gets a second ending.
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) name += ".png";
  std::error_code ec;
  // With an error code the call does not throw; a folder that exists already is fine.
  std::filesystem::create_directories(shots_, ec);
  const std::string path = (std::filesystem::path(shots_) / name).string();
  std::string error;
  core::Bitmap picture = engine_.readStage();
  if (picture.empty()) return "error shot: the stage cannot be read";
  if (divisor > 1) picture = shrink(picture, divisor);
  if (!AssetStore::savePng(picture, path, &error)) return "error shot: " + error;
  return "ok shot " + path;
}

std::string ScriptPlayer::dump(const Call&) {
  ScreenState s;
  // Without a probe the dump carries a default ScreenState.
  if (const ScreenProbe& probe = engine_.screenProbe()) s = probe();
  return "ok " + dumpDisplayTree(engine_.stage(), &s, &engine_.viewport());
}

std::string ScriptPlayer::stats(const Call& c) {
  if (!c.args.empty()) return "error stats: takes no arguments";
  return "ok " + toJson(memoryStats(engine_.gpu()));
}

std::string ScriptPlayer::quit(const Call&) {
  // Stops both sides: quit_ ends the loop in play, and the call below asks the engine to stop.
  quit_ = true;
  engine_.quit();
  return "ok quit";
}

int ScriptPlayer::play(std::istream& in, std::ostream& out) {
  std::string line;
  // The application may end itself (its exit button): the script ends with it.
  const auto appEnded = [] {
    const platform::AppControl* app = platform::services().app;
    return app && app->exitRequested();
  };
  // Both end conditions come before getline, so after a quit the loop does not block on input that
  // may not come. The line that caused it has already had its reply.
  while (!quit_ && !appEnded() && std::getline(in, line)) {
    const std::string reply = execute(line);
    if (reply.empty()) continue;
    out << reply << '\n';
    // Flushed after each reply, so a program on the other end of a pipe can wait for it before
    // sending the next line.
    out.flush();
  }
  return failed_ ? 1 : 0;
}

int ScriptPlayer::play(const std::string& path, std::ostream& out) {
  if (path == "-") {
    play(std::cin, out);
    return 0;  // interactive: each reply said how its command went
  }
  std::ifstream in(path);
  if (!in) {
    out << "error cannot read the script " << path << '\n';
    out.flush();
    // An unreadable script gives the same result as a failed command.
    return 1;
  }
  return play(in, out);
}

}  // namespace engine

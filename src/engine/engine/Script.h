#pragma once
// Remote control of a running engine for tests and demos: one command per line, one reply line each
// ("ok ..." or "error ..."). Input goes through the stage's touch API in stage coordinates; time advances
// 1/60 s per frame (run the engine on a virtual clock).
//
//   frames N                 run N frames
//   wait SECONDS             run SECONDS * 60 frames
//   at SECONDS               run frames until the stage's clock reads SECONDS (a picture of a moment
//                            that does not depend on how long the network took before it)
//   until TEXT [SECONDS]     run frames until a visible text contains TEXT (compared as plain Thai)
//   screen ID [SECONDS]      run frames until the screen probe reports ID with its transition over
//                            (SECONDS of wall-clock time, default 10; waits on the network meanwhile)
//   tap X Y | press X Y | move X Y | release X Y
//   drag X1 Y1 X2 Y2 SECONDS moves spread over the frames of SECONDS
//   wheel X Y DY             a wheel or trackpad scroll of DY stage points at X Y (positive: on
//                            towards the end, as a finger moving up), then one frame
//   type TEXT                text input to the focused control
//   key back|enter|backspace|left|right|home|end|delete
//   shot NAME [DIVISOR]      the stage as NAME.png in the shots folder (DIVISOR 2: half size)
//   dump                     one line of JSON: the shown screen, what a screen reader is told of it
//                            ("semantics") and the visible display tree
//   stats                    one line of JSON: GPU bytes and textures (each picture by name and
//                            size), heap in use, resident set and its peak (engine/MemoryStats.h)
//   quit
// The program may add commands of its own (addCommand), such as the app's "changescreen ID".
// Empty lines and lines starting with '#' are skipped without a reply.

#include "engine/Engine.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ScriptPlayer {
 public:
  explicit ScriptPlayer(Engine& engine, std::string shotsFolder = ".");

  // Runs one command; returns the reply (without a line end), or "" for a skipped line.
  std::string execute(std::string_view line);
  // Plays a file, or standard input for "-", writing one flushed reply line per command. Returns 0, or 1
  // when any command failed (for a file) or the file cannot be read.
  int play(const std::string& path, std::ostream& out);
  int play(std::istream& in, std::ostream& out);

  // A command of the program's own: handler gets the rest of the line and returns the reply ("ok ..." or
  // "error ..."). Built-in commands cannot be replaced.
  using Command = std::function<std::string(std::string_view rest)>;
  void addCommand(const std::string& name, Command handler);

  bool quitRequested() const { return quit_; }
  bool anyFailed() const { return failed_; }

 private:
  // One command line, split: its name, the rest as written, and the rest as words.
  struct Call {
    std::string name;
    std::string_view rest;
    std::vector<std::string_view> args;
  };
  using Builtin = std::string (ScriptPlayer::*)(const Call&);
  static const std::map<std::string_view, Builtin>& builtins();

  std::string run(std::string_view command, std::string_view rest);
  std::string frames(const Call& c);
  std::string wait(const Call& c);
  std::string at(const Call& c);
  std::string until(const Call& c);
  std::string screen(const Call& c);
  std::string touch(const Call& c);
  std::string drag(const Call& c);
  std::string wheel(const Call& c);
  std::string type(const Call& c);
  std::string key(const Call& c);
  std::string shot(const Call& c);
  std::string dump(const Call& c);
  std::string stats(const Call& c);
  std::string quit(const Call& c);
  bool waitFor(const std::function<bool()>& done, double wallSeconds);

  Engine& engine_;
  std::string shots_;
  bool quit_ = false;
  bool failed_ = false;
  bool pressed_ = false;
  std::map<std::string, Command> commands_;
};

// The visible display tree below `root` as one line of JSON (the script's dump): each object's kind,
// className, bounds on the stage, alpha, touchable, enabled, text (as plain Thai), blend mode when not
// the parent's or normal, and children; for a container that clips, its clip rectangle on the stage
// ("clip"); for a text, where its glyphs are drawn on the stage ("ink", and "lines", one per line), its
// laid-out and designed font sizes ("size", "formatSize") and its scale to the stage ("scale", x and
// y). With a viewport: where the stage stands in the window and its scale (window pixels per point).
// Before the tree, "semantics": what a screen reader is told (engine/Semantics.h), each node's role,
// label, name, bounds, actionable, and for dialogs and lists their children.
std::string dumpDisplayTree(const DisplayObject& root, const ScreenState* screen,
                            const Viewport* viewport = nullptr);
// The semantic tree alone, as the dump's "semantics" array (the browser's mirror reads it).
std::string semanticTreeJson(const DisplayObject& root);
// True when a visible text below root contains `text` (both compared after plainThai).
bool hasVisibleText(const DisplayObject& root, std::u16string_view text);

}  // namespace engine

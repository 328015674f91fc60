// Runs the thai-shape program as content authors do: text on stdin, shaped text on stdout.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Utf.h"

// POSIX leaves this declaration to the program. It hands the test's own environment to the child.
extern char** environ;

namespace {

// A status of -1 means that the tool did not start or did not exit normally, for instance because
// a signal ended it.
struct Result {
  int status = -1;
  std::string out, err;
};

// Binary mode keeps line ends as they are, which the line-feed checks depend on. A file that
// cannot be opened reads as empty.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

Result runTool(const std::string& input, std::vector<std::string> args = {}) {
  const std::string dir = ::testing::TempDir();
  // The process id keeps test processes running side by side apart. Calls within one process share
  // the names, so they must run one after another.
  const std::string base = dir + "thai_shape_" + std::to_string(::getpid());
  const std::string inPath = base + ".in", outPath = base + ".out", errPath = base + ".err";
  // The temporary stream is destroyed at the end of this statement, so the input is flushed and
  // closed before the child opens it.
  std::ofstream(inPath, std::ios::binary) << input;

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptors 0, 1 and 2 of the child become plain files, so a large output cannot block it the
  // way a full pipe would.
  posix_spawn_file_actions_addopen(&fa, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  std::string program = THAI_SHAPE_PATH;
  // argv points into program and args, so neither may change before the spawn; args is taken by
  // value to give writable strings.
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  Result r;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  EXPECT_EQ(rc, 0) << "cannot start " << program;
  // posix_spawn returns an error number directly, and without a child there is no valid pid to
  // wait for.
  if (rc != 0) return r;
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  // Read only after waitpid, when the child has finished writing.
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

TEST(ThaiShapeTool, ShapesStdinToStdout) {
  const Result r = runTool("ป่า");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, core::u8(u"\u0E1B\uF705\u0E32"));
  EXPECT_EQ(r.err, "");
}

TEST(ThaiShapeTool, OptionsReachTheShaping) {
  EXPECT_EQ(runTool("ป่า\r\n", {"--fix-float=0"}).out, "ป่า\r\n");
  // Covers both spellings, "--name=value" and "--name value". The carriage return becomes a line
  // feed of its own, so "\r\n" turns into two; without the tail rule the tone is U+F70A, not
  // U+F705.
  EXPECT_EQ(runTool("ป่า\r\n", {"--fix-line-feed=1", "--fix-tail", "0"}).out,
            core::u8(u"\u0E1B\uF70A\u0E32\n\n"));
  // Code units 0x80-0xFF of the ds glyphs come out as the UTF-8 of those code points.
  EXPECT_EQ(runTool("ป่า", {"--family=ds"}).out, core::u8(u"\u0E1B\u2020\u0E32"));
  // The letter is U+0E0E - 0x0D60 = U+00AE; the lowered vowel U+00FC is already a ds glyph and
  // stays.
  EXPECT_EQ(runTool("ฎุ", {"--family", "ds", "--output=ascii_ps7"}).out, core::u8(u"\u00AE\u00FC"));
  // U+0E01 - 0x0D60 = 0xA1, and adding 0xF000 gives U+F0A1.
  EXPECT_EQ(runTool("ก", {"--output=multibyte_cs"}).out, core::u8(u"\uF0A1"));
  EXPECT_EQ(runTool("", {}).out, "");
}

TEST(ThaiShapeTool, KeepSymbolsLeavesTheRegisteredSignAlone) {
  // Without the flag the code-page step reads ® as a TIS-620 byte and makes it a Thai letter.
  EXPECT_EQ(runTool("SoravaHoro®").out, core::u8(u"SoravaHoro\u0E0E"));
  // The flag protects only the sign; the words on both sides of it are still shaped.
  EXPECT_EQ(runTool("ป่า® ป่า", {"--keep-symbols"}).out,
            core::u8(u"\u0E1B\uF705\u0E32\u00AE \u0E1B\uF705\u0E32"));
}

TEST(ThaiShapeTool, InvalidUtf8IsRejectedWithItsOffset) {
  // Three Thai characters of three bytes each come first, hence offset 9, counted in bytes from 0.
  // Nothing is written to stdout, not even the valid start.
  const Result r = runTool("ป่า\xE0\xB8 ok");  // a cut-off three-byte sequence at byte 9
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("not valid UTF-8"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("offset 9"), std::string::npos) << r.err;

  EXPECT_NE(runTool("ab\xFF").err.find("offset 2"), std::string::npos);
}

TEST(ThaiShapeTool, BadArgumentsAndHelp) {
  // An unknown value, a number out of range, an unknown option and an option without its value all
  // exit with 2, apart from the 1 used for bad input text.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--family=xx"}, {"--fix-aum=2"}, {"--bogus"}, {"--output"}}) {
    const Result r = runTool("ป่า", args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
  // Requested help counts as success and goes to stdout, whereas the argument errors above write
  // only to stderr.
  const Result help = runTool("", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--fix-yoying-tail"), std::string::npos);
}

}  // namespace

// The clip player whose FFmpeg back end is a module loaded at the first play: the module built with this
// tree, a copy of it, and modules that are missing or no module at all.

#include "ClipMaker.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "platform/desktop/FfmpegVideo.h"
#include "platform/desktop/ModuleVideo.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using platform::VideoStatus;
using platform::desktop::FfmpegStream;
using platform::desktop::FfmpegVideo;
using platform::desktop::ModuleVideo;

// With RTLD_NOLOAD, dlopen gives a handle only if the module is already in the process, so asking
// does not load it. The handle adds a reference, which dlclose returns; otherwise the check itself
// would keep the module loaded.
bool isLoaded(const std::filesystem::path& module) {
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) ::dlclose(handle);
  return handle != nullptr;
}

// Counts lines, not occurrences: a line that holds the text twice counts once.
long linesWith(const platform::test::LogCapture& log, const std::string& part) {
  return std::count_if(log.lines().begin(), log.lines().end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class ModuleVideoTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the temporary directory already exists.
  ModuleVideoTest() { std::filesystem::create_directories(dir.path() / "VDO"); }

  // Frames of the display thread until the stream has finished; the pictures taken.
  int playOut(platform::VideoStream& stream) {
    auto* decoded = dynamic_cast<FfmpegStream*>(&stream);  // the module's stream, seen from here
    EXPECT_NE(decoded, nullptr);
    core::Bitmap b;
    int taken = 0;
    // The limit of 2000 frames, some 33 seconds on the manual clock, ends the loop if a stream
    // never finishes.
    for (int i = 0; i < 2000 && !platform::finished(stream.status()); ++i) {
      // The manual clock does not wait for the decoder. Without this pause it could run ahead, and
      // pictures would be skipped instead of taken.
      if (decoded && stream.status() == VideoStatus::Playing) decoded->waitDecoded(5000);
      taken += stream.takeFrame(b) ? 1 : 0;
      clock.advance(1000.0 / 60);
    }
    return taken;
  }

  // Declared first and therefore destroyed last, so lines logged while the other members are torn
  // down are still captured.
  platform::test::LogCapture log;
  platform::test::TempDir dir;
  core::ManualClock clock;
};

TEST_F(ModuleVideoTest, LoadsTheModuleAtTheFirstPlayAndPlaysThroughIt) {
  std::string error;
  ASSERT_TRUE(cliptest::makeClip((dir.path() / "VDO" / "c.flv").string(), {320, 180, 10, 10, true}, &error))
      << error;
  // A copy of its own, so that no other test of this process has loaded it already.
  const std::filesystem::path module = dir.path() / std::filesystem::path(SH_VIDEO_MODULE).filename();
  std::filesystem::copy_file(SH_VIDEO_MODULE, module);

  ModuleVideo video(module, dir.path(), clock, FfmpegVideo::Options{true, true, true});
  // Neither disconnecting nor connecting may load the module; the checks below see it still
  // absent.
  video.disconnect();
  video.connect();
  EXPECT_TRUE(video.connected());
  EXPECT_FALSE(isLoaded(module));
  EXPECT_FALSE(video.loaded());

  std::unique_ptr<platform::VideoStream> stream = video.play("VDO/c.flv");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(isLoaded(module));
  EXPECT_TRUE(video.loaded());
  // Every picture of the clip is taken, so none is lost on the way through the module.
  EXPECT_EQ(playOut(*stream), 10);
  EXPECT_EQ(stream->status(), VideoStatus::Ended);

  // The module's own diagnostics reach this process's debug output.
  std::unique_ptr<platform::VideoStream> missing = video.play("VDO/none.flv");
  playOut(*missing);
  EXPECT_EQ(missing->status(), VideoStatus::NotFound);
  EXPECT_TRUE(log.contains("video: no clip")) << "the module's log line went elsewhere";
  std::unique_ptr<platform::VideoStream> refused = video.play("../c.flv");
  // A path that leads out of the clip directory fails at once, without any frames being played,
  // and differs from the NotFound of a missing clip.
  EXPECT_EQ(refused->status(), VideoStatus::Failed);
  EXPECT_TRUE(log.contains("refused the clip path \"../c.flv\""));
}

TEST_F(ModuleVideoTest, WithoutAUsableModuleClipsFailAndTheReasonIsLoggedOnce) {
  std::ofstream(dir.path() / "notes.so") << "not a module\n";
  const std::filesystem::path name = std::filesystem::path(SH_VIDEO_MODULE).filename();
  // In turn: a path that does not exist, a text file, a directory, and a bare file name without a
  // directory.
  for (const std::filesystem::path& module :
       {dir.path() / "absent" / name, dir.path() / "notes.so", dir.path(), name}) {
    SCOPED_TRACE(module.string());
    // The log is shared by all four rounds, so each counts from what is already there.
    const long before = linesWith(log, "video: no clip playback");
    ModuleVideo video(module, dir.path(), clock, FfmpegVideo::Options{false, true, true});
    // Three plays but a single line in the log: the failed load is reported once per player, not
    // once per clip.
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<platform::VideoStream> stream = video.play("VDO/c.flv");
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(stream->status(), VideoStatus::Failed);
      // A failed stream must take these calls without harm and stay failed.
      stream->pause();
      stream->resume();
      core::Bitmap b;
      EXPECT_FALSE(stream->takeFrame(b));
      EXPECT_EQ(stream->status(), VideoStatus::Failed);
    }
    EXPECT_FALSE(video.loaded());
    EXPECT_EQ(linesWith(log, "video: no clip playback"), before + 1);
  }
}

TEST(ModuleVideoPath, TheDefaultModuleSitsBesideTheExecutable) {
  // On Linux this link names the running executable, whatever the working directory is.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  core::ManualClock clock;
  // The empty module path is what selects the default location.
  ModuleVideo video({}, "/tmp", clock, FfmpegVideo::Options{});
  EXPECT_EQ(video.modulePath().parent_path(), exe.parent_path());
  EXPECT_EQ(video.modulePath().filename(), std::filesystem::path(SH_VIDEO_MODULE).filename());
}

}  // namespace

// Clip playback with FFmpeg on clips made at test time; play time on a manual clock.

#include "ClipMaker.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "platform/desktop/FfmpegVideo.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using platform::VideoStatus;
using platform::desktop::FfmpegStream;
using platform::desktop::FfmpegVideo;

// Each test gets its own storage root with a VDO folder, a clock that moves only when told to, and
// a player built on both. Play time therefore depends on the calls to advance(), not on how fast
// the machine is.
class VideoTest : public ::testing::Test {
 protected:
  VideoTest() : video(dir.path(), clock, FfmpegVideo::Options{true, true}) {
    std::filesystem::create_directories(dir.path() / "VDO");
  }

  // Returns the full path for reading the file back, while play() takes the path relative to the
  // storage root, such as "VDO/c.flv".
  std::string clip(const std::string& name, cliptest::ClipShape shape = {}) {
    const std::string path = (dir.path() / "VDO" / name).string();
    std::string error;
    EXPECT_TRUE(cliptest::makeClip(path, shape, &error)) << error;
    return path;
  }
  // Moves ownership from the interface pointer to one of the concrete type, whose waitDecoded()
  // and playsSound() the tests use.
  std::unique_ptr<FfmpegStream> play(const std::string& storagePath) {
    std::unique_ptr<platform::VideoStream> s = video.play(storagePath);
    return std::unique_ptr<FfmpegStream>(dynamic_cast<FfmpegStream*>(s.release()));
  }
  // One display frame: waits for the decoder when it has nothing due, then advances the clock 1/60 s.
  bool frame(FfmpegStream& s, core::Bitmap& out) {
    // Without this wait a slow decoder could miss its moment on the manual clock, and the count of
    // pictures would vary from run to run.
    if (s.status() == VideoStatus::Playing) s.waitDecoded(5000);
    const bool took = s.takeFrame(out);
    clock.advance(1000.0 / 60);
    return took;
  }
  // Frames until the stream ends (or maxFrames); the number of pictures taken.
  int playOut(FfmpegStream& s, int maxFrames = 2000) {
    // The limit of 2000 steps is about 33 seconds of play time. It keeps a stream that never
    // finishes from hanging the test; callers then see the wrong status.
    core::Bitmap b;
    int taken = 0;
    for (int i = 0; i < maxFrames && !platform::finished(s.status()); ++i) taken += frame(s, b) ? 1 : 0;
    return taken;
  }
  // Pixels are four bytes each in rows without padding. The first three go into one number, so
  // 0x12, 0x34, 0x56 give 0x123456, and the fourth is ignored.
  static std::uint32_t rgb(const core::Bitmap& b, int x, int y) {
    const std::uint8_t* p = &b.pixels[(static_cast<std::size_t>(y) * b.width + x) * 4];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }
  // Each channel may differ by up to 40. 0xE01010 is near 0xFF0000 (differences of 31, 16 and 16),
  // while 0xD00000 is not, its first channel being 47 away.
  static bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {16, 8, 0})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 40)
        return false;
    return true;
  }

  // The order of these fields matters: video is constructed from dir and clock, so they must come
  // before it, and it is destroyed before them.
  platform::test::TempDir dir;
  core::ManualClock clock;
  FfmpegVideo video;
};

TEST_F(VideoTest, PlaysEveryFrameInOrderPausesAndEnds) {
  for (bool sound : {false, true}) {
    SCOPED_TRACE(sound ? "with sound" : "silent");
    clip("c.flv", {320, 180, 10, 10, sound});
    std::unique_ptr<FfmpegStream> s = play("VDO/c.flv");
    ASSERT_NE(s, nullptr);
    core::Bitmap b;
    int taken = 0;
    while (taken < 3) taken += frame(*s, b) ? 1 : 0;
    // Asked only after three pictures were taken, when playback is certainly under way.
    EXPECT_EQ(s->playsSound(), sound);  // the dummy output of SDL takes it
    ASSERT_EQ(b.width, 320);
    ASSERT_EQ(b.height, 180);
    // The sample points lie 10 pixels in from the edges, one in each corner, so a picture that is
    // mirrored, upside down or has its channels swapped does not pass.
    EXPECT_TRUE(near(rgb(b, 10, 10), cliptest::kTopLeft)) << std::hex << rgb(b, 10, 10);
    EXPECT_TRUE(near(rgb(b, 310, 10), cliptest::kTopRight)) << std::hex << rgb(b, 310, 10);
    EXPECT_TRUE(near(rgb(b, 10, 170), cliptest::kBottomLeft)) << std::hex << rgb(b, 10, 170);
    EXPECT_TRUE(near(rgb(b, 310, 170), cliptest::kBottomRight)) << std::hex << rgb(b, 310, 170);

    // Paused, time goes by and nothing moves; resumed, the clip goes on where it stood.
    s->pause();
    EXPECT_EQ(s->status(), VideoStatus::Paused);
    // Five seconds pass on the clock. If they counted as play time, the resumed clip would stand
    // five seconds further on.
    clock.advance(5000);
    EXPECT_FALSE(s->takeFrame(b));
    s->resume();
    EXPECT_EQ(s->status(), VideoStatus::Playing);
    taken += playOut(*s);
    EXPECT_EQ(s->status(), VideoStatus::Ended);
    // The three pictures taken before the pause and those after it add up to 10, so none was lost
    // or shown twice.
    EXPECT_EQ(taken, 10);
  }
}

TEST_F(VideoTest, LargeClipsComeDownToTheSurfaceSize) {
  clip("big.flv", {1920, 1080, 2, 10, false});
  std::unique_ptr<FfmpegStream> s = play("VDO/big.flv");
  core::Bitmap b;
  // Stops at the first picture, or at a final status, so a clip that fails to decode gives a
  // failed check below instead of an endless loop.
  while (!frame(*s, b) && !platform::finished(s->status())) {
  }
  // Both sides shrink by the same factor, 1920 * 2/3 = 1280 and 1080 * 2/3 = 720, so the picture
  // keeps its proportions.
  EXPECT_EQ(b.width, 1280);
  EXPECT_EQ(b.height, 720);
}

// Even a refused path yields a stream rather than null, and the reason is read from its status.
// One good clip supplies the bytes for the cut ones.
TEST_F(VideoTest, MissingUnreadableAndRefusedClipsEndInAStatus) {
  const std::string whole = clip("whole.flv", {320, 180, 20, 10, true});
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir.path() / "VDO" / name, std::ios::binary) << content;
  };
  write("truncated.flv", bytes.substr(0, bytes.size() / 3));
  write("header.flv", bytes.substr(0, 20));
  write("text.flv", "this is not a video at all\n");
  write("empty.flv", "");
  std::filesystem::create_directories(dir.path() / "VDO" / "folder.flv");
  std::ofstream(dir.path() / "outside.flv") << "x";

  // A list of statuses, because the cut clip may properly finish in either of two ways.
  struct Case {
    const char* path;
    std::vector<VideoStatus> allowed;
  };
  const Case cases[] = {
      {"VDO/missing.flv", {VideoStatus::NotFound}},
      {"VDO/folder.flv", {VideoStatus::NotFound}},
      {"VDO/text.flv", {VideoStatus::Failed}},
      {"VDO/empty.flv", {VideoStatus::Failed}},
      {"VDO/header.flv", {VideoStatus::Failed}},
      // What survives of a cut file plays, then the clip ends (or fails where the cut falls).
      {"VDO/truncated.flv", {VideoStatus::Ended, VideoStatus::Failed}},
      {"", {VideoStatus::Failed}},
      {"VDO/../outside.flv", {VideoStatus::Failed}},
      {"../outside.flv", {VideoStatus::Failed}},
      {"/etc/passwd", {VideoStatus::Failed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<FfmpegStream> s = play(c.path);
    // Returns at once for a stream that has already failed; for the others it runs until the
    // decoder reports an end.
    playOut(*s);
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), s->status()), c.allowed.end())
        << static_cast<int>(s->status());
  }
  // A stream dropped while it decodes stops its worker.
  std::unique_ptr<FfmpegStream> s = play("VDO/whole.flv");
  // Dropped right after play(), before a picture is taken, so the destructor has to deal with a
  // worker that may still be busy.
  s.reset();
  // The path rule is also asked directly, since a status of Failed alone does not tell a refused
  // path from an unreadable file.
  EXPECT_FALSE(FfmpegVideo::acceptablePath("a/../../b"));
  EXPECT_TRUE(FfmpegVideo::acceptablePath("VDO/a.flv"));
}

}  // namespace

/*
 * Checks that pixels survive being written as PNG and read back, and that bad input is refused
 * without leaving memory or files behind. Pictures are made in memory by the helpers, then decoded
 * both from byte strings and from files. For the refusals a hook counts the decoder's pixel
 * buffers in counters shared by the whole file, which tells a failure at the header from one that
 * comes after the buffer was allocated.
 */
#include "PictureFiles.h"
#include "TestSupport.h"
#include "platform/PictureCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

using test::TempDir;

// Shared by the hook and the tests that read them; building an AllocationWatch sets both back to
// zero.
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> largestAllocation{0};

// Calls with 100 and then 40 bytes leave a count of 2 and a largest size of 100.
void countAllocation(std::size_t bytes) {
  ++allocations;
  if (bytes > largestAllocation) largestAllocation = bytes;
}

// Watches every pixel buffer the decoder allocates while it lives.
struct AllocationWatch {
  // The counters are zeroed before the hook goes in, so they hold just what is allocated during
  // this watch.
  AllocationWatch() {
    allocations = 0;
    largestAllocation = 0;
    setPixelAllocationHook(countAllocation);
  }
  // This removes the hook and does not put back an earlier one, so two watches must not overlap.
  ~AllocationWatch() { setPixelAllocationHook(nullptr); }
};

TEST(PictureCodec, PngRoundTripsExactlyAndJpegDecodes) {
  TempDir dir;
  // Alpha falls from 255 to 15 across the five columns, so the equality below also shows that
  // translucent pixels keep their exact colour.
  const core::Bitmap original = test::gradient(5, 3);
  const std::string path = (dir.path() / "p.png").string();
  std::string error;
  ASSERT_TRUE(savePng(original, path, &error)) << error;

  core::Bitmap fromFile;
  ASSERT_TRUE(decodePictureFile(path, fromFile, &error)) << error;
  EXPECT_EQ(fromFile.width, 5);
  EXPECT_EQ(fromFile.height, 3);
  EXPECT_EQ(fromFile.pixels, original.pixels);

  core::Bitmap fromMemory;
  ASSERT_TRUE(decodePicture(test::readFile(path), fromMemory, &error)) << error;
  EXPECT_EQ(fromMemory.pixels, original.pixels);

  core::Bitmap photo;
  ASSERT_TRUE(decodePicture(test::jpegBytes(8, 4), photo, &error)) << error;
  EXPECT_EQ(photo.width, 8);
  EXPECT_EQ(photo.height, 4);
  // Four bytes per pixel come back even though JPEG has no alpha: 8 * 4 * 4 = 128 bytes, with
  // alpha filled in as 255.
  ASSERT_EQ(photo.pixels.size(), 8u * 4 * 4);
  EXPECT_NEAR(photo.pixels[1], 200, 8);  // lossy, but green
  EXPECT_EQ(photo.pixels[3], 255);
}

// Rows made a band at a time give the same file; rows that cannot be made leave no file behind.
TEST(PictureCodec, PngFromBandsOfRowsIsTheSameAndAFailedBandLeavesNoFile) {
  TempDir dir;
  const core::Bitmap original = test::gradient(7, 11);
  const std::string path = (dir.path() / "bands.png").string();
  std::vector<int> firsts;
  // Called with the first row of a band and its row count; it must fill count * 7 * 4 bytes. The
  // band starting at row 4 is read from byte 112 of the original.
  const PngRows rows = [&](int first, int count, std::uint8_t* out) {
    firsts.push_back(first);
    std::copy_n(original.pixels.data() + static_cast<std::size_t>(first) * 7 * 4, count * 7 * 4, out);
    return true;
  };
  std::string error;
  ASSERT_TRUE(savePngRows(7, 11, 4, rows, path, &error)) << error;
  // 11 rows in bands of 4 make bands of 4, 4 and 3 rows, asked for in order from the top.
  EXPECT_EQ(firsts, (std::vector<int>{0, 4, 8}));
  core::Bitmap back;
  ASSERT_TRUE(decodePictureFile(path, back, &error)) << error;
  EXPECT_EQ(back.pixels, original.pixels);

  const std::string broken = (dir.path() / "broken.png").string();
  // The first band succeeds and the one starting at row 4 fails, so the save stops after work has
  // begun, which is when a partial file could be left.
  const PngRows failing = [&](int first, int count, std::uint8_t* out) {
    return first == 0 && rows(first, count, out);
  };
  EXPECT_FALSE(savePngRows(7, 11, 4, failing, broken, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(broken));
}

// A few kilobytes that declare 20000 x 20000 (1.6 GB decoded): refused from the header, before a pixel
// buffer is allocated; pictures as large as the app's largest still decode.
TEST(PictureCodec, PictureBombsAreRefusedFromTheHeaderWithoutAllocatingTheirPixels) {
  // Both are sound 16 x 16 pictures, so after patching the declared size is what is wrong with
  // them.
  const std::string png = test::pngBytes(test::gradient(16, 16));
  const std::string jpeg = test::jpegBytes(16, 16);
  struct Case {
    const char* label;
    std::string bytes;
    bool decodes;
  };
  // The sizes show two separate limits. 4097 x 16 is just 65552 pixels, so a side is limited by
  // itself; 2049 x 2049 is 4198401 pixels and refused although a 2880 wide picture passes, so the
  // area is limited too.
  const std::vector<Case> cases = {
      {"png 20000 x 20000", test::withPngSize(png, 20000, 20000), false},
      {"png 4097 wide", test::withPngSize(png, 4097, 16), false},
      {"png 2049 x 2049", test::withPngSize(png, 2049, 2049), false},
      {"jpeg 20000 x 20000", test::withJpegSize(jpeg, 20000, 20000), false},
      {"jpeg 60000 x 1", test::withJpegSize(jpeg, 60000, 1), false},
      {"png 2880 x 366 (the town)", test::pngBytes(test::gradient(2880, 366)), true},
      {"jpeg 1440 x 1280 (the sky)", test::jpegBytes(1440, 1280), true},
  };
  for (const Case& c : cases) {
    AllocationWatch watch;
    core::Bitmap out;
    std::string error;
    const bool ok = decodePicture(c.bytes, out, &error);
    EXPECT_EQ(ok, c.decodes) << c.label << ": " << error;
    if (c.decodes) {
      // One buffer, exactly the size of the result, so no second full copy of the pixels passes
      // through the hook. For 2880 x 366 that is 4216320 bytes.
      EXPECT_EQ(allocations.load(), 1u) << c.label;
      EXPECT_EQ(largestAllocation.load(), out.pixels.size()) << c.label;
    } else {
      EXPECT_EQ(allocations.load(), 0u) << c.label;
      // The message must give the size as the reason; a general decoding error would not show that
      // the limit did the refusing.
      EXPECT_NE(error.find("larger than"), std::string::npos) << c.label << ": " << error;
      EXPECT_TRUE(out.empty()) << c.label;
    }
  }
}

TEST(PictureCodec, BrokenPicturesFailAndLeaveNothingAllocated) {
  TempDir dir;
  // The noise keeps the PNG from compressing to little more than its header, so half of it still
  // holds a whole header and some image data.
  const std::string png = test::pngBytes(test::gradient(64, 64, /*noisy=*/true));
  struct Case {
    const char* label;
    std::string bytes;
    bool allocates;  // fails only after its pixels were allocated
  };
  const std::vector<Case> cases = {
      {"empty", "", false},
      {"not a picture", "<html>not a picture</html>", false},
      {"png cut in its image data", png.substr(0, png.size() / 2), true},
      {"png signature only", png.substr(0, 8), false},
      {"jpeg header only", test::jpegBytes(16, 16).substr(0, 20), false},
  };
  for (const auto& [label, bytes, allocates] : cases) {
    AllocationWatch watch;
    core::Bitmap out;
    out.width = 1;  // whatever was there goes
    out.height = 1;
    out.pixels.assign(4, 1);
    std::string error;
    EXPECT_FALSE(decodePicture(bytes, out, &error)) << label;
    EXPECT_FALSE(error.empty()) << label;
    EXPECT_TRUE(out.empty()) << label;
    // Clearing a vector keeps its memory; a capacity of zero shows that the buffer was released.
    EXPECT_EQ(out.pixels.capacity(), 0u) << label;
    // The cut PNG has a sound header, so its pixels are allocated before the data runs out. The
    // others fail before that point.
    EXPECT_EQ(allocations.load() > 0, allocates) << label;

    const auto path = dir.path() / "broken";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // decoder opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_FALSE(decodePictureFile(path.string(), out, &error)) << label;
    EXPECT_EQ(out.pixels.capacity(), 0u) << label;
  }
  core::Bitmap out;
  std::string error;
  EXPECT_FALSE(decodePictureFile((dir.path() / "missing.png").string(), out, &error));
  EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
  // Missing parent folders are not created; the save fails instead.
  EXPECT_FALSE(savePng(test::gradient(2, 2), (dir.path() / "no" / "such" / "x.png").string(), &error));
}

}  // namespace
}  // namespace platform

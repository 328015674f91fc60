#include "core/PngText.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The smallest PNG: a 1 x 1 grey picture (signature, IHDR, IDAT, IEND).
const std::string kPng(
    "\x89PNG\r\n\x1a\n"
    "\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\0\0\0\0\x3a\x7e\x9b\x55"
    "\0\0\0\x0aIDAT\x78\x9c\x63\x60\0\0\0\x02\0\x01\xe5\x27\xde\xfc"
    "\0\0\0\0IEND\xae\x42\x60\x82",
    8 + 25 + 22 + 12);

TEST(PngText, WrittenChunksAreFoundAndEverythingElseIsNot) {
  const fs::path file = fs::temp_directory_path() / ("sh_pngtext_" + std::to_string(::getpid()) + ".png");
  auto save = [&](const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  };
  std::string png = kPng;
  ASSERT_TRUE(core::addPngText(png, "Pixels per point", "0.5"));
  ASSERT_TRUE(core::addPngText(png, "Title", "sky"));
  save(png);
  EXPECT_EQ(core::pngText(file, "Pixels per point"), "0.5");
  EXPECT_EQ(core::pngText(file, "Title"), "sky");
  EXPECT_EQ(core::pngText(file, "Pixels"), std::nullopt);  // a keyword matches whole
  // The header stays first: the chunk goes in after it.
  EXPECT_EQ(png.compare(12, 4, "IHDR"), 0);
  EXPECT_EQ(png.compare(33 + 4, 4, "tEXt"), 0);

  // Not a PNG, cut short, or no such file: nothing, and no crash.
  save("GIF89a");
  EXPECT_EQ(core::pngText(file, "Title"), std::nullopt);
  save(png.substr(0, 40));
  EXPECT_EQ(core::pngText(file, "Title"), std::nullopt);
  fs::remove(file);
  EXPECT_EQ(core::pngText(file, "Title"), std::nullopt);

  std::string notPng = "hello";
  EXPECT_FALSE(core::addPngText(notPng, "Title", "x"));
  EXPECT_EQ(notPng, "hello");
  png = kPng;
  EXPECT_FALSE(core::addPngText(png, "", "x"));
  EXPECT_FALSE(core::addPngText(png, std::string(80, 'k'), "x"));
  EXPECT_EQ(png, kPng);
  std::string oddHeader = kPng;  // a header that claims another length: no place to put the chunk
  oddHeader[11] = 14;
  EXPECT_FALSE(core::addPngText(oddHeader, "Title", "x"));
}

}  // namespace

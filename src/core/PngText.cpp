/*
 * Reads and adds the short text notes a PNG can carry, without decoding the picture. Reading walks
 * the chunks from the signature on and stops at the picture data, so its cost doesn't grow with
 * the image. Writing works on a whole PNG in memory and puts the new chunk ahead of the others,
 * where the reader meets it first.
 */
#include "core/PngText.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <fstream>

namespace core {

namespace {

constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
// 33 bytes: the length field sits at offset 8, the type at 12, and the first chunk after the
// header starts at 33.
constexpr std::size_t kHeaderEnd = 8 + 4 + 4 + 13 + 4;  // signature, IHDR length, type, data, CRC
// Text ahead of the picture data is small; a file that claims more is not worth reading.
constexpr std::uint32_t kMaxText = 64 * 1024;

std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void putBe32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

bool validKeyword(std::string_view k) {
  if (k.empty() || k.size() > 79 || k.front() == ' ' || k.back() == ' ') return false;
  for (unsigned char c : k)
    if (c < 32 || (c > 126 && c < 161)) return false;
  return true;
}

}  // namespace

PngTexts pngTexts(const std::filesystem::path& file) {
  PngTexts texts;
  std::ifstream in(file, std::ios::binary);
  std::array<char, 8> sig{};
  if (!in.read(sig.data(), 8) || std::string_view(sig.data(), 8) != kSignature) return texts;
  for (;;) {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) return texts;
    const std::uint32_t length = be32(head);
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "IDAT" || type == "IEND") return texts;
    if (type == "tEXt" && length <= kMaxText) {
      std::string data(length, '\0');
      if (!in.read(data.data(), length)) return texts;
      // A chunk with no zero byte has no keyword and is dropped. emplace keeps the entry already
      // there, so a repeated keyword doesn't overwrite the first.
      if (const std::size_t nul = data.find('\0'); nul != std::string::npos)
        texts.emplace(data.substr(0, nul), data.substr(nul + 1));
      in.seekg(4, std::ios::cur);  // CRC
    } else {
      in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
    }
    if (!in) return texts;
  }
}

std::optional<std::string> pngText(const PngTexts& texts, std::string_view keyword) {
  const auto it = texts.find(keyword);
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> pngText(const std::filesystem::path& file, std::string_view keyword) {
  return pngText(pngTexts(file), keyword);
}

bool addPngText(std::string& png, std::string_view keyword, std::string_view text) {
  // The header is always 13 bytes: the chunk goes in right after it.
  if (!validKeyword(keyword) || png.size() < kHeaderEnd || png.compare(0, 8, kSignature) != 0 ||
      be32(reinterpret_cast<const unsigned char*>(png.data()) + 8) != 13 || png.compare(12, 4, "IHDR") != 0)
    return false;
  std::string chunk;
  // Keyword "scale" with text "2" gives 5 + 1 + 1 = 7; the length leaves out the type and the CRC.
  putBe32(chunk, static_cast<std::uint32_t>(keyword.size() + 1 + text.size()));
  chunk += "tEXt";
  chunk += keyword;
  chunk.push_back('\0');
  chunk += text;
  // The CRC covers type and data but not the length, hence the 4 skipped bytes. It is computed
  // before putBe32 appends to chunk, so body still points at valid memory.
  const auto* body = reinterpret_cast<const Bytef*>(chunk.data() + 4);
  putBe32(chunk, static_cast<std::uint32_t>(crc32(0, body, static_cast<uInt>(chunk.size() - 4))));
  png.insert(kHeaderEnd, chunk);
  return true;
}

}  // namespace core

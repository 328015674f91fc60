#pragma once
// Test pictures that say something about themselves: a text chunk added to a PNG file in place.

#include "core/PngText.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace engine::test {

inline bool markPng(const std::filesystem::path& file, const char* keyword, const std::string& text) {
  std::string png;
  {
    std::ifstream in(file, std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!core::addPngText(png, keyword, text)) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << png;
  return static_cast<bool>(out);
}

}  // namespace engine::test

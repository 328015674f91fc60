// Where the generated files go, and the atlas packer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Gfx.h"

namespace artgen {

class Output {
 public:
  explicit Output(std::filesystem::path root) : root_(std::move(root)) {}
  // Both throw std::runtime_error on failure; `rel` is relative to the output folder.
  void png(const std::string& rel, const Image& image);
  // A picture stored at `pixelsPerPoint` of its laid-out size (soft art keeps no more pixels than it
  // has detail, art shown smaller keeps only what is shown); the file says so for the app's loader.
  void scaledPng(const std::string& rel, const Image& image, double pixelsPerPoint);
  // A picture drawn at its laid-out size, stored at `pixelsPerPoint` of it (filtered down).
  void shrunkPng(const std::string& rel, const Image& image, double pixelsPerPoint);
  // A picture without its fully transparent margins; the file gives where the rest sat ("Trim": left,
  // top, full width, full height), so it lays out as before. Only for pictures drawn whole (no custom
  // texture coordinates, no repeat).
  void trimmedPng(const std::string& rel, Image image);
  void text(const std::string& rel, const std::string& content);
  int filesWritten() const { return files_; }

 private:
  std::filesystem::path prepare(const std::string& rel);
  void writeMarked(const std::string& rel, const Image& image, const char* keyword, const std::string& text);
  std::filesystem::path root_;
  int files_ = 0;
};

// Sub-pictures packed into one picture with an XML descriptor of the same base name.
class Atlas {
 public:
  void add(std::string name, Image image);
  // Writes `folder` + base + ".png" and ".xml" (folder is "" or ends with "/").
  void write(Output& out, const std::string& folder, const std::string& base) const;

  static constexpr int kPadding = 2;

 private:
  struct Entry {
    std::string name;
    Image image;
  };
  std::vector<Entry> entries_;
};

}  // namespace artgen

#pragma once
// Text chunks of PNG files: pictures carry small facts about themselves (the art tools write the scale a
// picture is drawn at, the asset store reads it) without a second file beside them.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace core {

using PngTexts = std::map<std::string, std::string, std::less<>>;

// Every tEXt chunk ahead of the picture data, by keyword (the first of each), as far as the file reads;
// empty when there is none, or it is not a PNG.
PngTexts pngTexts(const std::filesystem::path& file);
// One of them; nullopt when there is none.
std::optional<std::string> pngText(const PngTexts& texts, std::string_view keyword);
std::optional<std::string> pngText(const std::filesystem::path& file, std::string_view keyword);

// Inserts a tEXt chunk right after the header of the PNG held in `png`. False (and `png` unchanged) when
// it is not a PNG, or keyword is not 1 to 79 printable Latin-1 characters.
bool addPngText(std::string& png, std::string_view keyword, std::string_view text);

}  // namespace core

#pragma once
// The font registry: families by name, each with a regular and optionally a bold face (TrueType files).
// Process-wide, display thread only; text fields name a family in their format.

#include <string>

namespace engine {

class Fonts {
 public:
  static void registerFamily(const std::string& family, const std::string& regularPath,
                             const std::string& boldPath = {});
  static bool hasFamily(const std::string& family);
  // A family that is not registered draws with the first one registered (and a line on the debug output);
  // an empty name is the first one registered.
};

}  // namespace engine

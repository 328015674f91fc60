#pragma once
// How a picture's pixels combine with what lies below; shared by the display tree and the GPU back ends.

namespace engine {

enum class BlendMode {
  Auto,  // the parent's mode (Normal at the root)
  Normal,
  Add,
  Screen,
  Multiply,
  None,  // no blending: overwrites
};

}  // namespace engine

#pragma once
// What the process holds: pictures resident on the GPU, the heap in use and the resident set. Read by
// the script's `stats` command and logged by the application at each screen change.

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

class GpuBackend;

struct MemoryStats {
  std::size_t gpuBytes = 0;           // pictures on the GPU (RGBA), glyph pages included
  std::size_t textures = 0;           // GPU pictures alive
  std::size_t heapBytes = 0;          // allocated from the heap, 0 where unknown
  std::size_t residentBytes = 0;      // the resident set, 0 where unknown
  std::size_t peakResidentBytes = 0;  // its peak so far, 0 where unknown
  // One entry per picture: the file's base name (or "bitmap" for one made in memory) and its size,
  // "BG_Sky 720x1280", sorted.
  std::vector<std::string> pictures;
};

MemoryStats memoryStats(const GpuBackend& gpu);
// Gives the heap's free pages back to the system (after a screen's pictures went, say).
void returnFreeMemory();
// One line for the log: "gpu 44.1 MB in 17 textures, heap 65.0 MB, resident 180.2 MB (peak 190.0 MB)".
std::string describe(const MemoryStats& stats);
// One JSON object with every field (the script's reply).
std::string toJson(const MemoryStats& stats);

}  // namespace engine

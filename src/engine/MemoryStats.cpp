/*
 * Takes a snapshot of the program's memory use and renders it as one line of text or as JSON.
 * memoryStats asks the GPU backend about its pictures, then the allocator and the system for heap
 * and resident sizes, with each source chosen at compile time by sanitizer, C library and target.
 * describe and toJson read the finished snapshot alone and query nothing themselves.
 */
#include "engine/MemoryStats.h"

#include "engine/Gpu.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

// gcc names ASan with a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define SH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SH_ASAN 1
#endif
#endif

#if defined(SH_ASAN)
// The sanitizer's allocator replaces glibc's, whose statistics then read zero.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) || defined(__EMSCRIPTEN__)
#include <malloc.h>
#endif

namespace engine {

namespace {

#if !defined(__wasm__)
// A "VmRSS:  1234 kB" line of /proc/self/status, in bytes; 0 where there is none.
std::size_t statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The colon must follow the key directly, so a key that is just the start of a longer field
    // name does not match. The size test comes first to keep the index in range.
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':')
      continue;
    std::istringstream s(line.substr(key.size() + 1));
    std::size_t kb = 0;
    // Extraction skips the padding and stops before the unit: "  1234 kB" gives 1234, returned as
    // 1263616 bytes.
    s >> kb;
    return kb * 1024;
  }
  return 0;
}
#endif

std::string megabytes(std::size_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return buf;
}

}  // namespace

MemoryStats memoryStats(const GpuBackend& gpu) {
  MemoryStats m;
  m.gpuBytes = gpu.pictureBytes();
  m.textures = gpu.pictureCount();
  for (const GpuPicture* p : gpu.livePictures()) {
    const std::string& path = p->source().path;
    std::string name = path.empty() ? "bitmap" : std::filesystem::path(path).stem().string();
    m.pictures.push_back(name + " " + std::to_string(p->width()) + "x" + std::to_string(p->height()));
  }
  // Sorted by name, so the list does not depend on the order in which the backend keeps its
  // pictures.
  std::sort(m.pictures.begin(), m.pictures.end());
#if defined(SH_ASAN)
  m.heapBytes = __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
  const struct mallinfo2 mi = mallinfo2();
  // uordblks counts what is in use in malloc's arenas; large blocks mapped on their own are
  // counted apart, in hblkhd.
  m.heapBytes = mi.uordblks + mi.hblkhd;
#elif defined(__EMSCRIPTEN__)
  m.heapBytes = static_cast<std::size_t>(mallinfo().uordblks);
#endif
#if defined(__wasm__)
  // The browser's memory for the app: it grows and never shrinks, so it is its own peak too.
  m.residentBytes = m.peakResidentBytes = __builtin_wasm_memory_size(0) * 65536;
#else
  m.residentBytes = statusKb("VmRSS");
  m.peakResidentBytes = statusKb("VmHWM");
#endif
  return m;
}

void returnFreeMemory() {
#if defined(__GLIBC__) && !defined(SH_ASAN)
  malloc_trim(0);
#endif
}

std::string describe(const MemoryStats& m) {
  return "gpu " + megabytes(m.gpuBytes) + " in " + std::to_string(m.textures) + " textures, heap " +
         megabytes(m.heapBytes) + ", resident " + megabytes(m.residentBytes) + " (peak " +
         megabytes(m.peakResidentBytes) + ")";
}

std::string toJson(const MemoryStats& m) {
  std::string out = "{\"gpuBytes\":" + std::to_string(m.gpuBytes) +
                    ",\"textures\":" + std::to_string(m.textures) +
                    ",\"heapBytes\":" + std::to_string(m.heapBytes) +
                    ",\"residentBytes\":" + std::to_string(m.residentBytes) +
                    ",\"peakResidentBytes\":" + std::to_string(m.peakResidentBytes) + ",\"pictures\":[";
  for (std::size_t i = 0; i < m.pictures.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : m.pictures[i]) {
      if (c == '"' || c == '\\') out += '\\';
      // Control characters are dropped, not escaped. The cast keeps the bytes of UTF-8 text,
      // negative where char is signed, from being taken for them.
      if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    out += '"';
  }
  out += "]}";
  return out;
}

}  // namespace engine

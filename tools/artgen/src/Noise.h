// Seeded randomness: every "random" placement comes from a fixed seed, so the pictures are the same bytes on
// every run.
#pragma once

#include <cmath>
#include <cstdint>

namespace artgen {

// splitmix64: small, fast and fully specified (unlike the standard library's distributions).
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  int below(int n) { return static_cast<int>(uniform() * n); }

 private:
  uint64_t s_;
};

// Value noise with smooth interpolation; periodic in x when periodX > 0 (in lattice cells).
class Noise {
 public:
  explicit Noise(uint32_t seed) : seed_(seed) {}

  double value(double x, double y, int periodX = 0) const {
    const double fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = smooth(x - fx), ty = smooth(y - fy);
    int ix1 = ix + 1;
    if (periodX > 0) {
      ix = wrap(ix, periodX);
      ix1 = wrap(ix1, periodX);
    }
    const double a = lattice(ix, iy), b = lattice(ix1, iy);
    const double c = lattice(ix, iy + 1), d = lattice(ix1, iy + 1);
    const double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
  }

  // Sum of octaves, result roughly in 0..1.
  double fbm(double x, double y, int octaves, int periodX = 0) const {
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
      sum += amp * value(x, y, periodX);
      norm += amp;
      x *= 2;
      y *= 2;
      if (periodX > 0) periodX *= 2;
      amp *= 0.5;
    }
    return sum / norm;
  }

 private:
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  static int wrap(int i, int p) { return ((i % p) + p) % p; }
  double lattice(int x, int y) const {
    uint32_t h =
        static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed_ * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
  }
  uint32_t seed_;
};

}  // namespace artgen

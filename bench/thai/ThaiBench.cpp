// Thai shaping throughput on real text: thai::Shaper (the shaping behind ThaiUtil::fix) beside libthai's
// Windows-glyph renderer and HarfBuzz with a TLWG face, all on the same input, in MB/s of UTF-8 input and
// time per UTF-16 unit of the whole text.
//
// Input: Debian's hunspell-th word list (one word a line, "/flags" stripped), joined with newlines.
// Paths can be changed with THAI_BENCH_DIC and THAI_BENCH_FONT.

#include <benchmark/benchmark.h>
#include <harfbuzz/hb.h>
#include <thai/thrend.h>
#include <thai/thwchar.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "text/ThaiForms.h"

namespace {

constexpr char kDefaultDic[] = "/usr/share/hunspell/th_TH.dic";
constexpr char kDefaultFont[] = "/usr/share/fonts/truetype/tlwg/Waree.ttf";

const char* pathFromEnv(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

struct Input {
  std::string utf8;
  std::u16string utf16;
  std::vector<std::pair<std::size_t, std::size_t>> lines16;  // offset, length in utf16
  std::vector<std::vector<thwchar_t>> chunks;                // NUL-free wide text, cut at line ends
};

// Time per UTF-16 unit of the whole text (shown as seconds per unit).
void perUnit(benchmark::State& state, std::size_t units) {
  state.counters["per_unit"] =
      benchmark::Counter(static_cast<double>(units),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

Input& input() {
  static Input in;
  return in;
}

bool loadInput(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::string line;
  std::getline(f, line);  // the word count
  Input& in = input();
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const auto slash = line.find('/'); slash != std::string::npos) line.resize(slash);
    if (line.empty()) continue;
    in.utf8 += line;
    in.utf8.push_back('\n');
  }
  if (in.utf8.empty()) return false;
  in.utf16 = core::utf8ToUtf16Lossy(in.utf8);

  for (std::size_t start = 0; start < in.utf16.size();) {
    std::size_t end = in.utf16.find(u'\n', start);
    if (end == std::u16string::npos) end = in.utf16.size();
    in.lines16.emplace_back(start, end - start);
    start = end + 1;
  }
  // libthai takes NUL-terminated TIS-620; one call per ~4K characters keeps its per-call cost small.
  std::vector<thwchar_t> chunk;
  for (char16_t c : in.utf16) {
    chunk.push_back(static_cast<thwchar_t>(c));
    if (c == u'\n' && chunk.size() >= 4096) {
      in.chunks.push_back(std::move(chunk));
      chunk.clear();
    }
  }
  if (!chunk.empty()) in.chunks.push_back(std::move(chunk));
  return true;
}

void BM_Shape_Utf16(benchmark::State& state) {
  const Input& in = input();
  const std::u16string_view text(in.utf16);
  for (auto _ : state) {
    std::u16string out = thai::Shaper::standard().shape(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.utf8.size()));
  perUnit(state, in.utf16.size());
}

// The same, from UTF-8 to UTF-8 (the text's conversion both ways included).
void BM_Shape_Utf8(benchmark::State& state) {
  const Input& in = input();
  const std::string_view text(in.utf8);
  for (auto _ : state) {
    std::string out = thai::Shaper::standard().shapeUtf8(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.utf8.size()));
  perUnit(state, in.utf16.size());
}

// The UTF-8 conversions alone, to show how much of the line above they take.
void BM_CoreUtfRoundTrip(benchmark::State& state) {
  const Input& in = input();
  for (auto _ : state) {
    std::string out = core::utf16ToUtf8(core::utf8ToUtf16Lossy(in.utf8));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.utf8.size()));
  perUnit(state, in.utf16.size());
}

// Once per word (one line of the list, without its line end), as screens shape their short texts: a new
// string per word, as ThaiUtil::fix(text) returns it.
void BM_Shape_PerWord(benchmark::State& state) {
  const Input& in = input();
  const std::u16string_view text(in.utf16);
  const thai::Shaper& shaper = thai::Shaper::standard();
  for (auto _ : state) {
    for (const auto& [offset, length] : in.lines16) {
      std::u16string out = shaper.shape(text.substr(offset, length));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.utf8.size()));
  perUnit(state, in.utf16.size());
}

// The same into one buffer kept from word to word, as ThaiUtil::fix(text, out).
void BM_Shape_PerWordIntoBuffer(benchmark::State& state) {
  const Input& in = input();
  const std::u16string_view text(in.utf16);
  const thai::Shaper& shaper = thai::Shaper::standard();
  std::u16string out;
  for (auto _ : state) {
    for (const auto& [offset, length] : in.lines16) {
      shaper.shape(text.substr(offset, length), out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.utf8.size()));
  perUnit(state, in.utf16.size());
}

// Only a new string per word with the word copied in: the part of the per-word rows that any function
// returning a string pays.
void BM_CopyPerWord(benchmark::State& state) {
  const Input& in = input();
  const std::u16string_view text(in.utf16);
  for (auto _ : state) {
    for (const auto& [offset, length] : in.lines16) {
      std::u16string out(text.substr(offset, length));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.utf8.size()));
  perUnit(state, in.utf16.size());
}

// libthai once per word, into buffers kept from word to word.
void BM_LibThai_PerWord(benchmark::State& state) {
  const Input& in = input();
  std::size_t longest = 0;
  for (const auto& line : in.lines16) longest = std::max(longest, line.second);
  std::vector<thchar_t> tis(longest + 1);
  std::vector<thglyph_t> glyphs(2 * longest + 16);
  std::vector<thwchar_t> out(2 * longest + 16);
  for (auto _ : state) {
    for (const auto& [offset, length] : in.lines16) {
      for (std::size_t i = 0; i < length; ++i) tis[i] = th_uni2tis(in.utf16[offset + i]);
      tis[length] = 0;
      const int n = th_render_text_win(tis.data(), glyphs.data(), glyphs.size(), 0);
      for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = th_winthai2uni(glyphs[static_cast<std::size_t>(i)]);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.utf8.size()));
  perUnit(state, in.utf16.size());
}

// Unicode -> TIS-620 (th_uni2tis) -> th_render_text_win -> Unicode (th_winthai2uni).
void BM_LibThai_RenderTextWin(benchmark::State& state) {
  const Input& in = input();
  std::size_t longest = 0;
  for (const auto& c : in.chunks) longest = std::max(longest, c.size());
  std::vector<thchar_t> tis(longest + 1);
  std::vector<thglyph_t> glyphs(2 * longest + 16);
  std::vector<thwchar_t> out(2 * longest + 16);
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& chunk : in.chunks) {
      for (std::size_t i = 0; i < chunk.size(); ++i) tis[i] = th_uni2tis(chunk[i]);
      tis[chunk.size()] = 0;
      const int n = th_render_text_win(tis.data(), glyphs.data(), glyphs.size(), 0);
      for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = th_winthai2uni(glyphs[static_cast<std::size_t>(i)]);
      benchmark::DoNotOptimize(out.data());
      total += static_cast<std::size_t>(n);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.utf8.size()));
  perUnit(state, in.utf16.size());
}

// hb_shape with a TLWG face, one buffer per line (as a text display would shape).
void BM_HarfBuzz_Shape(benchmark::State& state) {
  const Input& in = input();
  const char* fontPath = pathFromEnv("THAI_BENCH_FONT", kDefaultFont);
  if (!std::ifstream(fontPath)) {
    state.SkipWithError((std::string("font not found: ") + fontPath).c_str());
    return;
  }
  hb_blob_t* blob = hb_blob_create_from_file(fontPath);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buf = hb_buffer_create();
  hb_language_t th = hb_language_from_string("th", -1);
  const auto* text = reinterpret_cast<const uint16_t*>(in.utf16.data());
  for (auto _ : state) {
    std::size_t glyphs = 0;
    for (const auto& [offset, length] : in.lines16) {
      hb_buffer_clear_contents(buf);
      hb_buffer_add_utf16(buf, text + offset, static_cast<int>(length), 0, static_cast<int>(length));
      hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
      hb_buffer_set_script(buf, HB_SCRIPT_THAI);
      hb_buffer_set_language(buf, th);
      hb_shape(font, buf, nullptr, 0);
      glyphs += hb_buffer_get_length(buf);
    }
    benchmark::DoNotOptimize(glyphs);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.utf8.size()));
  perUnit(state, in.utf16.size());
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

}  // namespace

int main(int argc, char** argv) {
  const char* dic = pathFromEnv("THAI_BENCH_DIC", kDefaultDic);
  if (!loadInput(dic)) {
    std::fprintf(
        stderr, "thai_bench: skipped: cannot read the Thai word list %s (Debian package hunspell-th)\n", dic);
    return 0;
  }
  const Input& in = input();
  std::fprintf(stderr, "thai_bench: %s: %zu lines, %zu bytes of UTF-8, %zu code units\n", dic,
               in.lines16.size(), in.utf8.size(), in.utf16.size());

  benchmark::RegisterBenchmark("shape/utf16", BM_Shape_Utf16)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("shape/utf8", BM_Shape_Utf8)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("core::utf8ToUtf16Lossy+utf16ToUtf8", BM_CoreUtfRoundTrip)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("libthai/th_render_text_win", BM_LibThai_RenderTextWin)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("shape/utf16/per_word", BM_Shape_PerWord)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("shape/utf16/per_word/into_buffer", BM_Shape_PerWordIntoBuffer)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("std::u16string/per_word", BM_CopyPerWord)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("libthai/th_render_text_win/per_word", BM_LibThai_PerWord)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("harfbuzz/hb_shape_Waree", BM_HarfBuzz_Shape)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

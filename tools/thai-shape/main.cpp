// thai-shape: shapes UTF-8 Thai text from stdin into the display fonts' presentation form on stdout.
// Content authors use it to store the app's own texts already shaped.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/Utf.h"
#include "text/ThaiForms.h"

namespace {

constexpr char kUsage[] =
    "usage: thai-shape [options] < in.txt > out.txt\n"
    "Reads UTF-8 text on stdin and writes it shaped into the fonts' positioned glyphs, as UTF-8.\n"
    "\n"
    "  --family=psl_sp|psl_ad|ds                 glyph tables (default psl_sp)\n"
    "  --output=multibyte|multibyte_cs|ascii_ps7 output code form (default multibyte)\n"
    "  --fix-float=0|1        place tone marks by context (default 1)\n"
    "  --fix-tail=0|1         shift marks left over PO PLA, FO FA, FO FAN (default 1)\n"
    "  --fix-aum=0|1          split SARA AM after a long-tail consonant (default 1)\n"
    "  --fix-low-tail=0|1     move lower vowels down under low-tail consonants (default 1)\n"
    "  --fix-yoying=0|1       write every YO YING as U+F0AD (default 0)\n"
    "  --fix-yoying-tail=0|1  YO YING and THO THAN lose their tail before a lower vowel (default 1)\n"
    "  --fix-line-feed=0|1    turn carriage returns into line feeds (default 0)\n"
    "  --keep-symbols         keep characters U+0080..U+0DFF (such as the registered sign) as they are,\n"
    "                         instead of reading them as TIS-620 byte values\n"
    "  --help                 show this text\n"
    "\n"
    "A value may also follow as the next argument (--family ds). Exit status: 0 done, 1 invalid\n"
    "input or a write error, 2 bad arguments.\n";

// Byte offset of the first sequence that is not valid UTF-8 (the text is known to hold one).
std::size_t firstInvalidOffset(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xE0, which starts a Thai letter, has the top bits 1110 and
    // so means 3. A stray continuation byte such as 0x80 matches no pattern and gives 0.
    const std::size_t len = b < 0x80           ? 1
                            : (b >> 5) == 0x6  ? 2
                            : (b >> 4) == 0xE  ? 3
                            : (b >> 3) == 0x1E ? 4
                                               : 0;
    // The length is checked first, so a sequence cut off by the end of the text is reported too.
    // The offset is that of the lead byte, even if a later byte is the wrong one: for 61 62 E0 41
    // it is 2.
    if (len == 0 || len > text.size() - i || !core::isValidUtf8(text.substr(i, len))) return i;
    i += len;
  }
  return i;
}

bool readAll(std::FILE* in, std::string& out) {
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, got);
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  return !std::ferror(in);
}

// Shapes the text between characters of U+0080..U+0DFF and copies those unchanged: in the app's own texts
// they are symbols (®, ©), not TIS-620 bytes, and the code-page step would turn them into Thai letters.
std::u16string shapeKeepingSymbols(std::u16string_view text, const thai::Shaper& shaper) {
  std::u16string out;
  std::size_t start = 0;
  const auto isSymbol = [](char16_t c) { return c >= 0x0080 && c <= 0x0DFF; };
  // Runs one step past the end so that the last run is shaped as well. With a symbol at index 1 of
  // three characters, it shapes index 0, copies the symbol, then shapes index 2 when i is 3. Each
  // run is shaped alone, so no context carries across a symbol. Surrogates lie above U+0DFF, so
  // pairs are never split.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isSymbol(text[i])) continue;
    out += shaper.shape(text.substr(start, i - start));
    if (i < text.size()) out.push_back(text[i]);
    start = i + 1;
  }
  return out;
}

int badArgs(const std::string& message) {
  std::fprintf(stderr, "thai-shape: %s\n(see thai-shape --help)\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Options not given keep the defaults of ShapeOptions; the defaults named in kUsage are plain
  // text and must be kept in step by hand.
  thai::ShapeOptions options;
  bool keepSymbols = false;
  // Ties an option name to the member it sets, so that all the 0/1 options share the parsing at
  // the end of the loop. A new one needs only a table row and a line in kUsage.
  struct BoolFlag {
    const char* name;
    bool thai::ShapeOptions::*member;
  };
  const BoolFlag boolFlags[] = {
      {"--fix-float", &thai::ShapeOptions::fixFloat},
      {"--fix-tail", &thai::ShapeOptions::fixTail},
      {"--fix-aum", &thai::ShapeOptions::fixAum},
      {"--fix-low-tail", &thai::ShapeOptions::fixLowTail},
      {"--fix-yoying", &thai::ShapeOptions::fixYoying},
      {"--fix-yoying-tail", &thai::ShapeOptions::fixYoyingTail},
      {"--fix-line-feed", &thai::ShapeOptions::fixLineFeed},
  };

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Compared as a whole before the split at '=', so --keep-symbols=1 ends up as an unknown
    // option.
    if (arg == "--keep-symbols") {
      keepSymbols = true;
      continue;
    }
    std::string name(arg), value;
    // Kept apart from value because "--family=" does have a value, an empty one, and must not take
    // the next argument instead.
    bool hasValue = false;
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    // Moves i past an argument it uses, so the loop doesn't read it again as an option. It is
    // called only once the option is known. Whatever follows is taken, even if it starts with
    // dashes: in "--family --output" the family is "--output", which is then looked up as a name.
    const auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };

    if (name == "--family") {
      if (!takeValue()) return badArgs("--family needs a value");
      const std::optional<thai::Family> family = thai::familyNamed(value);
      if (!family) return badArgs("unknown font family '" + value + "'");
      options.family = *family;
      continue;
    }
    if (name == "--output") {
      if (!takeValue()) return badArgs("--output needs a value");
      const std::optional<thai::OutputForm> output = thai::outputFormNamed(value);
      if (!output) return badArgs("unknown output type '" + value + "'");
      options.output = *output;
      continue;
    }
    const BoolFlag* flag = nullptr;
    for (const BoolFlag& f : boolFlags) {
      if (name == f.name) flag = &f;
    }
    if (!flag) return badArgs("unknown option '" + std::string(arg) + "'");
    if (!takeValue()) return badArgs(name + " needs a value 0 or 1");
    if (value != "0" && value != "1") return badArgs(name + " takes 0 or 1, not '" + value + "'");
    // A repeated option overwrites the earlier value, so the last one wins.
    options.*(flag->member) = value == "1";
  }

  // The whole input is read and converted before anything is written, so invalid text leaves
  // stdout empty.
  std::string input;
  if (!readAll(stdin, input)) {
    std::fprintf(stderr, "thai-shape: cannot read stdin: %s\n", std::strerror(errno));
    return 1;
  }
  const std::optional<std::u16string> text = core::utf8ToUtf16(input);
  if (!text) {
    std::fprintf(stderr,
                 "thai-shape: input is not valid UTF-8 (first bad byte at offset %zu); nothing written\n",
                 firstInvalidOffset(input));
    return 1;
  }

  const thai::Shaper shaper(options);
  const std::u16string shaped = keepSymbols ? shapeKeepingSymbols(*text, shaper) : shaper.shape(*text);
  const std::string out = core::utf16ToUtf8(shaped);
  // fwrite may only fill the stdio buffer, so a full disk can first show up in fflush; without
  // that check the exit status would still be 0.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "thai-shape: cannot write stdout: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

/*
 * Decodes PNG and JPEG pictures, from memory or a file, into RGBA bitmaps of 8 bits a channel, and
 * writes such pixels out as PNG. The kind is told from the first bytes, never from a file name,
 * and picks the decoder that decode() runs. Each decoder reads the header, checks the size, sizes
 * the bitmap and only then reads pixels into it. The caller's bitmap receives a complete picture
 * or is left empty. Saving goes through savePngRows, which asks a callback for a band of rows at a
 * time, so the whole picture need not be in memory.
 */
#include "platform/PictureCodec.h"

#include <png.h>
// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

// Both libraries report errors by a long jump. Each read or write below runs in a function whose frame
// holds only plain values: every C++ object it touches lives in its caller, so a jump never skips a
// destructor.

namespace platform {

namespace {

// Atomic because decoding may run on another thread than the one that sets the hook, as it does in
// the HTTP client.
std::atomic<PixelAllocationHook> allocationHook{nullptr};

std::string sizeError(std::int64_t width, std::int64_t height) {
  return "picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " is larger than the largest allowed (" + std::to_string(kMaxPictureSide) + " on a side, " +
         std::to_string(kMaxPicturePixels) + " pixels)";
}

// The sides are tested before the product, so the 64-bit multiplication works on two numbers
// already within the side limit and cannot overflow. Zero and negative sizes are refused as well.
bool sizeAllowed(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

// Sizes the bitmap for its pixels, once the header was found acceptable.
void allocatePixels(core::Bitmap& bitmap, int width, int height) {
  // Four bytes a pixel without row padding: 100 x 50 takes 20000 bytes. The factors are widened
  // first, so the product is not computed in int.
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // Loaded once into a local, so the pointer tested is the pointer called even if the hook is
  // replaced meanwhile. It runs before the memory is taken.
  if (PixelAllocationHook hook = allocationHook.load()) hook(bytes);
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.resize(bytes);
}

// Where the compressed bytes come from: memory or an open file.
struct Input {
  std::string_view bytes;
  std::FILE* file = nullptr;
};

enum class Kind { Png, Jpeg, Other };

// The length tests come first, so short or empty input is Other and no byte past n is read.
Kind kindOf(const unsigned char* head, std::size_t n) {
  if (n >= 8 && png_sig_cmp(head, 0, 8) == 0) return Kind::Png;
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Kind::Jpeg;
  return Kind::Other;
}

// [SECTION] PNG

struct MemoryReader {
  // A view only: the compressed bytes must outlive the read.
  std::string_view bytes;
  std::size_t offset = 0;
};

// What readPng needs, as plain pointers to objects that decodePng owns. They stay valid when an
// error jumps out of libpng.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  core::Bitmap* out = nullptr;
  std::vector<png_bytep>* rows = nullptr;
  std::string* error = nullptr;
};

// libpng requires that an error handler does not return. The message is stored through the error
// pointer given at creation, then control jumps to the setjmp of readPng or writePng, which
// returns false.
void pngError(png_structp png, png_const_charp message) {
  if (auto* error = static_cast<std::string*>(png_get_error_ptr(png))) *error = message;
  png_longjmp(png, 1);
}

// Given explicitly because libpng's default handler prints warnings to the console.
void pngWarning(png_structp, png_const_charp) {}

void pngReadMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // Compared with what is left rather than by adding n to the offset, which could wrap. With 10
  // bytes, offset 8 and n = 4, 4 > 2 ends the decode. png_error does not return, so the copy is
  // reached only when all n bytes exist.
  if (n > r->bytes.size() - r->offset) png_error(png, "the picture's data ends early");
  std::memcpy(out, r->bytes.data() + r->offset, n);
  r->offset += n;
}

// The same conversions for every kind of PNG: 8 bits a channel, palette and grey to RGB, transparency to
// alpha, an opaque alpha where the file has none.
bool readPng(PngRead& r) {
  // An error in any libpng call below comes back here with its message already in the caller's
  // string.
  if (setjmp(png_jmpbuf(r.png))) return false;
  // Up to the first image data: nothing is allocated by the picture's size before the check below.
  png_read_info(r.png, r.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, color = 0;
  png_get_IHDR(r.png, r.info, &width, &height, &depth, &color, nullptr, nullptr, nullptr);
  if (!sizeAllowed(width, height)) {
    *r.error = sizeError(width, height);
    return false;
  }
  png_set_strip_16(r.png);
  // Gives pixels of 1, 2 or 4 bits a byte each; without it several would share one byte.
  png_set_packing(r.png);
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
  const bool transparency = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
  if (transparency) png_set_tRNS_to_alpha(r.png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
  // Only when neither an alpha channel nor a transparency chunk supplies the fourth byte, so every
  // path ends at four bytes a pixel.
  if (!(color & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  // Must follow the conversions above and precede png_get_rowbytes, which then reports the size of
  // a converted row.
  png_read_update_info(r.png, r.info);
  // The row pointers below lie width * 4 bytes apart. A row of another length, say 300 bytes for a
  // width of 100 instead of 400, would not fit that spacing.
  if (png_get_rowbytes(r.png, r.info) != static_cast<png_size_t>(width) * 4) {
    *r.error = "unsupported PNG layout";
    return false;
  }
  allocatePixels(*r.out, static_cast<int>(width), static_cast<int>(height));
  r.rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    (*r.rows)[y] = r.out->pixels.data() + static_cast<std::size_t>(y) * width * 4;
  png_read_image(r.png, r.rows->data());
  return true;
}

// Owns all that readPng works with. Since a libpng error makes readPng return false like any other
// failure, the one destroy call at the end serves success and failure alike.
bool decodePng(const Input& input, core::Bitmap& out, std::string& error) {
  PngRead r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
  if (!r.png) {
    error = "cannot start the PNG decoder";
    return false;
  }
  r.info = png_create_info_struct(r.png);
  // Stays in this frame because libpng keeps its address and reads through it until the picture is
  // done.
  MemoryReader memory{input.bytes};
  std::vector<png_bytep> rows;
  r.out = &out;
  r.rows = &rows;
  r.error = &error;
  bool ok = false;
  if (r.info) {
    if (input.file)
      png_init_io(r.png, input.file);
    else
      png_set_read_fn(r.png, &memory, pngReadMemory);
    ok = readPng(r);
  } else {
    error = "cannot start the PNG decoder";
  }
  png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr);
  return ok;
}

// State of one write, held by savePngRows. rowsFailed tells a refusal by the row callback from an
// error of libpng, so that the right message is given.
struct PngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  int width = 0, height = 0, band = 0;
  const PngRows* rows = nullptr;
  std::vector<std::uint8_t>* buffer = nullptr;  // a band of rows, owned by the caller
  bool rowsFailed = false;
};

// No C++ object lives in this frame across libpng's calls: its errors jump back here.
bool writePng(PngWrite& w) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, w.file);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(w.width), static_cast<png_uint_32>(w.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  const std::size_t stride = static_cast<std::size_t>(w.width) * 4;
  // The last band may be shorter: 150 rows in bands of 64 are asked for as 64, 64 and 22. The
  // callback fills the start of the same buffer each time.
  for (int first = 0; first < w.height; first += w.band) {
    const int count = std::min(w.band, w.height - first);
    if (!(*w.rows)(first, count, w.buffer->data())) {
      w.rowsFailed = true;
      return false;
    }
    for (int y = 0; y < count; ++y)
      png_write_row(w.png, w.buffer->data() + static_cast<std::size_t>(y) * stride);
  }
  png_write_end(w.png, nullptr);
  return true;
}

// [SECTION] JPEG

struct JpegErrors {
  // Must stay the first member: jpegError gets a pointer to the manager and casts it to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  std::string* error;
};

// Replaces libjpeg's default handler, which ends the process. It must not return either, so it
// stores the formatted message and jumps back into readJpeg.
void jpegError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  *errors->error = text;
  std::longjmp(errors->jump, 1);
}

// Drops warnings and trace messages. Damage that libjpeg merely warns about therefore does not
// fail the decode.
void jpegMessage(j_common_ptr, int) {}

struct JpegRead {
  jpeg_decompress_struct* cinfo = nullptr;
  JpegErrors* errors = nullptr;
  const Input* input = nullptr;
  core::Bitmap* out = nullptr;
  std::string* error = nullptr;
};

bool readJpeg(JpegRead& r) {
  // The jump target is valid only while this function runs, so every libjpeg call that can fail
  // belongs below this line.
  if (setjmp(r.errors->jump)) return false;
  jpeg_create_decompress(r.cinfo);
  if (r.input->file)
    jpeg_stdio_src(r.cinfo, r.input->file);
  else
    jpeg_mem_src(r.cinfo, reinterpret_cast<const unsigned char*>(r.input->bytes.data()),
                 static_cast<unsigned long>(r.input->bytes.size()));
  jpeg_read_header(r.cinfo, TRUE);
  // Before jpeg_start_decompress, which allocates by the picture's size.
  if (!sizeAllowed(r.cinfo->image_width, r.cinfo->image_height)) {
    *r.error = sizeError(r.cinfo->image_width, r.cinfo->image_height);
    return false;
  }
  // An extension of libjpeg-turbo: it writes RGBA directly with an opaque alpha, the layout the
  // bitmap needs.
  r.cinfo->out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(r.cinfo);
  const int width = static_cast<int>(r.cinfo->output_width);
  const int height = static_cast<int>(r.cinfo->output_height);
  if (r.cinfo->output_components != 4 || !sizeAllowed(width, height)) {
    *r.error = "unsupported JPEG layout";
    return false;
  }
  allocatePixels(*r.out, width, height);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next
  // row's place in the bitmap.
  while (r.cinfo->output_scanline < r.cinfo->output_height) {
    JSAMPROW row = r.out->pixels.data() + static_cast<std::size_t>(r.cinfo->output_scanline) * width * 4;
    jpeg_read_scanlines(r.cinfo, &row, 1);
  }
  jpeg_finish_decompress(r.cinfo);
  return true;
}

bool decodeJpeg(const Input& input, core::Bitmap& out, std::string& error) {
  jpeg_decompress_struct cinfo;
  // Zeroed so that jpeg_destroy_decompress finds no memory manager, and does nothing, if creation
  // itself fails and jumps out.
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegError;
  errors.manager.emit_message = jpegMessage;
  errors.error = &error;
  JpegRead r{&cinfo, &errors, &input, &out, &error};
  const bool ok = readJpeg(r);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

// [SECTION] Both

bool decode(const Input& input, Kind kind, core::Bitmap& out, std::string* error) {
  // Decoded into a local and moved out only on success, so the caller never sees half a picture.
  core::Bitmap bitmap;
  std::string why;
  bool ok = false;
  if (kind == Kind::Png)
    ok = decodePng(input, bitmap, why);
  else if (kind == Kind::Jpeg)
    ok = decodeJpeg(input, bitmap, why);
  else
    why = "not a PNG or JPEG picture";
  if (ok) {
    out = std::move(bitmap);
    return true;
  }
  out = {};  // the partly decoded pixels go with `bitmap`
  if (error) *error = why.empty() ? "cannot decode the picture" : why;
  return false;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool decodePicture(std::string_view bytes, core::Bitmap& out, std::string* error) {
  const Kind kind = kindOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return decode(Input{bytes, nullptr}, kind, out, error);
}

bool decodePictureFile(const std::string& path, core::Bitmap& out, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    out = {};
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  unsigned char head[8] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, file.get());
  // The decoders expect the stream at its first byte, and the look at the head has moved past it.
  std::rewind(file.get());
  return decode(Input{{}, file.get()}, kindOf(head, n), out, error);
}

bool savePng(const core::Bitmap& pixels, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // A buffer shorter than width * height * 4 is refused, since the row callback copies by those
  // dimensions and would read past its end.
  if (pixels.empty() || pixels.pixels.size() < static_cast<std::size_t>(pixels.width) *
                                                   static_cast<std::size_t>(pixels.height) * 4)
    return fail("no pixels");
  const std::size_t stride = static_cast<std::size_t>(pixels.width) * 4;
  return savePngRows(
      pixels.width, pixels.height, 64,
      [&](int first, int count, std::uint8_t* out) {
        std::memcpy(out, pixels.pixels.data() + static_cast<std::size_t>(first) * stride,
                    static_cast<std::size_t>(count) * stride);
        return true;
      },
      path, error);
}

// Opening the path for writing empties an existing file at once, and a later failure removes it,
// so a failed save does not bring back the earlier contents. Bad arguments are refused before the
// file is touched.
bool savePngRows(int width, int height, int band, const PngRows& rows, const std::string& path,
                 std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (width <= 0 || height <= 0 || band <= 0 || !rows) return fail("no pixels");
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return fail("cannot write " + path + ": " + std::strerror(errno));
  std::string why;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(width) * 4 * std::min(band, height));
  PngWrite w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, pngError, pngWarning);
  if (w.png) w.info = png_create_info_struct(w.png);
  w.file = file.get();
  w.width = width;
  w.height = height;
  // Capped by the height like the buffer, which holds exactly this many rows: a band of 64 for a
  // picture of 10 rows becomes 10.
  w.band = std::min(band, height);
  w.rows = &rows;
  w.buffer = &buffer;
  bool ok = w.png && w.info && writePng(w);
  if (w.png) png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr);
  // The close stands first so that it happens even after a failure. It flushes buffered data, so a
  // full disk may show up only here. The file is closed before it is removed, as Windows needs.
  ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) {
    std::remove(path.c_str());
    if (w.rowsFailed) return fail("cannot read the pixels for " + path);
    return fail("cannot write " + path + (why.empty() ? std::string() : ": " + why));
  }
  return true;
}

void setPixelAllocationHook(PixelAllocationHook hook) {
  allocationHook.store(hook);
}

}  // namespace platform

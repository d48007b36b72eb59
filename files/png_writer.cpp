// The PNG encoder: the whole file is built in memory by a small chunk writer and written
// with one call. The image data is compressed by libdeflate, every row with the Up filter.
// Each thread keeps its buffers from picture to picture: fresh ones of 300 KB cost the
// kernel's page faults for every picture.
#include <libdeflate.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "files/png_file.h"
#include "platform/rgb.h"

namespace {

constexpr uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t BitDepth = 8;
constexpr uint8_t TrueColour = 2;
constexpr uint8_t IndexedColour = 3;
// Up: each byte less the byte above it. Picture rows mostly repeat the row above (sky
// bands, terrain rows of the same colours), so the differences are runs of zeros.
constexpr uint8_t UpFilter = 2;
constexpr std::size_t MaxKeywordBytes = 79;
// With the Up filter, libdeflate's level 3 makes files about 4 % smaller than zlib's level 6
// of unfiltered rows, in about a third of the time (bench/render_bench.cpp); level 1 is
// faster still but makes larger files.
constexpr int CompressionLevel = 3;

void StoreBigEndian(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  out.resize(out.size() + 4);
  StoreBigEndian(out.data() + out.size() - 4, value);
}

// Appends one chunk: length, type, data, and the CRC of type and data.
class ChunkWriter {
 public:
  explicit ChunkWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Starts a chunk; the caller appends its data, then calls End, which fills in the length.
  void Begin(const char (&type)[5]) {
    start_ = out_.size() + 4;
    AppendBigEndian(out_, 0);
    out_.insert(out_.end(), type, type + 4);
  }
  void End() {
    StoreBigEndian(out_.data() + start_ - 4, static_cast<uint32_t>(out_.size() - start_ - 4));
    uint32_t crc = libdeflate_crc32(0, out_.data() + start_, out_.size() - start_);
    AppendBigEndian(out_, crc);
  }

 private:
  std::vector<uint8_t>& out_;
  std::size_t start_ = 0;
};

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

constexpr std::size_t RowBytes = ScreenWidth + 1;
constexpr std::size_t FilteredBytes = RowBytes * ScreenHeight;

// Sixteen bytes subtracted at once: the compiler's vector extension, SSE2 on x86 and
// SIMD128 in the browser.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
constexpr int VectorBytes = sizeof(Bytes16);
static_assert(ScreenWidth % VectorBytes == 0);

// Each byte of `row` less the byte of `above`, into `out`.
void SubtractRow(uint8_t* out, const uint8_t* row, const uint8_t* above) {
  for (int x = 0; x < ScreenWidth; x += VectorBytes) {
    Bytes16 current;
    Bytes16 upper;
    std::memcpy(&current, row + x, VectorBytes);
    std::memcpy(&upper, above + x, VectorBytes);
    Bytes16 difference = current - upper;
    std::memcpy(out + x, &difference, VectorBytes);
  }
}

// The rows as PNG's image data before compression: a filter byte, then the row.
void FilterRows(const uint8_t* pixels, uint8_t* filtered) {
  for (int y = 0; y < ScreenHeight; ++y) {
    uint8_t* out = filtered + RowBytes * static_cast<std::size_t>(y);
    const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * ScreenWidth;
    out[0] = UpFilter;
    if (y == 0) {
      std::memcpy(out + 1, row, ScreenWidth);
    } else {
      SubtractRow(out + 1, row, row - ScreenWidth);
    }
  }
}

// Row `y` of the part of the screen enlarged `scale` times that starts at (`left`, `top`),
// `width` pixels, into `out`.
void WidenRow(const ScreenPicture& picture, int y, int width, uint8_t* out) {
  int scale = picture.scale;
  const uint8_t* row =
      picture.pixels + static_cast<std::ptrdiff_t>((y + picture.top) / scale) * ScreenWidth;
  for (int x = 0; x < width; ++x) out[x] = row[(x + picture.left) / scale];
}

// The image data before compression of a picture of `height` rows of `row_bytes` bytes,
// each made by `fill_row`: a filter byte, then the row less the row above. A row that
// repeats the one above (an enlarged screen's) is all zeros after its filter byte.
std::vector<uint8_t> FilterRowsOf(int height, std::size_t row_bytes,
                                  const std::function<void(int, uint8_t*)>& fill_row) {
  std::vector<uint8_t> filtered((row_bytes + 1) * static_cast<std::size_t>(height), 0);
  std::vector<uint8_t> row(row_bytes);
  std::vector<uint8_t> above(row_bytes);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = filtered.data() + (row_bytes + 1) * static_cast<std::size_t>(y);
    out[0] = UpFilter;
    row.swap(above);
    fill_row(y, row.data());
    for (std::size_t x = 0; x < row_bytes; ++x) {
      out[1 + x] = static_cast<uint8_t>(y == 0 ? row[x] : row[x] - above[x]);
    }
  }
  return filtered;
}

// What one thread keeps between pictures. Allocating the compressor costs about as much as
// a small picture.
struct EncoderBuffers {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor{
      libdeflate_alloc_compressor(CompressionLevel)};
  std::vector<uint8_t> filtered = std::vector<uint8_t>(FilteredBytes);
  std::vector<uint8_t> compressed = std::vector<uint8_t>(
      compressor ? libdeflate_zlib_compress_bound(compressor.get(), FilteredBytes) : 0);
  std::vector<uint8_t> file;
};

EncoderBuffers& ThreadBuffers() {
  thread_local EncoderBuffers buffers;
  return buffers;
}

bool ValidText(const std::pair<std::string, std::string>& text) {
  const std::string& keyword = text.first;
  return !keyword.empty() && keyword.size() <= MaxKeywordBytes &&
         keyword.find('\0') == std::string::npos && keyword.front() != ' ' &&
         keyword.back() != ' ' && text.second.find('\0') == std::string::npos;
}

bool ValidTexts(const PngTexts& texts, std::string& error) {
  for (const auto& text : texts) {
    if (!ValidText(text)) {
      error = "invalid text chunk keyword '" + text.first + "'";
      return false;
    }
  }
  return true;
}

// What a file's header chunk says of its image.
struct ImageHeader {
  uint32_t width;
  uint32_t height;
  uint8_t colour_type;
  const std::array<DacColor, NumDacEntries>* palette;  // for an indexed image
};

// The whole file: the header, the palette of an indexed image, the text chunks and the
// `compressed_size` bytes of image data in `compressed`.
void AssemblePng(const ImageHeader& header, const PngTexts& texts,
                 const std::vector<uint8_t>& compressed, std::size_t compressed_size,
                 std::vector<uint8_t>& out) {
  out.assign(std::begin(Signature), std::end(Signature));
  ChunkWriter chunk(out);
  chunk.Begin("IHDR");
  AppendBigEndian(out, header.width);
  AppendBigEndian(out, header.height);
  out.insert(out.end(),
             {BitDepth, header.colour_type, 0, 0, 0});  // deflate, adaptive, no interlace
  chunk.End();
  if (header.palette != nullptr) {
    chunk.Begin("PLTE");
    for (const Rgb& colour : DacToRgb(*header.palette)) {
      out.insert(out.end(), {colour.red, colour.green, colour.blue});
    }
    chunk.End();
  }
  for (const auto& [keyword, text] : texts) {
    chunk.Begin("tEXt");
    out.insert(out.end(), keyword.begin(), keyword.end());
    out.push_back(0);
    out.insert(out.end(), text.begin(), text.end());
    chunk.End();
  }
  chunk.Begin("IDAT");
  out.insert(out.end(), compressed.begin(),
             compressed.begin() + static_cast<std::ptrdiff_t>(compressed_size));
  chunk.End();
  chunk.Begin("IEND");
  chunk.End();
}

// Compresses `filtered_bytes` of image data at `filtered` into `compressed` (resized to the
// bound where it is too small); the compressed size, 0 when it failed.
std::size_t Compress(libdeflate_compressor* compressor, const uint8_t* filtered,
                     std::size_t filtered_bytes, std::vector<uint8_t>& compressed) {
  std::size_t bound = libdeflate_zlib_compress_bound(compressor, filtered_bytes);
  if (compressed.size() < bound) compressed.resize(bound);
  return libdeflate_zlib_compress(compressor, filtered, filtered_bytes, compressed.data(),
                                  compressed.size());
}

// Encodes an image of `header`'s size with `row_bytes` bytes a row, each made by `fill_row`,
// in buffers of its own (the kept ones are the screen's size).
bool EncodeRows(const ImageHeader& header, std::size_t row_bytes,
                const std::function<void(int, uint8_t*)>& fill_row, const PngTexts& texts,
                std::vector<uint8_t>& out, std::string& error) {
  if (!ValidTexts(texts, error)) return false;
  EncoderBuffers& buffers = ThreadBuffers();
  if (!buffers.compressor) {
    error = "out of memory";
    return false;
  }
  std::vector<uint8_t> filtered =
      FilterRowsOf(static_cast<int>(header.height), row_bytes, fill_row);
  std::vector<uint8_t> compressed;
  std::size_t compressed_size =
      Compress(buffers.compressor.get(), filtered.data(), filtered.size(), compressed);
  if (compressed_size == 0) {
    error = "compression failed";
    return false;
  }
  AssemblePng(header, texts, compressed, compressed_size, out);
  return true;
}

bool EncodePng(const ScreenPicture& picture, const PngTexts& texts, std::vector<uint8_t>& out,
               std::string& error) {
  if (picture.scale < 1 || picture.scale > MaxPictureScale) {
    error = "invalid picture scale " + std::to_string(picture.scale);
    return false;
  }
  const int scaled_width = ScreenWidth * picture.scale;
  const int scaled_height = ScreenHeight * picture.scale;
  const bool whole = picture.width == 0;
  const int width = whole ? scaled_width : picture.width;
  const int height = whole ? scaled_height : picture.height;
  if (!whole && (picture.left < 0 || picture.top < 0 || width <= 0 || height <= 0 ||
                 picture.left + width > scaled_width || picture.top + height > scaled_height)) {
    error = "invalid part of the picture";
    return false;
  }
  ImageHeader header{static_cast<uint32_t>(width), static_cast<uint32_t>(height), IndexedColour,
                     picture.dac};
  if (picture.scale != 1 || !whole) {
    ScreenPicture part = picture;
    if (whole) part.left = part.top = 0;
    return EncodeRows(
        header, static_cast<std::size_t>(width),
        [&part, width](int y, uint8_t* row) { WidenRow(part, y, width, row); }, texts, out, error);
  }
  // The screen's own size, the common case, in the kept buffers.
  if (!ValidTexts(texts, error)) return false;
  EncoderBuffers& buffers = ThreadBuffers();
  if (!buffers.compressor) {
    error = "out of memory";
    return false;
  }
  FilterRows(picture.pixels, buffers.filtered.data());
  std::size_t compressed_size = Compress(buffers.compressor.get(), buffers.filtered.data(),
                                         FilteredBytes, buffers.compressed);
  if (compressed_size == 0) {
    error = "compression failed";
    return false;
  }
  AssemblePng(header, texts, buffers.compressed, compressed_size, out);
  return true;
}

bool EncodePng(const RgbPicture& picture, const PngTexts& texts, std::vector<uint8_t>& out,
               std::string& error) {
  if (picture.width < 1 || picture.height < 1 || picture.width > MaxPictureSide ||
      picture.height > MaxPictureSide || !picture.row) {
    error = "invalid picture size " + std::to_string(picture.width) + "x" +
            std::to_string(picture.height);
    return false;
  }
  ImageHeader header{static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                     TrueColour, nullptr};
  return EncodeRows(header, 3 * static_cast<std::size_t>(picture.width), picture.row, texts, out,
                    error);
}

// Encodes the picture and writes the file in one call.
template <typename Picture>
bool WriteEncoded(std::FILE* file, const Picture& picture, const PngTexts& texts,
                  std::string& error) {
  std::vector<uint8_t>& encoded = ThreadBuffers().file;
  if (!EncodePng(picture, texts, encoded, error)) return false;
  errno = 0;
  bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
  written = std::fflush(file) == 0 && written && std::ferror(file) == 0;
  if (!written) error = std::strerror(errno != 0 ? errno : EIO);
  return written;
}

}  // namespace

bool EncodeRgbPng(int width, int height, const std::function<void(int, uint8_t*)>& row,
                  std::vector<uint8_t>& out) {
  std::string error;
  return EncodePng(RgbPicture{width, height, row}, {}, out, error);
}

bool WritePng(std::FILE* file, const ScreenPicture& picture, const PngTexts& texts,
              std::string& error) {
  return WriteEncoded(file, picture, texts, error);
}

bool WritePng(std::FILE* file, const RgbPicture& picture, const PngTexts& texts,
              std::string& error) {
  return WriteEncoded(file, picture, texts, error);
}

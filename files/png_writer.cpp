// The PNG encoder: the whole file is built in memory by a small chunk writer and written
// with one call. The image data is compressed by libdeflate, every row with the Up filter.
// Each thread keeps its buffers from picture to picture: fresh ones of 300 KB cost the
// kernel's page faults for every picture.
#include <libdeflate.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "files/png_file.h"
#include "platform/rgb.h"

namespace {

constexpr uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t BitDepth = 8;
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

// The screen's row `y` with each pixel `scale` times, into `out`.
void WidenRow(const uint8_t* pixels, int y, int scale, uint8_t* out) {
  const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * ScreenWidth;
  for (int x = 0; x < ScreenWidth; ++x) std::memset(out + x * scale, row[x], scale);
}

// As FilterRows for the screen enlarged `scale` times: each screen row written `scale`
// times, each pixel `scale` times across. A repeated row differs from the one above in
// nothing, so its filtered bytes are zeros.
std::vector<uint8_t> FilterScaledRows(const uint8_t* pixels, int scale) {
  const std::size_t width = static_cast<std::size_t>(ScreenWidth) * scale;
  const std::size_t row_bytes = width + 1;
  std::vector<uint8_t> filtered(row_bytes * ScreenHeight * scale, 0);
  std::vector<uint8_t> row(width);
  std::vector<uint8_t> above(width);
  for (int y = 0; y < ScreenHeight * scale; ++y) {
    uint8_t* out = filtered.data() + row_bytes * static_cast<std::size_t>(y);
    out[0] = UpFilter;
    if (y % scale != 0) continue;
    row.swap(above);
    WidenRow(pixels, y / scale, scale, row.data());
    for (std::size_t x = 0; x < width; ++x) {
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

bool EncodePng(const ScreenPicture& picture, const PngTexts& texts, std::vector<uint8_t>& out,
               std::string& error) {
  for (const auto& text : texts) {
    if (!ValidText(text)) {
      error = "invalid text chunk keyword '" + text.first + "'";
      return false;
    }
  }
  if (picture.scale < 1 || picture.scale > MaxPictureScale) {
    error = "invalid picture scale " + std::to_string(picture.scale);
    return false;
  }
  EncoderBuffers& buffers = ThreadBuffers();
  if (!buffers.compressor) {
    error = "out of memory";
    return false;
  }
  // The screen's own size in the kept buffers; an enlarged picture in buffers of its own.
  std::vector<uint8_t> scaled_filtered;
  std::vector<uint8_t> scaled_compressed;
  const uint8_t* filtered = buffers.filtered.data();
  std::size_t filtered_bytes = FilteredBytes;
  std::vector<uint8_t>* compressed_buffer = &buffers.compressed;
  if (picture.scale == 1) {
    FilterRows(picture.pixels, buffers.filtered.data());
  } else {
    scaled_filtered = FilterScaledRows(picture.pixels, picture.scale);
    filtered = scaled_filtered.data();
    filtered_bytes = scaled_filtered.size();
    scaled_compressed.resize(
        libdeflate_zlib_compress_bound(buffers.compressor.get(), filtered_bytes));
    compressed_buffer = &scaled_compressed;
  }
  std::vector<uint8_t>& compressed = *compressed_buffer;
  std::size_t compressed_size = libdeflate_zlib_compress(
      buffers.compressor.get(), filtered, filtered_bytes, compressed.data(), compressed.size());
  if (compressed_size == 0) {
    error = "compression failed";
    return false;
  }

  out.assign(std::begin(Signature), std::end(Signature));
  ChunkWriter chunk(out);
  chunk.Begin("IHDR");
  AppendBigEndian(out, ScreenWidth * picture.scale);
  AppendBigEndian(out, ScreenHeight * picture.scale);
  out.insert(out.end(), {BitDepth, IndexedColour, 0, 0, 0});  // deflate, adaptive, no interlace
  chunk.End();
  chunk.Begin("PLTE");
  for (const Rgb& colour : DacToRgb(*picture.dac)) {
    out.insert(out.end(), {colour.red, colour.green, colour.blue});
  }
  chunk.End();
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
  return true;
}

}  // namespace

bool EncodeRgbPng(int width, int height, const std::function<void(int, uint8_t*)>& row,
                  std::vector<uint8_t>& out) {
  constexpr int BytesPerPixel = 3;
  constexpr uint8_t TrueColour = 2;
  // PNG takes sides up to 2^31 - 1; these stay far below.
  constexpr int LargestSide = 1 << 16;
  if (width < 1 || height < 1 || width > LargestSide || height > LargestSide) return false;
  EncoderBuffers& buffers = ThreadBuffers();
  if (!buffers.compressor) return false;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * BytesPerPixel;
  std::vector<uint8_t> filtered((row_bytes + 1) * static_cast<std::size_t>(height));
  std::vector<uint8_t> current(row_bytes);
  std::vector<uint8_t> above(row_bytes, 0);
  for (int y = 0; y < height; ++y) {
    row(y, current.data());
    uint8_t* line = filtered.data() + (row_bytes + 1) * static_cast<std::size_t>(y);
    line[0] = UpFilter;
    for (std::size_t x = 0; x < row_bytes; ++x) {
      line[1 + x] = static_cast<uint8_t>(current[x] - above[x]);
    }
    current.swap(above);
  }
  std::vector<uint8_t> compressed(
      libdeflate_zlib_compress_bound(buffers.compressor.get(), filtered.size()));
  std::size_t compressed_size =
      libdeflate_zlib_compress(buffers.compressor.get(), filtered.data(), filtered.size(),
                               compressed.data(), compressed.size());
  if (compressed_size == 0) return false;

  out.assign(std::begin(Signature), std::end(Signature));
  ChunkWriter chunk(out);
  chunk.Begin("IHDR");
  AppendBigEndian(out, static_cast<uint32_t>(width));
  AppendBigEndian(out, static_cast<uint32_t>(height));
  out.insert(out.end(), {BitDepth, TrueColour, 0, 0, 0});  // deflate, adaptive, no interlace
  chunk.End();
  chunk.Begin("IDAT");
  out.insert(out.end(), compressed.begin(),
             compressed.begin() + static_cast<std::ptrdiff_t>(compressed_size));
  chunk.End();
  chunk.Begin("IEND");
  chunk.End();
  return true;
}

bool WritePng(std::FILE* file, const ScreenPicture& picture, const PngTexts& texts,
              std::string& error) {
  std::vector<uint8_t>& encoded = ThreadBuffers().file;
  if (!EncodePng(picture, texts, encoded, error)) return false;
  errno = 0;
  bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
  written = std::fflush(file) == 0 && written && std::ferror(file) == 0;
  if (!written) error = std::strerror(errno != 0 ? errno : EIO);
  return written;
}

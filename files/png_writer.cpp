// The PNG encoder: the whole file is built in memory by a small chunk writer and written
// with one call. The image data is compressed by libdeflate, every row with the Up filter.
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

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Appends one chunk: length, type, data, and the CRC of type and data.
class ChunkWriter {
 public:
  explicit ChunkWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Starts a chunk of `length` data bytes; the caller appends exactly those, then calls End.
  void Begin(const char (&type)[5], std::size_t length) {
    AppendBigEndian(out_, static_cast<uint32_t>(length));
    start_ = out_.size();
    out_.insert(out_.end(), type, type + 4);
  }
  void End() {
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

// The screen's row `y` with each pixel `scale` times, into `out`.
void WidenRow(const uint8_t* pixels, int y, int scale, uint8_t* out) {
  const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * ScreenWidth;
  if (scale == 1) {
    std::memcpy(out, row, ScreenWidth);
    return;
  }
  for (int x = 0; x < ScreenWidth; ++x) std::memset(out + x * scale, row[x], scale);
}

// The rows as PNG's image data before compression: a filter byte, then the row. Each
// screen row is written `scale` times, each pixel `scale` times across.
std::vector<uint8_t> FilteredRows(const uint8_t* pixels, int scale) {
  const std::size_t width = static_cast<std::size_t>(ScreenWidth) * scale;
  const std::size_t row_bytes = width + 1;
  const int height = ScreenHeight * scale;
  std::vector<uint8_t> filtered(row_bytes * height);
  std::vector<uint8_t> row(width);
  std::vector<uint8_t> above(width);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = filtered.data() + row_bytes * static_cast<std::size_t>(y);
    out[0] = UpFilter;
    if (y % scale == 0) {
      row.swap(above);
      WidenRow(pixels, y / scale, scale, row.data());
    }
    if (y == 0) {
      std::memcpy(out + 1, row.data(), width);
      continue;
    }
    // A repeated row differs from the one above in nothing: all zeros.
    if (y % scale != 0) continue;
    for (std::size_t x = 0; x < width; ++x) out[1 + x] = static_cast<uint8_t>(row[x] - above[x]);
  }
  return filtered;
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
  std::vector<uint8_t> filtered = FilteredRows(picture.pixels, picture.scale);
  // One compressor per thread, kept: allocating it costs about as much as a small picture.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(CompressionLevel));
  if (!compressor) {
    error = "out of memory";
    return false;
  }
  std::vector<uint8_t> compressed(
      libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
  std::size_t compressed_size = libdeflate_zlib_compress(
      compressor.get(), filtered.data(), filtered.size(), compressed.data(), compressed.size());
  if (compressed_size == 0) {
    error = "compression failed";
    return false;
  }

  out.assign(std::begin(Signature), std::end(Signature));
  ChunkWriter chunk(out);
  chunk.Begin("IHDR", 13);
  AppendBigEndian(out, ScreenWidth * picture.scale);
  AppendBigEndian(out, ScreenHeight * picture.scale);
  out.insert(out.end(), {BitDepth, IndexedColour, 0, 0, 0});  // deflate, adaptive, no interlace
  chunk.End();
  chunk.Begin("PLTE", 3 * NumDacEntries);
  for (const Rgb& colour : DacToRgb(*picture.dac)) {
    out.insert(out.end(), {colour.red, colour.green, colour.blue});
  }
  chunk.End();
  for (const auto& [keyword, text] : texts) {
    chunk.Begin("tEXt", keyword.size() + 1 + text.size());
    out.insert(out.end(), keyword.begin(), keyword.end());
    out.push_back(0);
    out.insert(out.end(), text.begin(), text.end());
    chunk.End();
  }
  chunk.Begin("IDAT", compressed_size);
  out.insert(out.end(), compressed.begin(),
             compressed.begin() + static_cast<std::ptrdiff_t>(compressed_size));
  chunk.End();
  chunk.Begin("IEND", 0);
  chunk.End();
  return true;
}

}  // namespace

bool WritePng(std::FILE* file, const ScreenPicture& picture, const PngTexts& texts,
              std::string& error) {
  std::vector<uint8_t> encoded;
  if (!EncodePng(picture, texts, encoded, error)) return false;
  errno = 0;
  bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
  written = std::fflush(file) == 0 && written && std::ferror(file) == 0;
  if (!written) error = std::strerror(errno != 0 ? errno : EIO);
  return written;
}

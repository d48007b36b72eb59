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
  EncoderBuffers& buffers = ThreadBuffers();
  if (!buffers.compressor) {
    error = "out of memory";
    return false;
  }
  FilterRows(picture.pixels, buffers.filtered.data());
  std::vector<uint8_t>& compressed = buffers.compressed;
  std::size_t compressed_size =
      libdeflate_zlib_compress(buffers.compressor.get(), buffers.filtered.data(), FilteredBytes,
                               compressed.data(), compressed.size());
  if (compressed_size == 0) {
    error = "compression failed";
    return false;
  }

  out.assign(std::begin(Signature), std::end(Signature));
  ChunkWriter chunk(out);
  chunk.Begin("IHDR");
  AppendBigEndian(out, ScreenWidth);
  AppendBigEndian(out, ScreenHeight);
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

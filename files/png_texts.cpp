/*
 * Walks a PNG file chunk by chunk from its signature to IEND, collecting the tEXt chunks and
 * skipping the others. Reading goes on from the stream's current position, so a chunk's data and
 * CRC must be passed in full before the next header is read. The first fault ends the walk with an
 * error alone, without the texts found so far.
 */
#include "files/png_texts.h"

#include <libdeflate.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<uint8_t, 8> Signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A chunk's length is below 2^31 in every PNG file.
constexpr uint32_t MaxChunkLength = 0x7FFFFFFF;

uint32_t BigEndian(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

bool ReadExactly(std::FILE* file, uint8_t* bytes, std::size_t count) {
  return std::fread(bytes, 1, count, file) == count;
}

// Skips `count` bytes, reading them where the file cannot seek (a pipe).
bool Skip(std::FILE* file, uint64_t count) {
  // A seek past the end of a regular file succeeds, so a chunk cut short there is noticed only
  // when the next header cannot be read.
  if (std::fseek(file, static_cast<long>(count), SEEK_CUR) == 0) return true;
  std::array<uint8_t, 4096> scratch;
  while (count > 0) {
    std::size_t step = count < scratch.size() ? static_cast<std::size_t>(count) : scratch.size();
    if (!ReadExactly(file, scratch.data(), step)) return false;
    count -= step;
  }
  return true;
}

// The keyword and text of a tEXt chunk's data; false when it has no keyword of 1 ... 79
// bytes ended by a zero byte.
bool SplitText(const std::vector<uint8_t>& data, PngTexts& texts) {
  const uint8_t* end = data.data() + data.size();
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data.data(), 0, data.size()));
  if (zero == nullptr || zero == data.data() || zero - data.data() > 79) return false;
  // Data of "Seed", a zero byte and "123" has its zero at offset 4 and gives the pair Seed and
  // 123.
  texts.emplace_back(std::string(data.data(), zero), std::string(zero + 1, end));
  return true;
}

PngTextsRead Failed(std::string error) {
  PngTextsRead read;
  read.error = std::move(error);
  return read;
}

}  // namespace

PngTextsRead ReadPngTexts(std::FILE* file) {
  std::array<uint8_t, 8> head;
  if (!ReadExactly(file, head.data(), head.size()) || head != Signature) {
    return Failed("not a PNG file");
  }
  PngTextsRead read;
  std::vector<uint8_t> data;
  for (;;) {
    std::array<uint8_t, 8> chunk;
    if (!ReadExactly(file, chunk.data(), chunk.size())) return Failed("the PNG file is cut short");
    uint32_t length = BigEndian(chunk.data());
    if (length > MaxChunkLength) return Failed("the PNG file is damaged (a chunk's length)");
    std::string_view type(reinterpret_cast<const char*>(chunk.data() + 4), 4);
    if (type == "IEND") return read;
    if (type != "tEXt") {
      // The 4 bytes added are the chunk's CRC, which follows the data and is not checked here.
      if (!Skip(file, uint64_t{length} + 4)) return Failed("the PNG file is cut short");
      continue;
    }
    // Checked before the resize, so that a false length cannot demand up to 2 GB of memory.
    if (length > MaxPngTextBytes) return Failed("a text chunk of the PNG file is too long");
    data.resize(length);
    std::array<uint8_t, 4> crc;
    if (!ReadExactly(file, data.data(), length) || !ReadExactly(file, crc.data(), crc.size())) {
      return Failed("the PNG file is cut short");
    }
    // The CRC covers type and data but not the length; the outer call continues from the inner
    // one's result.
    uint32_t computed =
        libdeflate_crc32(libdeflate_crc32(0, chunk.data() + 4, 4), data.data(), length);
    if (computed != BigEndian(crc.data()))
      return Failed("the PNG file is damaged (a text chunk's CRC)");
    if (!SplitText(data, read.texts))
      return Failed("the PNG file is damaged (a text chunk's keyword)");
  }
}

// With a repeated keyword the first text wins; the pointer leads into `texts`.
const std::string* FindPngText(const PngTexts& texts, std::string_view keyword) {
  for (const auto& [name, text] : texts) {
    if (name == keyword) return &text;
  }
  return nullptr;
}

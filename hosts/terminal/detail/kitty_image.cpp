#include "hosts/terminal/detail/kitty_image.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "files/png_file.h"

namespace {

// The most base64 characters one command may carry.
constexpr std::size_t PieceBytes = 4096;
constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int BytesPerRgbPixel = 3;
// libdeflate's level for the RGB pixels.
constexpr int RgbCompressionLevel = 6;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

// Row `y` of the scaled screen into `out`, three bytes a pixel; `row` holds its ARGB pixels.
void RgbRow(const ScaledScreen& screen, int y, std::vector<uint32_t>& row, uint8_t* out) {
  screen.Rows(y, 1, row.data());
  for (uint32_t pixel : row) {
    *out++ = static_cast<uint8_t>(pixel >> 16);
    *out++ = static_cast<uint8_t>(pixel >> 8);
    *out++ = static_cast<uint8_t>(pixel);
  }
}

// The screen scaled into `area`, row by row, three bytes a pixel.
std::vector<uint8_t> ScaledRgb(const ScaledScreen& screen) {
  const ImageArea& area = screen.Area();
  auto row_bytes = static_cast<std::size_t>(area.width) * BytesPerRgbPixel;
  std::vector<uint8_t> rgb(row_bytes * static_cast<std::size_t>(area.height));
  std::vector<uint32_t> row(static_cast<std::size_t>(area.width));
  for (int y = 0; y < area.height; ++y) {
    RgbRow(screen, y, row, rgb.data() + row_bytes * static_cast<std::size_t>(y));
  }
  return rgb;
}

KittyPlacement PlacementOf(const ImageArea& area, uint32_t image_id) {
  return KittyPlacement{image_id, area.width, area.height, area.left, area.top};
}

}  // namespace

std::string Base64(const uint8_t* bytes, std::size_t count) {
  std::string out;
  out.reserve((count + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= count; at += 3) {
    uint32_t group = (uint32_t{bytes[at]} << 16) | (uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += Base64Digits[(group >> shift) & 63];
  }
  std::size_t left = count - at;
  if (left > 0) {
    uint32_t group = uint32_t{bytes[at]} << 16;
    if (left == 2) group |= uint32_t{bytes[at + 1]} << 8;
    out += Base64Digits[(group >> 18) & 63];
    out += Base64Digits[(group >> 12) & 63];
    out += left == 2 ? Base64Digits[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string EncodeKittyData(std::string_view format_keys, const std::vector<uint8_t>& data,
                            KittyPlacement placement) {
  std::string payload = Base64(data.data(), data.size());
  // The first command says what the image is and where it goes; the pieces after it carry
  // only the rest of the data, and m=1 on every piece but the last.
  std::string out = "\x1b_Ga=T,";
  out += format_keys;
  out += ",q=2,C=1,i=" + std::to_string(placement.image_id) +
         ",w=" + std::to_string(placement.width) + ",h=" + std::to_string(placement.height);
  if (placement.left > 0) out += ",X=" + std::to_string(placement.left);
  if (placement.top > 0) out += ",Y=" + std::to_string(placement.top);
  bool one_piece = payload.size() <= PieceBytes;
  if (!one_piece) out += ",m=1";
  for (std::size_t at = 0; at < payload.size() || at == 0; at += PieceBytes) {
    if (at > 0) out += at + PieceBytes < payload.size() ? "\x1b_Gm=1" : "\x1b_Gm=0";
    out += ';';
    out.append(payload, at, PieceBytes);
    out += "\x1b\\";
  }
  return out;
}

std::string EncodeKittyPng(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                           ImageArea area, uint32_t image_id) {
  int scale = WholeScale(area);
  if (scale < 1 || scale > MaxPictureScale) return {};
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  if (file == nullptr) return {};
  std::string error;
  bool written = WritePng(file, ScreenPicture{pixels, &dac, scale}, {}, error);
  std::fclose(file);
  std::vector<uint8_t> png;
  if (written) png.assign(buffer, buffer + size);
  std::free(buffer);
  if (!written) return {};
  return EncodeKittyData("f=100", png, PlacementOf(area, image_id));
}

std::string EncodeKittyRgb(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                           ImageArea area, uint32_t image_id) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor{
      libdeflate_alloc_compressor(RgbCompressionLevel)};
  if (!compressor) return {};
  std::vector<uint8_t> rgb = ScaledRgb(ScaledScreen(pixels, dac, area));
  std::vector<uint8_t> compressed(libdeflate_zlib_compress_bound(compressor.get(), rgb.size()));
  compressed.resize(libdeflate_zlib_compress(compressor.get(), rgb.data(), rgb.size(),
                                             compressed.data(), compressed.size()));
  if (compressed.empty()) return {};
  std::string format_keys =
      "f=24,o=z,s=" + std::to_string(area.width) + ",v=" + std::to_string(area.height);
  return EncodeKittyData(format_keys, compressed, PlacementOf(area, image_id));
}

std::string EncodeKittyRgbPng(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                              ImageArea area, uint32_t image_id) {
  ScaledScreen screen(pixels, dac, area);
  std::vector<uint32_t> row(static_cast<std::size_t>(area.width));
  std::vector<uint8_t> png;
  bool made = EncodeRgbPng(
      area.width, area.height, [&](int y, uint8_t* out) { RgbRow(screen, y, row, out); }, png);
  if (!made) return {};
  return EncodeKittyData("f=100", png, PlacementOf(area, image_id));
}

std::string EncodeKittyPicture(const uint8_t* pixels,
                               const std::array<DacColor, NumDacEntries>& dac, ImageArea area,
                               uint32_t image_id) {
  int scale = WholeScale(area);
  // At whole multiples the indexed PNG, a byte a pixel; off them the RGB PNG holds the mixes.
  std::string png = scale == 0 ? EncodeKittyRgbPng(pixels, dac, area, image_id)
                               : EncodeKittyPng(pixels, dac, area, image_id);
  // Above the screen's size its filter makes the rows that scaling repeats zeros; at the size
  // and below the RGB pixels may be shorter. Where no PNG can be made they stand in.
  if (area.width > ScreenWidth && !png.empty()) return png;
  std::string rgb = EncodeKittyRgb(pixels, dac, area, image_id);
  if (png.empty()) return rgb;
  if (rgb.empty()) return png;
  return rgb.size() < png.size() ? rgb : png;
}

std::string DeleteKittyImage(uint32_t image_id) {
  return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(image_id) + "\x1b\\";
}

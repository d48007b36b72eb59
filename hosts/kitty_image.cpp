/*
 * Turns a screen picture into the escape sequences that show it in a terminal. The pixels are
 * written as a PNG into memory, the PNG is encoded in base64, and the text is cut into commands of
 * limited size. The results are returned as strings for the caller to write out, and no state is
 * kept between calls.
 */
#include "hosts/kitty_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "files/png_file.h"

namespace {

// The most base64 characters one command may carry.
constexpr std::size_t PieceBytes = 4096;
constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
    // One or two bytes remain, and the missing ones count as zero bits with '=' filling the group
    // to four: the single byte 0xFF gives "/w==".
    uint32_t group = uint32_t{bytes[at]} << 16;
    if (left == 2) group |= uint32_t{bytes[at + 1]} << 8;
    out += Base64Digits[(group >> 18) & 63];
    out += Base64Digits[(group >> 12) & 63];
    out += left == 2 ? Base64Digits[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string EncodeKittyPng(const std::vector<uint8_t>& png, KittyPlacement placement) {
  std::string payload = Base64(png.data(), png.size());
  // The first command says what the image is and where it goes; the pieces after it carry
  // only the rest of the data, and m=1 on every piece but the last.
  std::string out = "\x1b_Ga=T,f=100,q=2,C=1,i=" + std::to_string(placement.image_id) +
                    ",w=" + std::to_string(placement.width) +
                    ",h=" + std::to_string(placement.height);
  bool one_piece = payload.size() <= PieceBytes;
  if (!one_piece) out += ",m=1";
  // A payload of 10000 characters goes out as 4096, 4096 and 1808, marked m=1, m=1 and m=0. The
  // `at == 0` test ends the first command even when the payload is empty.
  for (std::size_t at = 0; at < payload.size() || at == 0; at += PieceBytes) {
    if (at > 0) out += at + PieceBytes < payload.size() ? "\x1b_Gm=1" : "\x1b_Gm=0";
    out += ';';
    out.append(payload, at, PieceBytes);
    out += "\x1b\\";
  }
  return out;
}

std::string EncodeKittyPicture(const uint8_t* pixels,
                               const std::array<DacColor, NumDacEntries>& dac,
                               KittyPlacement placement) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  if (file == nullptr) return {};
  std::string error;
  bool written = WritePng(file, ScreenPicture{pixels, &dac}, {}, error);
  // The stream must be closed before `buffer` and `size` are read, as only a flush or close brings
  // them up to date; the buffer is then ours to free, also after a failed write.
  std::fclose(file);
  std::vector<uint8_t> png;
  if (written) png.assign(buffer, buffer + size);
  std::free(buffer);
  return written ? EncodeKittyPng(png, placement) : std::string();
}

std::string DeleteKittyImage(uint32_t image_id) {
  return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(image_id) + "\x1b\\";
}

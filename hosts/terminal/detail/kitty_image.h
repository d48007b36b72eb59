// Pictures for terminals that speak the kitty graphics protocol: the screen scaled into the
// image's area (scaled_image.h), sent in base64 pieces and placed over a block of cells at
// the cursor, as a PNG file or as compressed RGB pixels. Pure: it composes bytes and never
// touches the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/detail/scaled_image.h"
#include "platform/screen.h"

// What of the image shows: its top left `width` x `height` pixels, pixel for pixel, from
// `left` x `top` pixels into the cursor's cell (fewer than a cell's) on. The cursor stays
// where it is.
struct KittyPlacement {
  uint32_t image_id;
  int width;
  int height;
  int left = 0;
  int top = 0;
};

// The image data `data`, of the format that `format_keys` names (f=100 for a PNG file), as
// kitty graphics commands that transmit and show it, replacing any image of the same id; the
// terminal is asked not to answer.
std::string EncodeKittyData(std::string_view format_keys, const std::vector<uint8_t>& data,
                            KittyPlacement placement);

// The screen as `area` shows it, as landscape-render's PNG file (without text chunks) at the
// area's scale; nothing when the area is no whole multiple of the screen or the file cannot
// be made.
std::string EncodeKittyPng(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                           ImageArea area, uint32_t image_id);

// The screen as `area` shows it in 8-bit RGB pixels, zlib-compressed (f=24, o=z); nothing
// when the compressor cannot be made.
std::string EncodeKittyRgb(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                           ImageArea area, uint32_t image_id);

// The same pixels as a PNG file of RGB pixels (f=100): each row less the row above it, so the
// rows that sharp scaling repeats filter to zeros; nothing when it cannot be made.
std::string EncodeKittyRgbPng(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                              ImageArea area, uint32_t image_id);

// The PNG (indexed at whole multiples of the screen, else of RGB pixels, which hold the mixed
// colours of sharp scaling) or the RGB pixels: above the screen's size the PNG, whose
// filtered rows that scaling repeats are zeros (the RGB pixels came out 14 % to 74 % longer,
// and slower); at its size and below it the shorter of the two. The RGB pixels where the PNG
// cannot be made (above MaxPictureScale); nothing only when neither can be made.
std::string EncodeKittyPicture(const uint8_t* pixels,
                               const std::array<DacColor, NumDacEntries>& dac, ImageArea area,
                               uint32_t image_id);

// Removes the images of `image_id` from the screen and the terminal's memory.
std::string DeleteKittyImage(uint32_t image_id);

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(const uint8_t* bytes, std::size_t count);

// Pictures for terminals that speak the kitty graphics protocol: the screen at a whole-number
// scale, sent in base64 pieces and placed over a block of cells at the cursor, as a PNG file
// or as compressed RGB pixels, whichever is shorter. Pure: it composes bytes and never
// touches the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/detail/sixel.h"
#include "platform/screen.h"

// What of the image shows: its top left `width` x `height` pixels, pixel for pixel, from the
// cursor's cell on (the rest is cut off, as on a terminal too small for it). The cursor
// stays where it is.
struct KittyPlacement {
  uint32_t image_id;
  int width;
  int height;
};

// The image data `data`, of the format that `format_keys` names (f=100 for a PNG file), as
// kitty graphics commands that transmit and show it, replacing any image of the same id; the
// terminal is asked not to answer.
std::string EncodeKittyData(std::string_view format_keys, const std::vector<uint8_t>& data,
                            KittyPlacement placement);

// The screen as `area` shows it, as landscape-render's PNG file (without text chunks) at the
// area's scale, cut to the area on the terminal; nothing when the file cannot be made.
std::string EncodeKittyPng(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                           SixelArea area, uint32_t image_id);

// The pixels of `area` in 8-bit RGB, zlib-compressed (f=24, o=z); nothing when the
// compressor cannot be made.
std::string EncodeKittyRgb(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                           SixelArea area, uint32_t image_id);

// The shorter of the two above at 1x, where either may be; the PNG alone above 1x, where its
// repeated rows filter to zeros and the RGB pixels come out longer and slower, but the RGB
// pixels where the PNG cannot be made (above MaxPictureScale). Nothing only when neither can.
std::string EncodeKittyPicture(const uint8_t* pixels,
                               const std::array<DacColor, NumDacEntries>& dac, SixelArea area,
                               uint32_t image_id);

// Removes the images of `image_id` from the screen and the terminal's memory.
std::string DeleteKittyImage(uint32_t image_id);

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(const uint8_t* bytes, std::size_t count);

// Pictures for terminals that speak the kitty graphics protocol: an image file sent in
// base64 pieces and placed over a block of cells at the cursor. Pure: it composes bytes
// and never touches the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

// What of the image shows: its top left `width` x `height` pixels, pixel for pixel, from the
// cursor's cell on (the rest is cut off, as on a terminal too small for it). The cursor
// stays where it is.
struct KittyPlacement {
  uint32_t image_id;
  int width;
  int height;
};

// The PNG file `png` as kitty graphics commands that transmit and show it, replacing any
// image of the same id; the terminal is asked not to answer.
std::string EncodeKittyPng(const std::vector<uint8_t>& png, KittyPlacement placement);

// The screen as landscape-render's PNG file (without text chunks), sent as above; nothing
// when the file cannot be made.
std::string EncodeKittyPicture(const uint8_t* pixels,
                               const std::array<DacColor, NumDacEntries>& dac,
                               KittyPlacement placement);

// Removes the images of `image_id` from the screen and the terminal's memory.
std::string DeleteKittyImage(uint32_t image_id);

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(const uint8_t* bytes, std::size_t count);

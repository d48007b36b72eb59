// Pictures as sixel images: the screen's palette indices become the terminal's colour
// registers, one register per colour the picture shows (entries of one colour share it), so
// the image carries the picture's own colours. Pure: it composes bytes and never touches the
// terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rgb.h"
#include "platform/screen.h"

// The part of the screen an image shows: the top left `width` x `height` pixels of the
// screen scaled by `scale` (every screen pixel scale x scale image pixels).
struct SixelArea {
  int scale;
  int width;
  int height;
  friend bool operator==(const SixelArea&, const SixelArea&) = default;
};

// Which colour register shows each DAC entry, and the colour each register is set to.
struct SixelRegisters {
  std::array<uint8_t, NumDacEntries> register_of{};
  std::vector<Rgb> colours;
};

// The registers for the DAC entries that the top left `width` x `height` screen pixels use: one
// per colour they define, so entries whose colours are the same sixel percentages share one.
// That is one each while `available` registers suffice, else the most used colours keep one
// each (the one of the smaller first entry first among equals) and every other colour shares
// the register of the kept colour closest to it in CIELAB.
SixelRegisters AssignSixelRegisters(const uint8_t* pixels,
                                    const std::array<Rgb, NumDacEntries>& colours, int width,
                                    int height, int available);

// A sixel colour component: the percentage (0-100) nearest the 8-bit value.
int SixelPercent(uint8_t component);
// Whether two colours are defined alike in sixel percentages, so a terminal shows them alike.
// The 64 levels of a DAC component give 64 percentages: DAC colours are alike exactly when
// they are equal.
bool SameSixelColour(const Rgb& first, const Rgb& second);

// The image of `area` as a sixel sequence (DCS ... ST), registers defined first, with a
// raster size so the terminal sets aside the whole area at once.
std::string EncodeSixel(const uint8_t* pixels, const SixelRegisters& registers, SixelArea area);

// The top left of the screen as `area` shows it, through `available` colour registers.
std::string EncodeSixelPicture(const uint8_t* pixels,
                               const std::array<DacColor, NumDacEntries>& dac, SixelArea area,
                               int available);

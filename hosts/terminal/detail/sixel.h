// Pictures as sixel images: the screen scaled into the image's area (scaled_image.h), each of
// its colours shown by a colour register defined in RGB percentages. Colours of the same
// percentages look alike in any terminal, so they share a register. Pure: it composes bytes
// and never touches the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/terminal/detail/scaled_image.h"
#include "platform/rgb.h"
#include "platform/screen.h"

// A sixel colour component: the percentage (0-100) nearest the 8-bit value.
int SixelPercent(uint8_t component);
// Whether two colours are defined alike in sixel percentages, so a terminal shows them alike.
// The 64 levels of a DAC component give 64 percentages: DAC colours are alike exactly when
// they are equal.
bool SameSixelColour(const Rgb& first, const Rgb& second);

// One colour of an image, as sixel defines it: how many pixels show it, and whether it is a
// colour of the DAC or a mix of them that sharp scaling makes at an edge.
struct SixelColour {
  Rgb colour;
  int64_t pixels;
  bool own;
};

// The colours of the scaled screen, one for each set of percentages; `dac` tells its own.
std::vector<SixelColour> CountSixelColours(const ScaledScreen& screen,
                                           const std::array<DacColor, NumDacEntries>& dac);

// Which colour register shows each colour of an image, and what each register is set to.
class SixelRegisters {
 public:
  // One register for each colour while `available` suffice. Else the DAC's colours keep one
  // each, those of the most pixels first (the smaller percentages first among equals), then
  // the mixes of the most pixels while registers are left, so the picture's own colours stay
  // exact and edges blend where registers allow; every other colour shares the register of
  // the kept colour closest to it in CIELAB.
  SixelRegisters(std::vector<SixelColour> colours, int available);
  // The register of a colour; only for the colours given.
  int Of(Rgb colour) const;
  // The colour of each register.
  const std::vector<Rgb>& Colours() const { return colours_; }

 private:
  std::vector<uint16_t> register_of_;  // by the colour's percentages
  std::vector<Rgb> colours_;
};

// The scaled screen as a sixel sequence (DCS ... ST), registers defined first, with a raster
// size of the area and its clear margins, so the terminal sets aside the whole of it at once.
// The margins' pixels are left unset: they show what is under them.
std::string EncodeSixel(const ScaledScreen& screen, const SixelRegisters& registers);

// The screen as `area` shows it, through `available` colour registers.
std::string EncodeSixelPicture(const uint8_t* pixels,
                               const std::array<DacColor, NumDacEntries>& dac, ImageArea area,
                               int available);

// The graphics platform: a 640 x 480 screen of 256 palette indices, the driver start, the
// drawing calls and the 256-entry DAC. Every drawing call takes any int coordinates and
// writes no pixel outside the screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen.h"

// Fill patterns: EmptyFill paints the background colour 0, SolidFill the fill colour.
constexpr int EmptyFill = 0;
constexpr int SolidFill = 1;

// The driver number that asks InitGraph to detect the driver.
constexpr int16_t Detect = 0;

// InitGraph's error codes, stored in its driver argument when graphics cannot start.
constexpr int16_t GraphicsNotDetected = -2;
constexpr int16_t DriverFileNotFound = -3;
constexpr int16_t InvalidDriver = -4;
constexpr int16_t InvalidMode = -10;

using DetectCallback = int16_t (*)();

// Registers a driver by name with its detect callback; returns its driver number.
int16_t InstallUserDriver(const std::string& name, DetectCallback detect);
// Starts graphics: calls the detect callback, reads the driver file `<name>.BGI` from
// `path` (empty: the current directory) and starts the mode the callback answered.
// On success driver and mode hold the started driver and mode; on failure driver holds a
// negative error code and graphics stays not started.
void InitGraph(int16_t& driver, int16_t& mode, const std::string& path);

void SetFillStyle(int pattern, int colour);
void SetColor(int colour);
// Fills the rectangle with both corners included, without outline, in the fill colour.
void Bar(int x1, int y1, int x2, int y2);
// Fills the closed polygon by the even-odd rule, then outlines it in the drawing colour.
void FillPoly(int num_points, const PointType* points);
// FillPoly of a polygon whose every pixel later calls paint over: traced, checked and
// counted as FillPoly is, but not rasterized, since none of its pixels would stay.
void FillCoveredPoly(int num_points, const PointType* points);
// FillPoly of a polygon whose pixels below row `last_row` later calls paint over: traced,
// checked and counted as FillPoly is, and rasterized only down to that row.
void FillPartlyCoveredPoly(int num_points, const PointType* points, int last_row);
// How many polygons FillCoveredPoly has taken on this machine.
uint64_t CoveredPolyCount();
// Fills the axis-aligned ellipse in the fill colour and outlines it in the drawing colour.
void FillEllipse(int x, int y, int x_radius, int y_radius);
void PutPixel(int x, int y, int colour);
// Sets one DAC entry, keeping the low 8 bits of each argument and the low 6 bits of each
// component, as the DAC does.
void SetDacColor(int index, int red, int green, int blue);

bool GraphicsStarted();
// The screen's palette indices, row by row, ScreenWidth * ScreenHeight bytes.
const uint8_t* Framebuffer();
inline uint8_t PixelAt(int x, int y) {
  return Framebuffer()[y * ScreenWidth + x];
}
const std::array<DacColor, NumDacEntries>& Dac();

// Which palette entries hold what. Every stage that draws or sets colours uses these names.
#pragma once

constexpr int BackgroundColour = 0;  // always black
constexpr int TerrainFirst = 1;      // terrain ramp 1-127
constexpr int TerrainLast = 127;
constexpr int SkyFirst = 128;    // sky ramp: 128 at the top of the sky ...
constexpr int SkyLast = 191;     // ... 191 at the horizon and below
constexpr int CloudFirst = 192;  // cloud ramp 192-223
constexpr int CloudLast = 223;
constexpr int UnusedBlack = 224;           // never drawn; black
constexpr int ProgressFilledColour = 253;  // white
constexpr int ProgressEmptyColour = 254;   // a random dim colour
constexpr int SunMoonColour = 255;         // sun, moon and stars

#include "hosts/common/image_scaling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rgb.h"

void DrawPictureImage(const uint8_t* indices, const std::array<DacColor, NumDacEntries>& dac,
                      uint32_t* pixels, int pitch) {
  std::array<uint32_t, NumDacEntries> colours;
  std::array<Rgb, NumDacEntries> rgb = DacToRgb(dac);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = Opaque | static_cast<uint32_t>(rgb[i].red) << 16 |
                 static_cast<uint32_t>(rgb[i].green) << 8 | rgb[i].blue;
  }
  for (int y = 0; y < ScreenHeight; ++y) {
    uint32_t* line = pixels + y * pitch;
    for (int x = 0; x < ScreenWidth; ++x) line[x] = colours[indices[y * ScreenWidth + x]];
  }
}

ImageBox ChangedBox(const uint32_t* image, const uint32_t* shown) {
  ImageBox box{ScreenWidth, ScreenHeight, 0, 0};
  for (int y = 0; y < ScreenHeight; ++y) {
    const uint32_t* row = image + y * ScreenWidth;
    const uint32_t* shown_row = shown + y * ScreenWidth;
    int left = 0;
    while (left < ScreenWidth && row[left] == shown_row[left]) ++left;
    if (left == ScreenWidth) continue;
    int right = ScreenWidth;
    while (row[right - 1] == shown_row[right - 1]) --right;
    box.left = std::min(box.left, left);
    box.right = std::max(box.right, right);
    box.top = std::min(box.top, y);
    box.bottom = y + 1;
  }
  return box;
}

namespace {

// The first output position, of an axis `length` long that shows `size` image pixels, whose
// image pixel is at `at` or later: the least o with o * size / length >= at.
int FirstShowing(int at, int size, int length) {
  return static_cast<int>((static_cast<long long>(at) * length + size - 1) / size);
}

}  // namespace

PictureRect ScaledBox(const PictureRect& fit, const ImageBox& box) {
  if (box.Empty()) return {fit.x, fit.y, 0, 0};
  int left = FirstShowing(box.left, ScreenWidth, fit.width);
  int right = FirstShowing(box.right, ScreenWidth, fit.width);
  int top = FirstShowing(box.top, ScreenHeight, fit.height);
  int bottom = FirstShowing(box.bottom, ScreenHeight, fit.height);
  return {fit.x + left, fit.y + top, right - left, bottom - top};
}

namespace {

// What an output column or row shows: image pixel `first` with `weight` (in 256ths) and the
// next one with the rest.
struct Tap {
  int first;
  uint32_t weight;
};

constexpr uint32_t FullWeight = 256;

// The taps of `count` output positions from `start` (relative to the scaled image) of an
// axis `length` long that shows `size` image pixels. Output position o covers image
// [o * size / length, (o + 1) * size / length); with length >= size it meets two pixels
// at most.
std::vector<Tap> Taps(int start, int count, int size, int length) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    // In units of 1 / length of an image pixel.
    long long begin = static_cast<long long>(start + i) * size;
    long long end = begin + size;
    int first = static_cast<int>(begin / length);
    long long border = static_cast<long long>(first + 1) * length;
    uint32_t weight = FullWeight;
    if (end > border && first + 1 < size) {
      weight = static_cast<uint32_t>(((border - begin) * FullWeight + size / 2) / size);
    }
    taps[static_cast<std::size_t>(i)] = {first, weight};
  }
  return taps;
}

// `a` with `weight` and `b` with the rest, channel by channel, rounded.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
  if (weight == FullWeight || a == b) return a;
  uint32_t mixed = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t channel = (((a >> shift) & 0xFF) * weight +
                        ((b >> shift) & 0xFF) * (FullWeight - weight) + FullWeight / 2) /
                       FullWeight;
    mixed |= channel << shift;
  }
  return mixed;
}

uint32_t Sample(const uint32_t* image, const Tap& column, const Tap& row) {
  const uint32_t* line = image + static_cast<std::ptrdiff_t>(row.first) * ScreenWidth;
  int next_column = std::min(column.first + 1, ScreenWidth - 1);
  uint32_t top = Blend(line[column.first], line[next_column], column.weight);
  if (row.weight == FullWeight) return top;
  const uint32_t* below = line + ScreenWidth;
  uint32_t bottom = Blend(below[column.first], below[next_column], column.weight);
  return Blend(top, bottom, row.weight);
}

}  // namespace

void ScaleImageSharp(const uint32_t* image, const PictureRect& fit, const PictureRect& part,
                     uint32_t* out, int pitch) {
  std::vector<Tap> columns = Taps(part.x - fit.x, part.width, ScreenWidth, fit.width);
  std::vector<Tap> rows = Taps(part.y - fit.y, part.height, ScreenHeight, fit.height);
  for (int y = 0; y < part.height; ++y) {
    uint32_t* line = out + static_cast<std::ptrdiff_t>(part.y + y) * pitch + part.x;
    const Tap& row = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < part.width; ++x) {
      line[x] = Sample(image, columns[static_cast<std::size_t>(x)], row);
    }
  }
}

PictureRect SharpScaledBox(const PictureRect& fit, const ImageBox& box) {
  if (box.Empty()) return {fit.x, fit.y, 0, 0};
  // A border pixel of the box is also shown, in part, by the output pixel before it.
  ImageBox grown{std::max(box.left - 1, 0), std::max(box.top - 1, 0), box.right, box.bottom};
  return ScaledBox(fit, grown);
}

PictureRect ScaledPart(const OutputScaling& scaling, const ImageBox& box) {
  return scaling.sharp ? SharpScaledBox(scaling.fit, box) : ScaledBox(scaling.fit, box);
}

void ScaleImage(const uint32_t* image, const OutputScaling& scaling, const PictureRect& part,
                uint32_t* out, int pitch) {
  if (scaling.sharp) {
    ScaleImageSharp(image, scaling.fit, part, out, pitch);
  } else {
    ScaleImage(image, scaling.fit, part, out, pitch);
  }
}

void ScaleImage(const uint32_t* image, const PictureRect& fit, const PictureRect& part,
                uint32_t* out, int pitch) {
  std::vector<int> columns(static_cast<std::size_t>(std::max(part.width, 0)));
  for (int x = 0; x < part.width; ++x) {
    columns[static_cast<std::size_t>(x)] = (part.x + x - fit.x) * ScreenWidth / fit.width;
  }
  int previous_row = -1;
  for (int y = part.y; y < part.y + part.height; ++y) {
    uint32_t* line = out + static_cast<std::ptrdiff_t>(y) * pitch + part.x;
    int row = (y - fit.y) * ScreenHeight / fit.height;
    if (row == previous_row) {
      // Scaled up, consecutive output rows show the same image row.
      std::memcpy(line, line - pitch, static_cast<std::size_t>(part.width) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* source = image + row * ScreenWidth;
    for (int x = 0; x < part.width; ++x) line[x] = source[columns[static_cast<std::size_t>(x)]];
    previous_row = row;
  }
}

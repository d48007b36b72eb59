// Build step of the window host: reads an 8 x 16 console font (PSF 1 or 2, plain or gzip)
// and writes a C++ source with the glyph rows of the 256 character codes the text screen
// holds, read as Latin-1: 32-126 and 160-255 show their characters, the others are blank.
//
//   window_font_generator <font.psf.gz> <out.cpp>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hosts/common/utf8.h"

namespace {

constexpr int GlyphHeight = 16;
constexpr int NumCodes = 256;

struct Font {
  std::vector<std::array<uint8_t, GlyphHeight>> glyphs;
  std::map<uint32_t, std::size_t> glyph_of;  // empty: glyph n is character n
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "window_font_generator: %s\n", message.c_str());
  std::exit(1);
}

std::vector<uint8_t> ReadAll(const char* path) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) Fail(std::string("cannot open ") + path);
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  int count;
  while ((count = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + count);
  gzclose(file);
  if (count < 0) Fail(std::string("cannot read ") + path);
  return bytes;
}

uint32_t Little32(const std::vector<uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void ReadGlyphs(Font& font, const std::vector<uint8_t>& bytes, std::size_t first, std::size_t count,
                std::size_t glyph_bytes) {
  if (bytes.size() < first + count * glyph_bytes) Fail("the font file is cut short");
  font.glyphs.resize(count);
  for (std::size_t g = 0; g < count; ++g) {
    for (int row = 0; row < GlyphHeight; ++row)
      font.glyphs[g][row] = bytes[first + g * glyph_bytes + row];
  }
}

// PSF 1: 256 or 512 glyphs of 8 x height; the table lists 16-bit code points per glyph,
// 0xFFFE before combining sequences (not used here) and 0xFFFF after each glyph.
Font ReadPsf1(const std::vector<uint8_t>& bytes) {
  constexpr std::size_t HeaderBytes = 4;
  uint8_t mode = bytes[2];
  std::size_t height = bytes[3];
  if (height != GlyphHeight) Fail("the font is not 16 pixels high");
  std::size_t count = (mode & 0x01) != 0 ? 512 : 256;
  Font font;
  ReadGlyphs(font, bytes, HeaderBytes, count, height);
  if ((mode & 0x06) == 0) return font;
  std::size_t at = HeaderBytes + count * height;
  for (std::size_t g = 0; g < count && at + 1 < bytes.size(); ++g) {
    bool in_sequence = false;
    for (; at + 1 < bytes.size(); at += 2) {
      uint32_t value = bytes[at] | bytes[at + 1] << 8;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) in_sequence = true;
      if (!in_sequence) font.glyph_of.emplace(value, g);
    }
    at += 2;
  }
  return font;
}

// PSF 2: a header of its own; the table lists UTF-8 characters per glyph, 0xFE before
// sequences and 0xFF after each glyph.
Font ReadPsf2(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 32) Fail("the font file is cut short");
  std::size_t header_bytes = Little32(bytes, 8);
  uint32_t flags = Little32(bytes, 12);
  std::size_t count = Little32(bytes, 16);
  std::size_t glyph_bytes = Little32(bytes, 20);
  uint32_t height = Little32(bytes, 24);
  uint32_t width = Little32(bytes, 28);
  if (width != 8 || height != GlyphHeight || glyph_bytes != GlyphHeight)
    Fail("the font is not 8 x 16");
  Font font;
  ReadGlyphs(font, bytes, header_bytes, count, glyph_bytes);
  if ((flags & 0x01) == 0) return font;
  std::size_t at = header_bytes + count * glyph_bytes;
  for (std::size_t g = 0; g < count && at < bytes.size(); ++g) {
    bool in_sequence = false;
    Utf8Decoder decoder;
    while (at < bytes.size() && bytes[at] != 0xFF) {
      if (bytes[at] == 0xFE) {
        in_sequence = true;
        ++at;
        continue;
      }
      Utf8Decoder::Step step = decoder.Feed(bytes[at]);
      if (step == Utf8Decoder::Step::Broken) step = decoder.Feed(bytes[at]);
      ++at;
      if (step == Utf8Decoder::Step::Character && !in_sequence) {
        font.glyph_of.emplace(decoder.Value(), g);
      }
    }
    ++at;
  }
  return font;
}

Font ReadFont(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) return ReadPsf1(bytes);
  if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
      bytes[3] == 0x86) {
    return ReadPsf2(bytes);
  }
  Fail("not a PSF console font");
}

bool Shown(int code) {
  return (code >= 32 && code <= 126) || code >= 160;
}

// The rows of a character code; blank where the font has no glyph for it, except that every
// printable ASCII character must be there.
std::array<uint8_t, GlyphHeight> GlyphRows(const Font& font, int code) {
  if (!Shown(code)) return {};
  std::size_t glyph = static_cast<std::size_t>(code);
  if (!font.glyph_of.empty()) {
    auto found = font.glyph_of.find(static_cast<uint32_t>(code));
    if (found == font.glyph_of.end()) {
      if (code <= 126) Fail("the font has no glyph for character " + std::to_string(code));
      return {};
    }
    glyph = found->second;
  }
  if (glyph >= font.glyphs.size()) Fail("the font has too few glyphs");
  return font.glyphs[glyph];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: window_font_generator <font.psf.gz> <out.cpp>");
  Font font = ReadFont(ReadAll(argv[1]));
  std::ofstream out(argv[2]);
  out << "// Generated at build time from " << argv[1] << " by window_font_generator.\n"
      << "#include \"hosts/common/window_font.h\"\n\n"
      << "const std::array<uint8_t, FontGlyphRows> FontRows = {\n";
  for (int code = 0; code < NumCodes; ++code) {
    out << "   ";
    for (uint8_t row : GlyphRows(font, code)) out << ' ' << static_cast<int>(row) << ',';
    out << "  // " << code << '\n';
  }
  out << "};\n";
  if (!out) Fail(std::string("cannot write ") + argv[2]);
}

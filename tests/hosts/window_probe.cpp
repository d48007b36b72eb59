// A small program on the window host for the window tests: five regions in palette entries
// 1-5 with known DAC colours; every key code read is printed on its own line; `c` gives the
// entries other colours, Esc ends with exit code 0.
#include <cstdio>

#include "hosts/window/window.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

struct Colours {
  DacColor entries[5];
};

// Components chosen so that widening to 8 bits is seen: 1 -> 4, 32 -> 130, 63 -> 255.
constexpr Colours First{{{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {32, 32, 32}, {1, 40, 63}}};
constexpr Colours Second{{{0, 0, 63}, {63, 63, 0}, {1, 1, 1}, {63, 0, 63}, {20, 10, 5}}};

void LoadColours(const Colours& colours) {
  for (int i = 0; i < 5; ++i) {
    const DacColor& c = colours.entries[i];
    SetDacColor(i + 1, c.red, c.green, c.blue);
  }
}

void DrawRegions() {
  for (int band = 0; band < 4; ++band) {
    SetFillStyle(SolidFill, band + 1);
    Bar(band * 160, 0, band * 160 + 159, ScreenHeight - 1);
  }
  SetFillStyle(SolidFill, 5);
  SetColor(5);
  FillEllipse(320, 240, 100, 60);
}

}  // namespace

int main() {
  Machine machine;
  MachineScope bound(machine);
  auto host = OpenWindowHost({});
  if (!host) return 1;
  SetHost(host.get());
  try {
    StartGraphics();
    DrawRegions();
    LoadColours(First);
    bool first = true;
    for (;;) {
      uint8_t code = ReadKey();
      std::printf("%d\n", code);
      std::fflush(stdout);
      if (code == key::Escape) EndProgram(0);
      if (code == key::LowerC) {
        first = !first;
        LoadColours(first ? First : Second);
      }
    }
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

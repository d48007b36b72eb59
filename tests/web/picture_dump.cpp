// Runs the program on the headless host with a seed, title draws and keys, and writes the
// framebuffer and the DAC of every picture it shows to a file, for comparing the browser
// build (under node) with the native one byte for byte.
//   picture_dump SEED TITLE_DRAWS KEYS OUT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/headless.h"
#include "platform/graphics.h"
#include "platform/key_script.h"
#include "platform/machine.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: picture_dump SEED TITLE_DRAWS KEYS OUT\n");
    return 2;
  }
  ParsedKeys keys = ParseKeys(argv[3]);
  if (!keys.error.empty()) {
    std::fprintf(stderr, "picture_dump: %s\n", keys.error.c_str());
    return 2;
  }
  std::FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr) {
    std::perror(argv[4]);
    return 1;
  }
  Machine machine;
  MachineScope bound(machine);
  HeadlessHost host(keys.keys, std::atoi(argv[2]));
  int pictures = 0;
  host.OnPresent([&] {
    if (!GraphicsStarted()) return;
    ++pictures;
    std::fwrite(Framebuffer(), 1, ScreenWidth * ScreenHeight, out);
    std::fwrite(Dac().data(), sizeof(DacColor), NumDacEntries, out);
  });
  SetHost(&host);
  int exit_code =
      RunProgram(RunSettings::Seeded(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10))));
  if (std::fclose(out) != 0) return 1;
  std::printf("%d pictures\n", pictures);
  return exit_code;
}

// Runs the whole program on the headless host for many pictures with random keys: every
// key code, two-code keys and runs of recolours. Reports the process's peak memory at the
// checkpoint's picture, halfway from there and at the last picture, and fails when it grows
// with the number of pictures.
//   landscape_soak PICTURES [CHECKPOINT] [SEED]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "hosts/headless.h"
#include "platform/key_script.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

constexpr uint8_t Esc = 27;

// Peak resident memory of this process in KiB. Read without allocating, since it is read at
// every picture and the sanitizers keep freed memory for a while.
long PeakMemoryKiB() {
  int status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (status < 0) return -1;
  std::array<char, 4096> text{};
  ssize_t size = read(status, text.data(), text.size() - 1);
  close(status);
  if (size <= 0) return -1;
  const char* line = std::strstr(text.data(), "VmHWM:");
  return line != nullptr ? std::strtol(line + 6, nullptr, 10) : -1;
}

// Keys that draw `pictures` new pictures, then Esc. Esc itself only ends the script.
std::vector<uint8_t> RandomKeys(int pictures, uint32_t seed) {
  std::mt19937 engine(seed);
  auto below = [&](uint32_t n) { return static_cast<uint8_t>(engine() % n); };
  std::vector<uint8_t> keys{'x'};
  for (int picture = 1; picture < pictures; ++picture) {
    if (below(8) == 0) {
      for (int run = below(5) + 1; run > 0; --run) keys.push_back(below(2) ? 'c' : 'C');
    }
    uint8_t code;
    do {
      code = below(256);
    } while (code == Esc || code == 'c' || code == 'C');
    if (code == 0) {
      uint8_t scan_code;
      do {
        scan_code = below(256);
      } while (scan_code == Esc || scan_code == 'c' || scan_code == 'C');
      keys.push_back(0);
      code = scan_code;  // the 0 draws one picture, the scan code the next
      ++picture;
    }
    keys.push_back(code);
  }
  keys.push_back(Esc);
  return keys;
}

// Growth that comes with the pictures shows in both halves after the checkpoint; memory
// reached once (a buffer, a cache, the allocator's next region) shows in one. So the
// smaller half's growth is held to a rate per picture, and the whole to a cap on what is
// reached once.
constexpr long GrowthPerHundredPicturesKiB = 25;
constexpr long ReachedOnceKiB = 1024;

bool KeepsItsPeakMemory(long at_checkpoint, long at_middle, long at_end, long pictures_per_half) {
  long least_growth = std::min(at_middle - at_checkpoint, at_end - at_middle);
  return least_growth * 100 <= GrowthPerHundredPicturesKiB * pictures_per_half &&
         at_end - at_checkpoint <= ReachedOnceKiB;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: landscape_soak PICTURES [CHECKPOINT] [SEED]\n");
    return 2;
  }
  int pictures = std::atoi(argv[1]);
  int checkpoint = argc > 2 ? std::atoi(argv[2]) : 100;
  uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1;
  if (pictures < 1 || checkpoint < 1 || checkpoint > pictures) {
    std::fprintf(stderr, "landscape_soak: need 1 <= CHECKPOINT <= PICTURES\n");
    return 2;
  }

  Machine machine;
  MachineScope bound(machine);
  HeadlessHost host(KeysOfCodes(RandomKeys(pictures, seed)));
  SetHost(&host);
  const int middle = checkpoint + (pictures - checkpoint) / 2;
  long at_checkpoint = -1;
  long at_middle = -1;
  long at_end = -1;
  long drawn = 0;
  // Measured as each picture is shown, so that the end is the last picture and not the way
  // out, whose first exception costs the unwinder's tables.
  host.OnPresent([&] {
    long tones = host.ToneCount();
    if (tones == drawn) return;  // a recolour, or the title
    drawn = tones;
    at_end = PeakMemoryKiB();
    if (drawn == checkpoint) at_checkpoint = at_end;
    if (drawn == middle) at_middle = at_end;
  });
  int exit_code = RunProgram(RunSettings::Seeded(seed));
  std::printf(
      "soak: %ld pictures, exit code %d, peak memory %ld KiB after %d, %ld KiB after %d, "
      "%ld KiB after %ld\n",
      drawn, exit_code, at_checkpoint, checkpoint, at_middle, middle, at_end, drawn);
  if (exit_code != 0 || drawn < pictures) return 1;
  return KeepsItsPeakMemory(at_checkpoint, at_middle, at_end, middle - checkpoint) ? 0 : 1;
}

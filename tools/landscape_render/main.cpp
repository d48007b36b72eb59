// landscape-render: runs landscape on the headless host with a seed and a key script and
// writes every picture it shows to an indexed PNG file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/hosts/headless.h"
#include "platform/random.h"
#include "platform/trace.h"
#include "shell/shell.h"
#include "tools/landscape_render/options.h"
#include "tools/landscape_render/png_file.h"

namespace {

constexpr const char* ProgramName = "landscape-render";

// Writes the picture shown at each key read in graphics mode. Every key read takes one
// code and is preceded by one presentation, so the presentations so far count the codes
// read so far.
class PictureWriter {
 public:
  PictureWriter(const RenderOptions& options, uint32_t seed) : options_(options), seed_(seed) {}

  void OnPresent() {
    std::size_t codes_read = presentations_++;
    if (!GraphicsStarted()) return;
    ++pictures_;
    std::string file_name = OutFileName(options_.out, pictures_);
    PngTexts texts = {
        {"Software", ProgramName},
        {"Seed", std::to_string(seed_)},
        {"Keys", SpellKeysThrough(options_.keys, codes_read)},
        {"Title draws", std::to_string(options_.title_draws)},
        {"Picture", std::to_string(pictures_)},
    };
    std::string error;
    if (!WritePngFile(file_name, ScreenPicture{Framebuffer(), &Dac()}, texts, error)) {
      std::fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
      EndProgram(1);
    }
    std::printf("%s seed %u picture %d\n", file_name.c_str(), seed_, pictures_);
    if (std::fflush(stdout) != 0) {
      std::fprintf(stderr, "%s: cannot write the standard output: %s\n", ProgramName,
                   std::strerror(errno));
      EndProgram(1);
    }
  }

 private:
  const RenderOptions& options_;
  uint32_t seed_;
  std::size_t presentations_ = 0;
  int pictures_ = 0;
};

int Render(const RenderOptions& options) {
  uint32_t seed = options.seed.value_or(SeedFromTimeOfDay());
  ResetRun();
  UseFixedSeed(seed);
  std::FILE* trace = nullptr;
  if (options.trace_file) {
    trace = std::fopen(options.trace_file->c_str(), "w");
    if (trace == nullptr) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", ProgramName, options.trace_file->c_str(),
                   std::strerror(errno));
      return 1;
    }
    TraceToFile(trace);
  }
  RemoveTemporaryOnSignals();

  HeadlessHost host(KeyCodes(options.keys), options.title_draws);
  PictureWriter writer(options, seed);
  host.OnPresent([&writer] { writer.OnPresent(); });
  SetHost(&host);
  int exit_code = RunProgram();
  SetHost(nullptr);

  if (trace != nullptr) {
    StopTrace();
    bool trace_failed = std::ferror(trace) != 0;
    trace_failed |= std::fclose(trace) != 0;
    if (trace_failed) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", ProgramName, options.trace_file->c_str(),
                   std::strerror(errno));
      if (exit_code == 0) exit_code = 1;
    }
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  ParsedCommandLine parsed = ParseCommandLine(arguments);
  switch (parsed.action) {
    case ParsedCommandLine::Action::ShowHelp:
      std::fputs(HelpText().data(), stdout);
      return 0;
    case ParsedCommandLine::Action::Fail:
      std::fprintf(stderr, "%s: %s\n", ProgramName, parsed.error.c_str());
      return 2;
    case ParsedCommandLine::Action::Render:
      break;
  }
  return Render(parsed.options);
}

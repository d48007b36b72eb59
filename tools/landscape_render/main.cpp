// landscape-render: runs landscape on the headless host with a seed and a key script and
// writes every picture it shows to an indexed PNG file.
#include <algorithm>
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
#include "tools/landscape_render/background_writer.h"
#include "tools/landscape_render/options.h"
#include "tools/landscape_render/png_file.h"
#include "tools/landscape_render/seed_range.h"

namespace {

constexpr const char* ProgramName = "landscape-render";

// Writes the picture shown at each key read in graphics mode. Every key read takes one
// code and is preceded by one presentation, so the presentations so far count the codes
// read so far.
class PictureWriter {
 public:
  // Quiet: no line per file (a seed range prints them in its own order).
  PictureWriter(const RenderOptions& options, uint32_t seed, bool quiet)
      : options_(options), seed_(seed), quiet_(quiet) {}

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
    std::string line;
    if (!quiet_) {
      line = file_name + " seed " + std::to_string(seed_) + " picture " +
             std::to_string(pictures_) + "\n";
    }
    std::string error;
    if (!files_.Write(file_name, ScreenPicture{Framebuffer(), &Dac()}, std::move(texts),
                      std::move(line), error)) {
      Fail(error);
    }
  }

  // Waits for the last file; ends the program when it or an earlier one failed.
  void Finish() {
    std::string error;
    if (!files_.Finish(error)) Fail(error);
  }

 private:
  const RenderOptions& options_;
  uint32_t seed_;
  bool quiet_;
  std::size_t presentations_ = 0;
  int pictures_ = 0;
  // Encodes each picture while the next one is drawn.
  BackgroundWriter files_;

  [[noreturn]] static void Fail(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
    EndProgram(1);
  }
};

int Render(const RenderOptions& options, bool quiet = false) {
  uint32_t seed = options.seed.value_or(SeedFromTimeOfDay());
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
  PictureWriter writer(options, seed, quiet);
  host.OnPresent([&writer] { writer.OnPresent(); });
  SetHost(&host);
  int exit_code = 0;
  try {
    try {
      StartUp();
      RunMainCycle();
    } catch (const ProgramExit&) {
      writer.Finish();
      throw;
    }
  } catch (const ProgramExit& exit) {
    exit_code = exit.code;
  }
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

int RenderRange(const RenderOptions& options) {
  SeedRangeRun run;
  run.first_seed = *options.seed;
  run.last_seed = *options.last_seed;
  uint64_t seeds = uint64_t{run.last_seed} - run.first_seed + 1;
  run.jobs = static_cast<int>(std::min<uint64_t>(
      seeds, static_cast<uint64_t>(options.jobs > 0 ? options.jobs : AvailableCores())));
  run.render_seed = [&options](uint32_t seed) {
    RenderOptions one = options;
    one.seed = seed;
    one.last_seed.reset();
    // The file is named by the seed: a pattern without a number, for the one picture.
    one.out = OutPattern{};
    one.out.before = OutFileName(options.out, seed);
    return Render(one, true);
  };
  run.line_for_seed = [&options](uint32_t seed) {
    return OutFileName(options.out, seed) + " seed " + std::to_string(seed) + " picture 1";
  };
  return RenderSeedRange(run);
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
  if (parsed.options.last_seed) return RenderRange(parsed.options);
  return Render(parsed.options);
}

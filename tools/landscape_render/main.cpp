// landscape-render: runs landscape on the headless host with a seed and a key script and
// writes every picture it shows to an indexed PNG file.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/picture_recipe.h"
#include "files/png_file.h"
#include "hosts/common/standard_descriptors.h"
#include "hosts/headless.h"
#include "landscape_build_info.h"
#include "platform/driver_search.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/quoting.h"
#include "platform/random.h"
#include "platform/run_record.h"
#include "platform/trace.h"
#include "shell/shell.h"
#include "tools/landscape_render/background_writer.h"
#include "tools/landscape_render/options.h"
#include "tools/landscape_render/output_names.h"
#include "tools/landscape_render/seed_range.h"
#include "tools/landscape_render/sized_picture.h"
#include "tools/landscape_render/wallpaper.h"

namespace {

constexpr const char* ProgramName = "landscape-render";
constexpr const char* DriverFileName = "SVGA256.BGI";

// The driver file graphics start will read: the first found in the places it searches.
std::string DriverFileInUse() {
  return LocateDriverFile(DriverPlaces(), DriverFileName).value_or(DriverFileName);
}

// Where the trace and the listing go. The listing never shares a stream with the trace:
// when the trace takes the standard output, the listing goes to the standard error.
using Streams = WriterStreams;

// The text chunks of picture number `picture`, shown after `codes_read` codes were read: what
// makes it again, and the size it was written at.
PngTexts PictureTexts(const RenderOptions& options, const std::optional<OutputSize>& size,
                      uint32_t seed, std::size_t codes_read, int picture) {
  PngTexts texts = {
      {"Software", ProgramName},
      {"Seed", std::to_string(seed)},
      {"Keys", SpellKeysThrough(options.keys, codes_read)},
      {"Title draws", std::to_string(options.title_draws)},
      {"Picture", std::to_string(picture)},
  };
  if (size) {
    texts.emplace_back("Size", SizeText(*size));
    texts.emplace_back("Fit", std::string(FitName(size->fit)));
  }
  return texts;
}

// Waits for the writer's last file; false after a one-line error when it or anything
// earlier could not be written.
bool FinishWriting(BackgroundWriter& files) {
  std::string error;
  if (files.Finish(error)) return true;
  std::fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
  return false;
}

// Writes the picture shown at each key read in graphics mode. Every key read takes one
// code and is preceded by one presentation, so the presentations so far count the codes
// read so far. Each picture is encoded on a thread of its own while the next is drawn; the
// trace goes out on that thread too, in one queue with the pictures, so that the trace so far
// and the listing line follow each other in order.
class PictureWriter {
 public:
  // Quiet: no line per file (a seed range prints them in its own order).
  PictureWriter(const RenderOptions& options, uint32_t seed, BackgroundWriter& files, bool trace,
                bool quiet)
      : options_(options), seed_(seed), quiet_(quiet), files_(files) {
    if (trace) {
      TraceToBlocks([this](std::vector<char>& block) { files_.Trace(block); });
    }
  }
  PictureWriter(const PictureWriter&) = delete;
  PictureWriter& operator=(const PictureWriter&) = delete;
  // The trace's sink is this writer's queue: it ends with it.
  ~PictureWriter() { StopTrace(); }

  void OnPresent() {
    std::size_t codes_read = presentations_++;
    if (!GraphicsStarted()) return;
    ++pictures_;
    if (options_.only_picture != 0 && pictures_ != options_.only_picture) return;
    std::string file_name = OutFileName(options_.out, pictures_);
    PngTexts texts = PictureTexts(options_, options_.size, seed_, codes_read, pictures_);
    std::string line;
    if (!quiet_) {
      line = EscapedWhereNeeded(file_name) + " seed " + std::to_string(seed_) + " picture " +
             std::to_string(pictures_) + "\n";
    }
    ScreenPicture picture{Framebuffer(), &Dac(), options_.scale};
    std::string error;
    // The trace so far is queued before the picture, to go out before its listing line.
    if (TraceOn()) FlushTrace();
    if (!files_.Write(file_name, picture, options_.size, std::move(texts), std::move(line),
                      error)) {
      Fail(error);
    }
  }

  // Ends the trace, then waits for the last file and the trace's last lines; false after a
  // one-line error when writing them or anything earlier failed.
  bool Finish() {
    StopTrace();
    return FinishWriting(files_);
  }

 private:
  const RenderOptions& options_;
  uint32_t seed_;
  bool quiet_;
  std::size_t presentations_ = 0;
  int pictures_ = 0;
  BackgroundWriter& files_;

  [[noreturn]] static void Fail(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
    EndProgram(1);
  }
};

// A standard output that was closed at start is /dev/null now: an output asked of it is
// not there, and writing it is an error, as in the tools that would find it closed.
void ReportClosedOutput() {
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", ProgramName,
               std::strerror(EBADF));
}

bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
  return a && b && *a == *b;
}

// Opens the trace: "-" and any name of the standard output's file are the standard output
// (not opened again, which would start the file anew), the standard error's file the
// standard error; any other name is an output file.
bool OpenTrace(const std::string& name, OutputFile& file, Streams& streams,
               const ClosedAtStart& closed) {
  streams.trace_name = QuotedForMessage(name);
  auto trace = IdentityOfName(name);
  // Nothing written to /dev/null can be mixed up, so the listing stays where it is.
  if (SameFile(trace, IdentityOfName("/dev/null"))) trace.reset();
  if (name == "-" || SameFile(trace, IdentityOfDescriptor(STDOUT_FILENO))) {
    if (closed.output) {
      ReportClosedOutput();
      return false;
    }
    streams.trace = stdout;
    streams.trace_name = "the standard output";
    streams.listing = stderr;
    streams.listing_name = "the standard error";
  } else if (SameFile(trace, IdentityOfDescriptor(STDERR_FILENO))) {
    streams.trace = stderr;
    streams.trace_name = "the standard error";
  } else {
    std::string problem;
    if (!file.Open(name, true, problem)) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", ProgramName, streams.trace_name.c_str(),
                   problem.c_str());
      return false;
    }
    streams.trace = file.Stream();
  }
  TraceToFile(streams.trace);
  return true;
}

// Where the writer of each of `drawing_processes` works. Its threads pay only where a
// processor is left for them beside the drawing: otherwise encoding on the drawing thread
// spares each picture a copy and the hand-offs between threads.
WriterThreads WriterThreadsFor(int drawing_processes) {
  return 2 * drawing_processes <= AvailableCores() ? WriterThreads::Own : WriterThreads::Caller;
}

// A seed range's worker: the writer it keeps from seed to seed (its threads start once),
// where that writer works, and what tells the range that a seed's file is complete.
struct RangeWorker {
  std::optional<BackgroundWriter> writer;
  WriterThreads threads = WriterThreads::Own;
  std::function<void()> file_written;
};

// Runs the program once and writes its pictures. A seed range's worker prints no lines,
// and goes on to its next seed while the file is still written.
int Render(const RenderOptions& options, const ClosedAtStart& closed,
           RangeWorker* range_worker = nullptr) {
  uint32_t seed = options.seed.value_or(SeedFromTimeOfDay());
  Machine machine;
  MachineScope bound(machine);
  RemoveTemporariesOnSignals();
  Streams streams;
  if (!options.out.has_number && NamesStandardOutput(options.out.before)) {
    streams.picture = stdout;
    streams.picture_name = "the standard output";
    streams.listing = stderr;
    streams.listing_name = "the standard error";
    if (closed.output) {
      ReportClosedOutput();
      return 1;
    }
    // As gzip keeps its compressed data off a terminal: it would only garble the screen.
    if (isatty(STDOUT_FILENO) == 1) {
      std::fprintf(stderr,
                   "%s: a PNG picture is not written to a terminal: redirect the standard "
                   "output or give --out a file name\n",
                   ProgramName);
      return 1;
    }
  }
  OutputFile trace_file;
  if (options.trace_file && !OpenTrace(*options.trace_file, trace_file, streams, closed)) {
    return 1;
  }

  HeadlessHost host(options.keys, options.title_draws);
  std::optional<BackgroundWriter> own_writer;
  std::optional<BackgroundWriter>& files =
      range_worker != nullptr ? range_worker->writer : own_writer;
  if (range_worker != nullptr && !files) {
    files.emplace(streams, range_worker->threads, range_worker->file_written);
  } else if (!files) {
    files.emplace(streams, WriterThreadsFor(1));
  }
  PictureWriter writer(options, seed, *files, streams.trace != nullptr, range_worker != nullptr);
  host.OnPresent([&writer] { writer.OnPresent(); });
  SetHost(&host);
  int exit_code = RunProgram(RunSettings::Seeded(seed));
  // The worker's file is reported written when it is; the worker waits for its files once,
  // after its last seed.
  if (range_worker != nullptr) return exit_code;
  if (!writer.Finish() && exit_code == 0) exit_code = 1;

  if (streams.trace != nullptr) {
    errno = 0;
    std::string problem;
    bool written = streams.trace == trace_file.Stream()
                       ? trace_file.Commit(problem)
                       : std::fflush(streams.trace) == 0 && std::ferror(streams.trace) == 0;
    if (problem.empty()) problem = std::strerror(errno ? errno : EIO);
    // A run that failed already said why on its one line.
    if (!written && exit_code == 0) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", ProgramName, streams.trace_name.c_str(),
                   problem.c_str());
      exit_code = 1;
    }
  }
  return exit_code;
}

int RenderRange(const RenderOptions& options, const ClosedAtStart& closed) {
  SeedRangeRun run;
  run.first_seed = *options.seed;
  run.last_seed = *options.last_seed;
  uint64_t seeds = uint64_t{run.last_seed} - run.first_seed + 1;
  run.jobs = static_cast<int>(std::min<uint64_t>(
      seeds, static_cast<uint64_t>(options.jobs > 0 ? options.jobs : AvailableCores())));
  // The writer is made in each worker at its first seed, after the fork.
  RangeWorker worker;
  worker.threads = WriterThreadsFor(run.jobs);
  run.render_seed = [&options, &closed, &worker](uint32_t seed,
                                                 const std::function<void()>& file_written) {
    RenderOptions one = options;
    one.seed = seed;
    one.last_seed.reset();
    // The file is named by the seed: a pattern without a number, for the one picture.
    one.out = OutPattern{};
    one.out.before = OutFileName(options.out, seed);
    if (!worker.writer) worker.file_written = file_written;
    return Render(one, closed, &worker);
  };
  run.finish_worker = [&worker] { return !worker.writer || FinishWriting(*worker.writer) ? 0 : 1; };
  run.file_for_seed = [&options](uint32_t seed) { return OutFileName(options.out, seed); };
  run.line_for_seed = [&options](uint32_t seed) {
    return EscapedWhereNeeded(OutFileName(options.out, seed)) + " seed " + std::to_string(seed) +
           " picture 1";
  };
  return RenderSeedRange(run);
}

// --from: the picture file's seed, title draws and keys, and its picture the one to write;
// false after a one-line error when the file names no picture.
bool TakeRecipeOfFile(RenderOptions& options) {
  if (!options.from) return true;
  PictureRecipe recipe = ReadPictureRecipe(*options.from, MaxTitleDraws);
  if (!recipe.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, recipe.error.c_str());
    return false;
  }
  options.seed = recipe.seed;
  options.title_draws = recipe.title_draws;
  options.keys = std::move(recipe.keys);
  options.only_picture = recipe.picture;
  return true;
}

// The picture --wallpaper sets, kept from the run to be written once it is over.
struct KeptPicture {
  std::vector<uint8_t> pixels;
  std::array<DacColor, NumDacEntries> dac;
  PngTexts texts;
  std::string command;  // the landscape-render command that makes it again
};

// Runs the program and keeps the last picture shown (or --from's), at `size`; nullopt when
// the run ends with an error (`exit_code`) or shows no picture.
std::optional<KeptPicture> KeepLastPicture(const RenderOptions& options, const OutputSize& size,
                                           int& exit_code) {
  uint32_t seed = options.seed.value_or(SeedFromTimeOfDay());
  Machine machine;
  MachineScope bound(machine);
  RemoveTemporariesOnSignals();
  HeadlessHost host(options.keys, options.title_draws);
  std::optional<KeptPicture> kept;
  std::size_t presentations = 0;
  int pictures = 0;
  host.OnPresent([&] {
    std::size_t codes_read = presentations++;
    if (!GraphicsStarted()) return;
    ++pictures;
    if (options.only_picture != 0 && pictures != options.only_picture) return;
    KeptPicture& picture = kept.emplace();
    picture.pixels.assign(Framebuffer(),
                          Framebuffer() + std::ptrdiff_t{ScreenWidth} * ScreenHeight);
    picture.dac = Dac();
    picture.texts = PictureTexts(options, size, seed, codes_read, pictures);
    picture.command = RenderCommand(CurrentRunRecord()) + " --size " + SizeText(size);
    if (size.fit != PictureFit::Cover)
      picture.command += " --fit " + std::string(FitName(size.fit));
  });
  SetHost(&host);
  exit_code = RunProgram(RunSettings::Seeded(seed));
  if (exit_code != 0) return std::nullopt;
  return kept;
}

// --wallpaper: the picture at the screen's size, written into the wallpapers' folder and set
// as the desktop's wallpaper; one line names it, and how to make it again.
int MakeWallpaper(const RenderOptions& options) {
  EnvironmentLookup environment = [](const char* name) -> const char* { return std::getenv(name); };
  Desktop desktop = DetectDesktop(environment);
  std::string found = "--size";
  OutputSize size = options.size ? *options.size : ScreenSizeOf(desktop, environment, found);
  size.fit = options.fit;
  if (std::string problem = SizeProblem(size); !problem.empty()) {
    std::fprintf(stderr, "%s: the screen (%s) is too small: %s\n", ProgramName, found.c_str(),
                 problem.c_str());
    return 1;
  }
  int exit_code = 0;
  std::optional<KeptPicture> kept = KeepLastPicture(options, size, exit_code);
  if (!kept && exit_code == 0) {
    std::fprintf(stderr, "%s: the run showed no picture\n", ProgramName);
    return 1;
  }
  if (!kept) return exit_code;
  std::string error;
  std::string folder = WallpaperFolder(environment, error);
  if (folder.empty()) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
    return 1;
  }
  std::vector<uint32_t> image;
  PngPicture picture = SizedPicture(kept->pixels.data(), kept->dac, size, image);
  std::string file;
  if (!WriteNewPngFile(WallpaperNames(folder, std::time(nullptr)), picture, kept->texts, file,
                       error)) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
    return 1;
  }
  PruneWallpapers(folder, file, KeptWallpapers);
  if (std::string problem = SetWallpaper(desktop, file, picture, environment); !problem.empty()) {
    std::fprintf(stderr, "%s: cannot set the wallpaper: %s; the picture is %s\n", ProgramName,
                 problem.c_str(), EscapedWhereNeeded(file).c_str());
    return 1;
  }
  std::printf("%s: the wallpaper of %s at %s (%s), made again by: %s\n",
              EscapedWhereNeeded(file).c_str(), desktop.name.c_str(), SizeText(size).c_str(),
              found.c_str(), kept->command.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<ClosedAtStart> closed = OpenStandardDescriptors();
  if (!closed) return 1;
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  ParsedCommandLine parsed = ParseCommandLine(arguments);
  switch (parsed.action) {
    case ParsedCommandLine::Action::ShowHelp:
      std::fputs(HelpText().data(), stdout);
      return 0;
    case ParsedCommandLine::Action::ShowVersion:
      std::printf("%s %s\n", ProgramName, LANDSCAPE_VERSION);
      return 0;
    case ParsedCommandLine::Action::Fail:
      std::fprintf(stderr, "%s: %s\n", ProgramName, parsed.error.c_str());
      return 2;
    case ParsedCommandLine::Action::Render:
      break;
  }
  RenderOptions& options = parsed.options;
  if (!TakeRecipeOfFile(options)) return 2;
  if (options.wallpaper) return MakeWallpaper(options);
  if (std::string conflict = FindOutputConflict(options, DriverFileInUse()); !conflict.empty()) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, conflict.c_str());
    return 2;
  }
  // A range of one seed is that seed's run.
  if (options.last_seed == options.seed) options.last_seed.reset();
  if (options.last_seed) return RenderRange(options, *closed);
  return Render(options, *closed);
}

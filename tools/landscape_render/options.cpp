/*
 * Turns the arguments of landscape-render into a RenderOptions, or into one line of error text.
 * ReadCommandLine walks the arguments and hands the options to a lambda, which stores simple
 * values at once and keeps the texts of keys, size, fit and output pattern for later. Only after
 * that pass are combinations judged, so the order in which options are typed does not matter to
 * those checks. The key list is then built and the number of pictures derived from it, which
 * decides whether the output pattern must hold a number. Nothing here opens a file.
 */
#include "tools/landscape_render/options.h"

#include <algorithm>
#include <cctype>

#include "files/png_file.h"
#include "platform/keyboard.h"
#include "platform/quoting.h"
#include "shell/command_line.h"

namespace {

// Goes through ParseOutPattern like a typed pattern. Its conversion gives landscape-001.png for
// number 1, so the default also serves runs of several pictures and seed ranges.
constexpr std::string_view DefaultOut = "landscape-%03d.png";
// Must stay a key that asks for a new picture: c or C would recolour and Esc would end the run,
// and --count would then give the wrong number of pictures.
constexpr uint8_t AnyKey = 'x';

// Limits are written out by hand in this text, so a change of MaxSeedRange, for example, has to be
// repeated here. It also contains % signs and must be printed as plain text, never used as a
// format.
constexpr std::string_view Help =
    R"(Usage: landscape-render [OPTION]...
Runs landscape without a display and writes every picture it shows to an
indexed PNG file (640 x 480, 256 colours), one line per file on standard
output: name, seed, picture number.

  --seed N         seed of the random source, 0 ... 4294967295 (default: from
                   the time of day; it is printed with every file)
  --seed A-B       the first picture of every seed from A to B (at most
                   1000000), each the file --seed N alone writes, named by the
                   --out pattern with the seed; with --title-draws, --out and
                   --jobs only
  --jobs N         processes that render a seed range (default: one per core)
  --count N        render N pictures: the title key, N - 1 keys that ask for a
                   new picture, then Esc (default 1)
  --keys KEYS      the keys the program reads, the title's key first; replaces
                   --count. A printable character stands for itself; <Esc>
                   <Enter> <Space> <Tab> <Backspace> <F1> ... <F12> <Up> <Down>
                   <Left> <Right> <Home> <End> <PgUp> <PgDn> <Ins> <Del> name
                   keys (any letter case), <Lt> is a literal '<' and <0> ...
                   <255> a code by number. c or C recolours the picture, Esc
                   ends, any other key draws a new one; when the keys run out
                   the program ends as after Esc
  --title-draws K  how many values the title screen draws before its key is
                   there (default 1: the key was typed ahead)
  --out PATTERN    file of each shown picture, numbered from 1 with one
                   printf-style %d (flags - 0 + space and a width allowed, %%
                   for a '%'); a recolour is a picture of its own (default
                   landscape-%03d.png); not a name of another image format
                   (.jpg, .gif ...); - (or the standard output's own file)
                   is the standard output, for one picture and never a
                   terminal, and the list of files then goes to the standard
                   error
  --scale N        write each pixel as N x N pixels, 1 ... 8 (default 1): a
                   1920 x 1440 wallpaper with 3, indexed with the same palette
  --size WxH       write each picture at W x H pixels (1 ... 16384 each), as a
                   wallpaper of that screen, scaled at 4:3 as --fit says:
                   whole-number scales in exact blocks and indexed (1920x1080
                   is 3 x 3 a pixel, cropped), other sizes scaled sharply, as
                   the window's full screen does, in RGB; never shrunk
  --fit FIT        cover (the default): the picture covers the size and the
                   rest is cropped evenly; contain: all of it, with black bars
  --wallpaper      make the last picture shown the desktop's wallpaper at the
                   screen's size (or --size): the file goes to
                   $XDG_DATA_HOME/landscape (the last 5 kept) and is set for
                   GNOME (and Cinnamon, MATE), KDE Plasma, XFCE, sway or a bare
                   X server, as XDG_CURRENT_DESKTOP, SWAYSOCK and DISPLAY tell;
                   one line names it and how to make it again. With --seed,
                   --keys, --title-draws, --from, --size and --fit only
  --from FILE      write again the picture of a PNG file that landscape-render,
                   landscape's Ctrl+S or the page saved: its Seed, Title draws
                   and Keys stand for --seed, --title-draws and --keys, and
                   only that picture is written (numbered as it was)
  --trace FILE     also write every platform call and random draw to FILE;
                   a FILE of - (or the standard output's own file) is the
                   standard output, and the list of files then goes to the
                   standard error
  --help           show this text
  --version        show the version

A file named by --out or --trace appears only when complete. An existing one is
replaced: a symbolic link is followed, a file you may not write is refused, and
the new file keeps the old one's permissions. An --out naming the driver file,
the standard output's file (for more than one picture) or another picture, or a
--trace naming the driver file or a picture, is a bad command line.

The driver file SVGA256.BGI is read from the current directory, else from the
program's folder, else from the installed data folder (share/landscape). Each
PNG holds the text chunks Seed, Keys, Title draws and Picture: the keys that,
given again with that seed, show the picture again.

A signal that ends the program removes the file being written first; a seed
range passes it to its processes and ends once they have. A closed pipe on the
standard output ends the program quietly by SIGPIPE, as it ends other tools.

Exit status: 0 done, 1 an output could not be written (a picture for a
terminal, an output for a standard output closed at start) or graphics did not
start, 2 bad command line, 128 + N ended by signal N.
)";

// Extensions of the other image formats a viewer or converter would take a file's name for.
constexpr std::string_view OtherImageExtensions[] = {
    "jpg", "jpeg", "jpe", "jfif", "gif",  "bmp",  "dib", "webp", "tif",  "tiff", "ppm", "pgm",
    "pbm", "pnm",  "pam", "avif", "heic", "heif", "jxl", "jp2",  "j2k",  "ico",  "cur", "tga",
    "qoi", "xpm",  "xbm", "pcx",  "psd",  "exr",  "hdr", "dds",  "icns", "svg"};

// The extension of the last part of `name` (after its last dot, which is not its first
// character), when it is another image format's.
std::optional<std::string> OtherImageExtension(std::string_view name) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken.
  std::string_view last = name.substr(name.rfind('/') + 1);
  std::size_t dot = last.rfind('.');
  // A leading dot marks a hidden file and not an extension: "out/.jpg" passes, while "out/a.jpg"
  // goes on to the table.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view extension = last.substr(dot + 1);
  for (std::string_view other : OtherImageExtensions) {
    if (extension.size() == other.size() &&
        std::equal(extension.begin(), extension.end(), other.begin(), [](char a, char b) {
          // The cast matters because tolower is undefined for negative char values, which bytes
          // outside ASCII can have. Only the name's side is folded, so the table's entries must
          // stay in lower case.
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      // A copy, because the caller passes a temporary string and a view into it would dangle. It
      // keeps the user's spelling, so "a.JPG" is reported as .JPG.
      return std::string(extension);
    }
  }
  return std::nullopt;
}

// Relies on Action::Fail being the default action. The result starts afresh, so options parsed
// before the problem are not handed back.
ParsedCommandLine Fail(std::string error) {
  ParsedCommandLine parsed;
  parsed.error = std::move(error);
  return parsed;
}

// The flag tells whether the option takes a value. Each name added here also needs a branch in the
// lambda of ParseCommandLine, whose last branch would otherwise store the value as the trace file.
constexpr OptionRule Rules[] = {{"seed", true},        {"count", true}, {"keys", true},
                                {"title-draws", true}, {"out", true},   {"trace", true},
                                {"jobs", true},        {"scale", true}, {"from", true},
                                {"size", true},        {"fit", true},   {"wallpaper", false}};

// "N" or "A-B" into the options' seed and last seed; returns the error, empty when none.
std::string ParseSeeds(std::string_view text, RenderOptions& options) {
  // The first dash splits the text: "5-9" gives 5 and 9, and "1-2-3" leaves "2-3" to be read as
  // the second number.
  std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    NumberOption seed = ParseSeedOption(text);
    if (!seed.error.empty()) return seed.error;
    options.seed = static_cast<uint32_t>(seed.value);
    // A repeated option's last value counts, so "--seed 1-5 --seed 7" must not keep 5 as the end
    // of a range.
    options.last_seed.reset();
    return {};
  }
  auto first = ParseDecimal(text.substr(0, dash), UINT32_MAX);
  auto last = ParseDecimal(text.substr(dash + 1), UINT32_MAX);
  if (!first || !last) {
    return "--seed needs a number or a range A-B of numbers from 0 to " +
           std::to_string(UINT32_MAX) + ", not " + QuotedForMessage(text);
  }
  if (*last < *first) return "--seed " + std::string(text) + ": the range ends before it starts";
  // The range includes both ends and so holds last - first + 1 seeds, which is why equality
  // already fails: 0-999999 is accepted and 0-1000000 is not. The subtraction relies on the order
  // check before it.
  if (*last - *first >= MaxSeedRange) {
    return "--seed " + std::string(text) + ": at most " + std::to_string(MaxSeedRange) +
           " seeds at once";
  }
  // "7-7" is stored as a range too, with both ends 7. Later checks therefore tell "a range was
  // given" (last_seed is set) from "several seeds" (the ends differ).
  options.seed = static_cast<uint32_t>(*first);
  options.last_seed = static_cast<uint32_t>(*last);
  return {};
}

// --size and --fit into the options; returns the error, empty when none.
std::string TakeSizeAndFit(std::optional<std::string_view> size_text,
                           std::optional<std::string_view> fit_text, RenderOptions& options) {
  // Called once all options are read, because --fit depends on --size or --wallpaper and either
  // may be typed after it.
  if (fit_text) {
    if (*fit_text == "cover") {
      options.fit = PictureFit::Cover;
    } else if (*fit_text == "contain") {
      options.fit = PictureFit::Contain;
    } else {
      return "--fit needs cover or contain, not " + QuotedForMessage(*fit_text);
    }
    if (!size_text && !options.wallpaper) return "--fit needs --size or --wallpaper";
  }
  if (!size_text) return {};
  options.size = ParseSize(*size_text);
  if (!options.size) {
    return "--size needs WIDTHxHEIGHT, each from 1 to " + std::to_string(MaxPictureSide) +
           ", not " + QuotedForMessage(*size_text);
  }
  // The size carries its own copy of the fit. It must be set before SizeProblem looks at the size;
  // options.fit itself stays for a wallpaper without --size.
  options.size->fit = options.fit;
  return SizeProblem(*options.size);
}

}  // namespace

// The first stroke answers the title and shows the first picture, so the number of strokes before
// Esc equals the number of pictures: a count of 3 gives x, x, x, Esc. The count must not be
// negative, as the conversion to size_t would make it huge; the parser admits 1 and up.
std::vector<KeyStroke> KeysForCount(int count) {
  std::vector<KeyStroke> keys(static_cast<std::size_t>(count), KeyStroke::Character(AnyKey));
  keys.push_back(KeyStroke::Character(key::Escape));
  return keys;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  ParsedCommandLine parsed;
  RenderOptions& options = parsed.options;
  // Optional, and not simply 1, so that an explicit "--count 1" still conflicts with --keys,
  // --from, a seed range and --wallpaper. The *_given flags below serve the same purpose for
  // options whose stored value has a default.
  std::optional<int> count;
  std::optional<std::string_view> keys_text;
  bool title_draws_given = false;
  std::optional<std::string_view> size_text;
  std::optional<std::string_view> fit_text;
  bool out_given = false;
  bool scale_given = false;
  bool jobs_given = false;
  std::string_view out_text = DefaultOut;

  // Stores one option and returns its error, empty when there is none. The texts kept for later
  // are views, so the arguments' characters must stay alive until ParseCommandLine returns.
  auto take = [&](std::string_view name, std::string_view value) -> std::string {
    if (name == "seed") return ParseSeeds(value, options);
    if (name == "size") {
      size_text = value;
      return {};
    }
    if (name == "fit") {
      fit_text = value;
      return {};
    }
    if (name == "wallpaper") {
      options.wallpaper = true;
      return {};
    }
    if (name == "jobs") {
      jobs_given = true;
      NumberOption jobs = ParseNumberOption(name, value, 1, MaxJobs);
      // Stored even when the number is bad; the error returned next makes the whole result a
      // failure, so the value is not used.
      options.jobs = static_cast<int>(jobs.value);
      return jobs.error;
    }
    if (name == "scale") {
      scale_given = true;
      NumberOption scale = ParseNumberOption(name, value, 1, MaxPictureScale);
      options.scale = static_cast<int>(scale.value);
      return scale.error;
    }
    if (name == "count") {
      NumberOption number = ParseNumberOption(name, value, 1, MaxCount);
      count = static_cast<int>(number.value);
      return number.error;
    }
    if (name == "title-draws") {
      NumberOption draws = ParseTitleDrawsOption(value);
      options.title_draws = static_cast<int>(draws.value);
      title_draws_given = true;
      return draws.error;
    }
    if (name == "from") {
      if (value.empty()) return "--from needs a file name";
      options.from = std::string(value);
      return {};
    }
    if (name == "keys") {
      keys_text = value;
    } else if (name == "out") {
      out_text = value;
      out_given = true;
    } else {
      // Reached for trace alone, the one name of Rules without a test above. An empty name is
      // refused only at the end, so a later --trace can still replace it.
      options.trace_file = std::string(value);
    }
    return {};
  };
  ReadOptions read = ReadCommandLine(arguments, Rules, take);
  if (read.end == ReadOptions::End::ShowHelp) {
    parsed.action = ParsedCommandLine::Action::ShowHelp;
    return parsed;
  }
  if (read.end == ReadOptions::End::ShowVersion) {
    parsed.action = ParsedCommandLine::Action::ShowVersion;
    return parsed;
  }
  if (read.end == ReadOptions::End::Fail) return Fail(read.error);

  if (count && keys_text) return Fail("--count and --keys cannot be given together");
  // Both forms of --seed set options.seed, so this refuses a range along with --from as well.
  if (options.from && (options.seed || count || keys_text || title_draws_given)) {
    return Fail("--from cannot go with --seed, --count, --keys or --title-draws");
  }
  // Without --count and --keys a range falls back to the keys of one picture, which is what keeps
  // it at one file per seed. --title-draws stays allowed and applies to the range.
  if (options.last_seed && (count || keys_text || options.trace_file)) {
    return Fail(
        "a seed range renders the first picture of each seed: no --count, --keys or --trace");
  }
  if (std::string problem = TakeSizeAndFit(size_text, fit_text, options); !problem.empty()) {
    return Fail(problem);
  }
  // Has to follow TakeSizeAndFit, which is what fills options.size. The flag is tested and not the
  // value, so "--scale 1" is refused as well.
  if (options.size && scale_given) return Fail("--size and --scale cannot be given together");
  if (options.wallpaper && (out_given || count || scale_given || jobs_given || options.last_seed ||
                            options.trace_file)) {
    return Fail(
        "--wallpaper makes one picture at the screen's size: no --out, --count, --scale, "
        "--jobs, --trace or range of seeds");
  }
  // With --from the key list stays empty here, since the keys come from the picture's file, which
  // is read after parsing.
  if (keys_text) {
    ParsedKeys keys = ParseKeysOption(*keys_text);
    if (!keys.error.empty()) return Fail(keys.error);
    options.keys = std::move(keys.keys);
  } else if (!options.from) {
    options.keys = KeysForCount(count.value_or(1));
  }
  ParsedOutPattern out = ParseOutPattern(out_text);
  if (!out.pattern) return Fail(out.error);
  options.out = *out.pattern;
  // The number holds no dot: every name of the pattern ends as the first does.
  if (auto extension = OtherImageExtension(OutFileName(options.out, 1))) {
    return Fail("--out " + QuotedForMessage(out_text) +
                " has the extension of another image format (." + *extension +
                "): the files are PNG");
  }
  // A file's picture is one picture.
  int pictures = options.from ? 1 : CountShownPictures(KeyCodes(options.keys));
  // A range such as 7-7 writes one file and so needs no number in its name. Reading *options.seed
  // is valid because ParseSeeds sets it whenever it sets last_seed.
  bool many_seeds = options.last_seed && *options.last_seed != *options.seed;
  // Comes before the %d checks, which "-" would fail too for several pictures, so that the message
  // speaks of the standard output. Only the literal "-" is recognised here, because finding
  // another name of that file would need a look at the file system.
  if (out_text == "-" && (many_seeds || pictures > 1)) {
    return Fail("--out - writes a single picture to the standard output");
  }
  // A separate check is needed because a range counts as one picture per seed, so the test on
  // pictures below would let it through.
  if (many_seeds && !options.out.has_number) {
    return Fail("the --out pattern needs a %d for a range of seeds");
  }
  // For example, "--count 3 --out a.png" is refused, since its three pictures would share one
  // name.
  if (!options.out.has_number && pictures > 1) {
    return Fail("the --out pattern needs a %d for " + std::to_string(pictures) + " pictures");
  }
  if (options.trace_file && options.trace_file->empty()) return Fail("--trace needs a file name");
  // Set last, so a result becomes Render only after every check has passed.
  parsed.action = ParsedCommandLine::Action::Render;
  return parsed;
}

std::string_view HelpText() {
  return Help;
}

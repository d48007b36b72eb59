/*
 * Writes a picture to disk by joining OutputFile, which handles names and temporaries, with the
 * WritePng overloads, which encode. Both writers open, encode and commit in that order, and a
 * failed step skips the rest.
 */
#include "files/png_file.h"

#include "files/output_file.h"
#include "platform/quoting.h"

namespace {

bool WriteEither(std::FILE* file, const PngPicture& picture, const PngTexts& texts,
                 std::string& error) {
  return std::visit([&](const auto& either) { return WritePng(file, either, texts, error); },
                    picture);
}

}  // namespace

bool WritePngFile(const std::string& file_name, const PngPicture& picture, const PngTexts& texts,
                  std::string& error) {
  std::string problem;
  OutputFile file;
  // When encoding fails, Commit is skipped and the destructor of `file` removes the temporary.
  bool written = file.Open(file_name, false, problem) &&
                 WriteEither(file.Stream(), picture, texts, problem) && file.Commit(problem);
  if (!written) error = "cannot write " + QuotedForMessage(file_name) + ": " + problem;
  return written;
}

bool WriteNewPngFile(const std::vector<std::string>& names, const PngPicture& picture,
                     const PngTexts& texts, std::string& chosen, std::string& error) {
  std::string problem;
  OutputFile file;
  // `names` must not be empty: its first entry sets the folder and stands in the error message.
  bool written = file.OpenNew(names.front(), problem) &&
                 WriteEither(file.Stream(), picture, texts, problem) &&
                 file.CommitAsNew(names, chosen, problem);
  if (!written) error = "cannot write " + QuotedForMessage(names.front()) + ": " + problem;
  return written;
}

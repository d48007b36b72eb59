/*
 * Both writers chain open, encode and commit with &&, so the first step that fails sets `problem`
 * and skips the rest; the OutputFile's destructor then removes a temporary not yet committed.
 */
#include "files/png_file.h"

#include "files/output_file.h"
#include "platform/quoting.h"

bool WritePngFile(const std::string& file_name, const ScreenPicture& picture, const PngTexts& texts,
                  std::string& error) {
  std::string problem;
  OutputFile file;
  bool written = file.Open(file_name, false, problem) &&
                 WritePng(file.Stream(), picture, texts, problem) && file.Commit(problem);
  if (!written) error = "cannot write " + QuotedForMessage(file_name) + ": " + problem;
  return written;
}

bool WriteNewPngFile(const std::vector<std::string>& names, const ScreenPicture& picture,
                     const PngTexts& texts, std::string& chosen, std::string& error) {
  std::string problem;
  OutputFile file;
  // `names` must not be empty: its first entry places the temporary and is the one named in the
  // error, even when a later name failed.
  bool written = file.OpenNew(names.front(), problem) &&
                 WritePng(file.Stream(), picture, texts, problem) &&
                 file.CommitAsNew(names, chosen, problem);
  if (!written) error = "cannot write " + QuotedForMessage(names.front()) + ": " + problem;
  return written;
}

#include "files/png_file.h"

#include "files/output_file.h"
#include "platform/quoting.h"

bool WritePngFile(const std::string& file_name, const ScreenPicture& picture, const PngTexts& texts,
                  std::string& error) {
  std::string problem;
  OutputFile file;
  bool written = file.Open(file_name, false, problem) &&
                 WritePng(file.stream(), picture, texts, problem) && file.Commit(problem);
  if (!written) error = "cannot write " + QuotedForMessage(file_name) + ": " + problem;
  return written;
}

// The run record, and the command line that makes its pictures again.
#include "platform/run_record.h"

#include <cstdio>

#include "platform/graphics.h"
#include "platform/key_script.h"
#include "platform/picture_history.h"
#include "platform/random.h"

namespace {

// Single quotes keep every character but the quote itself, which is closed, escaped and
// reopened.
std::string QuotedForShell(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // The text it's becomes 'it'\''s': the first quote closes the run, \' stands for the quote
      // itself outside it, and the last opens a new run.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Call it after the record has changed, so that the history gets the newest code too; without a
// history it does nothing.
void FollowInHistory(const RunRecord& record) {
  if (PictureHistory* history = CurrentMachine().history) history->Follow(record);
}

}  // namespace

void RecordTitleKey(uint8_t code) {
  // A whole new record drops the codes of any earlier run, and the draws are counted as of this
  // call.
  CurrentMachine().record = RunRecord{LastSeed(), RandomDrawCount(), {code}};
  FollowInHistory(CurrentMachine().record);
}

void RecordKeyRead(uint8_t code) {
  CurrentMachine().record.codes.push_back(code);
  FollowInHistory(CurrentMachine().record);
}

const RunRecord& CurrentRunRecord() {
  return CurrentMachine().record;
}

RunRecord RecordOnScreen() {
  const RunRecord& record = CurrentRunRecord();
  const PictureHistory* history = CurrentMachine().history;
  // With 3 codes read, the history's record is returned from Shown() == 4 on; at 3 the run's own
  // is.
  if (history != nullptr && history->Shown() > record.codes.size()) return history->OnScreen();
  // The record without codes makes PrintEndLine print nothing and RenderCommand return an empty
  // string.
  return GraphicsStarted() ? record : RunRecord{};
}

int RecordedPictures(const RunRecord& record_of_run) {
  return CountShownPictures(record_of_run.codes);
}

std::string RenderCommand(const RunRecord& record_of_run) {
  if (record_of_run.codes.empty()) return "";
  std::string keys;
  // The keys are joined without a separator and quoted once as a whole, so the shell passes them
  // as one argument.
  for (const KeyStroke& key : KeysOfCodes(record_of_run.codes)) keys += SpellKey(key);
  return "landscape-render --seed " + std::to_string(record_of_run.seed) + " --title-draws " +
         std::to_string(record_of_run.title_draws) + " --keys " + QuotedForShell(keys);
}

std::string PictureName(const RunRecord& record_of_run) {
  if (record_of_run.codes.empty()) return "";
  return "seed " + std::to_string(record_of_run.seed) + ", title draws " +
         std::to_string(record_of_run.title_draws) + ", picture " +
         std::to_string(RecordedPictures(record_of_run));
}

void PrintEndLine(std::size_t room) {
  RunRecord record = RecordOnScreen();
  if (record.codes.empty()) return;
  std::string picture = "picture " + std::to_string(RecordedPictures(record));
  std::string sentence = "landscape: " + picture + " is made again by: " + RenderCommand(record);
  // A sentence of exactly `room` characters stays; the shorter form is never cut, even if it is
  // still too long.
  if (room != 0 && sentence.size() > room) sentence = picture + ": " + RenderCommand(record);
  std::fprintf(stderr, "%s\n", sentence.c_str());
}

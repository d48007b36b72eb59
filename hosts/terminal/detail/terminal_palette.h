// The terminal's own palette used as the screen's DAC: the picture in half-blocks of palette
// numbers, each number's entry loaded with the colour of the DAC entry it shows. Which
// entries the picture's indices hold, and which entries the terminal must be sent again.
// Pure: it composes nothing and never touches the terminal.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/rgb.h"
#include "platform/screen.h"

class PaletteEntries {
 public:
  struct Change {
    int entry;
    Rgb colour;
    friend bool operator==(const Change&, const Change&) = default;
  };

  // The terminal's entries `first_entry` to `first_entry + count - 1` are ours.
  PaletteEntries(int first_entry, int count);

  // Gives the indices of `picture` their entries. An index keeps its entry while it stays in
  // the picture, so a picture drawn bit by bit and a recolour move no cell. When more
  // indices are used than there are entries, the most used hold one (the smaller index first
  // among equals) and each of the others shares the entry of the holder closest in CIELAB.
  void Assign(const std::vector<uint8_t>& picture, const std::array<Rgb, NumDacEntries>& dac);
  // The entry that shows `index`; only for the indices of the last picture assigned.
  int EntryOf(uint8_t index) const { return entry_of_index_[index]; }
  // The entries whose colour the terminal does not show yet, in ascending order; they count as
  // shown from now on.
  std::vector<Change> TakeChanges();
  // What the terminal's entries show is not known: every entry is sent again.
  void Forget();
  // The entries set since the last call, in ascending order, which the terminal is about to
  // put back to its own colours; they are sent again when used.
  std::vector<int> TakeEntriesSet();
  bool AnySet() const { return set_.any(); }

 private:
  static constexpr int NoEntry = -1;
  int first_entry_;
  int count_;
  std::array<int, NumDacEntries> entry_of_index_{};
  // The index each entry holds, or NoEntry; the entry's colour is that index's colour.
  std::vector<int> holder_;
  std::vector<Rgb> wanted_;
  std::vector<std::optional<Rgb>> shown_;
  std::bitset<NumDacEntries> set_;
};

/*
 * Shares out a fixed run of terminal palette entries among the colour indices of a picture and
 * tracks which entries have to be sent. Assign decides which index holds which slot and what
 * colour each slot wants; TakeChanges then compares wanted with shown colours, reports the
 * differences and counts them as shown. Forget and TakeEntriesSet discard the shown colours, so
 * the next TakeChanges reports each held slot again. Slots count from 0 inside the vectors, while
 * entry_of_index_ and the results carry entry numbers, first_entry_ + slot.
 */
#include "hosts/terminal/detail/terminal_palette.h"

#include <algorithm>

#include "hosts/terminal/detail/cielab.h"

PaletteEntries::PaletteEntries(int first_entry, int count)
    : first_entry_(first_entry),
      count_(count),
      holder_(static_cast<std::size_t>(count), NoEntry),
      wanted_(static_cast<std::size_t>(count), Rgb{0, 0, 0}),
      shown_(static_cast<std::size_t>(count)) {
  entry_of_index_.fill(NoEntry);
}

void PaletteEntries::Assign(const std::vector<uint8_t>& picture,
                            const std::array<Rgb, NumDacEntries>& dac) {
  std::array<int, NumDacEntries> uses{};
  for (uint8_t index : picture) ++uses[index];
  std::vector<int> used;
  for (int index = 0; index < NumDacEntries; ++index) {
    if (uses[static_cast<std::size_t>(index)] > 0) used.push_back(index);
  }
  // The holders: every used index, or the most used ones when they are too many.
  std::vector<int> holders = used;
  if (static_cast<int>(holders.size()) > count_) {
    // The list starts in ascending order and the sort is stable, so equal counts keep the smaller
    // index first: with 5 used 3 times, 9 used 7 times, 12 used 3 times and two entries, 9 and 5
    // stay.
    std::stable_sort(holders.begin(), holders.end(), [&](int first, int second) {
      return uses[static_cast<std::size_t>(first)] > uses[static_cast<std::size_t>(second)];
    });
    holders.resize(static_cast<std::size_t>(count_));
    std::sort(holders.begin(), holders.end());
  }
  std::bitset<NumDacEntries> holding;
  for (int index : holders) holding.set(static_cast<std::size_t>(index));
  // Entries of indices that hold none any more are free; new holders take the lowest free.
  for (int& index : holder_) {
    if (index != NoEntry && !holding.test(static_cast<std::size_t>(index))) index = NoEntry;
  }
  entry_of_index_.fill(NoEntry);
  for (int slot = 0; slot < count_; ++slot) {
    int index = holder_[static_cast<std::size_t>(slot)];
    if (index != NoEntry) entry_of_index_[static_cast<std::size_t>(index)] = first_entry_ + slot;
  }
  // A free slot is found for each new holder: there are at most count_ holders, and a slot still
  // taken belongs to one of them.
  int free_slot = 0;
  for (int index : holders) {
    if (entry_of_index_[static_cast<std::size_t>(index)] != NoEntry) continue;
    while (holder_[static_cast<std::size_t>(free_slot)] != NoEntry) ++free_slot;
    holder_[static_cast<std::size_t>(free_slot)] = index;
    entry_of_index_[static_cast<std::size_t>(index)] = first_entry_ + free_slot;
  }
  // Kept holders are refreshed too, since the DAC can change under an unchanged picture.
  for (int slot = 0; slot < count_; ++slot) {
    int index = holder_[static_cast<std::size_t>(slot)];
    if (index != NoEntry)
      wanted_[static_cast<std::size_t>(slot)] = dac[static_cast<std::size_t>(index)];
  }
  for (int index : used) {
    if (entry_of_index_[static_cast<std::size_t>(index)] != NoEntry) continue;
    Lab colour = ToLab(dac[static_cast<std::size_t>(index)]);
    // Needs at least one holder, so a count of 1 or more. A shared entry is not recorded in
    // holder_, so the next call works it out afresh.
    int nearest = holders.front();
    float nearest_difference =
        ColourDifference(colour, ToLab(dac[static_cast<std::size_t>(nearest)]));
    for (int holder : holders) {
      float difference = ColourDifference(colour, ToLab(dac[static_cast<std::size_t>(holder)]));
      if (difference < nearest_difference) {
        nearest = holder;
        nearest_difference = difference;
      }
    }
    entry_of_index_[static_cast<std::size_t>(index)] =
        entry_of_index_[static_cast<std::size_t>(nearest)];
  }
}

std::vector<PaletteEntries::Change> PaletteEntries::TakeChanges() {
  std::vector<Change> changes;
  for (int slot = 0; slot < count_; ++slot) {
    auto s = static_cast<std::size_t>(slot);
    // An empty shown_ differs from any colour, so an entry in an unknown state is sent.
    if (holder_[s] == NoEntry || shown_[s] == wanted_[s]) continue;
    shown_[s] = wanted_[s];
    set_.set(static_cast<std::size_t>(first_entry_ + slot));
    changes.push_back(Change{first_entry_ + slot, wanted_[s]});
  }
  return changes;
}

void PaletteEntries::Forget() {
  std::fill(shown_.begin(), shown_.end(), std::nullopt);
}

std::vector<int> PaletteEntries::TakeEntriesSet() {
  std::vector<int> entries;
  for (int entry = 0; entry < NumDacEntries; ++entry) {
    if (set_.test(static_cast<std::size_t>(entry))) entries.push_back(entry);
  }
  set_.reset();
  Forget();
  return entries;
}

#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/exit.h"
#include "tests/support.h"

namespace {

class KeyboardTest : public PlatformTest {};

TEST_F(KeyboardTest, KeysAreReadInTheOrderTypedAndScanKeysGiveTwoCodes) {
  QueueKey('a');
  QueueScanKey(scan::F1);
  QueueKey(key::Escape);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyWaiting());  // the scan code waits
  EXPECT_EQ(ReadKey(), scan::F1);
  EXPECT_EQ(ReadKey(), key::Escape);
}

TEST_F(KeyboardTest, KeyTestTakesNothingAway) {
  QueueKey('z');
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'z');
}

TEST_F(KeyboardTest, ReadWhenInputHasEndedEndsTheProgramWithZero) {
  Restart({});
  try {
    ReadKey();
    FAIL() << "ReadKey returned without a key";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
}

// The queue holds 15 keys, as the PC's BIOS buffer did; a key of two codes takes one place,
// and the place is free again once its 0 is read.
TEST_F(KeyboardTest, AFullQueueDropsNewKeysAndKeepsTheOldOnes) {
  const struct {
    const char* name;
    int characters_before;  // queued first
    int scan_keys;          // then this many keys of two codes
    int characters_after;   // then these
    int codes_read;         // what can be read back
  } cases[] = {
      {"characters", 20, 0, 0, 15},
      {"exactly full", 15, 0, 0, 15},
      {"two-code keys are one key each", 0, 20, 0, 30},
      {"mixed", 10, 10, 10, 10 + 2 * 5},
      {"room for one more", 14, 1, 5, 16},
  };
  for (const auto& c : cases) {
    Restart({});  // a new machine: an empty queue
    std::vector<uint8_t> expected;
    for (int i = 0; i < c.characters_before; ++i) {
      QueueKey(static_cast<uint8_t>('a' + i));
      expected.push_back(static_cast<uint8_t>('a' + i));
    }
    for (int i = 0; i < c.scan_keys; ++i) {
      QueueScanKey(static_cast<uint8_t>(scan::F1 + i));
      expected.push_back(0);
      expected.push_back(static_cast<uint8_t>(scan::F1 + i));
    }
    for (int i = 0; i < c.characters_after; ++i) {
      QueueKey(static_cast<uint8_t>('A' + i));
      expected.push_back(static_cast<uint8_t>('A' + i));
    }
    expected.resize(static_cast<std::size_t>(c.codes_read));
    std::vector<uint8_t> read;
    while (!KeyQueueEmpty()) read.push_back(ReadKey());
    EXPECT_EQ(read, expected) << c.name;
  }
}

TEST_F(KeyboardTest, ReadingTheZeroOfATwoCodeKeyFreesItsPlace) {
  for (int i = 0; i < 15; ++i) QueueScanKey(scan::F1);
  EXPECT_EQ(KeyQueueRoom(), 0);
  QueueKey('a');  // dropped
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(KeyQueueRoom(), 1);
  QueueKey('b');
  EXPECT_EQ(ReadKey(), scan::F1);
  int read = 0;
  uint8_t last = 0;
  while (!KeyQueueEmpty()) {
    last = ReadKey();
    ++read;
  }
  EXPECT_EQ(read, 2 * 14 + 1);
  EXPECT_EQ(last, 'b');
}

// The BIOS numbers the keys along the rows of the PC keyboard: Q to P from 16, A to L from
// 30, Z to M from 44; Alt with the digit row has codes of its own from 120.
TEST(AltScanCodeTest, FollowsTheRowsOfThePcKeyboard) {
  const struct {
    std::string_view row;
    int first_code;
  } rows[] = {
      {"qwertyuiop[]", 16},
      {"asdfghjkl;'`", 30},
      {"\\zxcvbnm,./", 43},
      {"1234567890-=", 120},
  };
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.row.size(); ++i) {
      EXPECT_EQ(AltScanCode(static_cast<uint8_t>(row.row[i])), row.first_code + static_cast<int>(i))
          << row.row[i];
    }
  }
  for (uint8_t none :
       {uint8_t{' '}, uint8_t{'Q'}, uint8_t{'!'}, uint8_t{0}, uint8_t{27}, uint8_t{0xE9}}) {
    EXPECT_EQ(AltScanCode(none), 0) << int{none};
  }
}

}  // namespace

#include "platform/keyboard.h"

#include <gtest/gtest.h>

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

TEST_F(KeyboardTest, AFullQueueDropsNewKeysAndKeepsTheOldOnes) {
  for (int i = 0; i < 5000; ++i) QueueKey(static_cast<uint8_t>('a' + i % 3));
  int read = 0;
  while (!KeyQueueEmpty()) {
    EXPECT_EQ(ReadKey(), 'a' + read % 3);
    ++read;
  }
  EXPECT_EQ(read, 4096);
}

}  // namespace

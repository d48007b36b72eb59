#include "hosts/replaying.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "platform/key_script.h"
#include "platform/machine.h"
#include "platform/run_record.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

constexpr uint32_t Seed = 1234;

struct Ending {
  std::vector<uint8_t> framebuffer;
  std::array<DacColor, NumDacEntries> dac;
  RunRecord record;
  long tones;
  long waited_ms;
};

Ending EndingOf(const HeadlessHost& host) {
  const uint8_t* pixels = Framebuffer();
  return Ending{std::vector<uint8_t>(pixels, pixels + ScreenWidth * ScreenHeight), Dac(),
                CurrentRunRecord(), host.ToneCount(), host.WaitedMs()};
}

std::vector<KeyStroke> Keys(std::string_view spelled) {
  ParsedKeys keys = ParseKeys(spelled);
  EXPECT_EQ(keys.error, "") << spelled;
  return keys.keys;
}

// Runs the program with `user` keys on the host, after `given` keys typed by a replay.
class ReplayingHostTest : public PlatformTest {
 protected:
  Ending RunReplaying(std::string_view given, int title_draws, HeadlessHost& user) {
    Machine machine;
    MachineScope bound(machine);
    ReplayingHost replaying(user, Keys(given), title_draws);
    SetHost(&replaying);
    EXPECT_EQ(::RunProgram(RunSettings::Seeded(Seed)), 0);
    return EndingOf(user);
  }

  // Every key from a script, as landscape-render types them.
  Ending RunScripted(std::string_view keys, int title_draws) {
    Machine machine;
    MachineScope bound(machine);
    HeadlessHost host(Keys(keys), title_draws);
    SetHost(&host);
    EXPECT_EQ(::RunProgram(RunSettings::Seeded(Seed)), 0);
    return EndingOf(host);
  }
};

// The given keys make the pictures the whole script makes; the pictures they lead through
// sound and wait not, the one after the last given key and the user's do.
TEST_F(ReplayingHostTest, GivenKeysLeadSilentlyToThePictureTheyName) {
  struct Case {
    std::string_view given;
    int title_draws;
    std::string_view user;
    long silent_pictures;  // drawn before the last given key was read
  } cases[] = {
      {"x", 1, "n<Esc>", 0},      {"xccc", 41, "<Esc>", 1}, {"xn", 5, "c<Esc>", 1},
      {"x<F1>n", 3, "m<Esc>", 3}, {"xyz", 1, "", 2},
  };
  for (const Case& c : cases) {
    std::string shown = std::string(c.given) + " then " + std::string(c.user);
    Ending all = RunScripted(std::string(c.given) + std::string(c.user), c.title_draws);
    HeadlessHost user(Keys(c.user));
    Ending replayed = RunReplaying(c.given, c.title_draws, user);
    EXPECT_EQ(replayed.record.seed, Seed) << shown;
    EXPECT_EQ(replayed.record.title_draws, static_cast<uint64_t>(c.title_draws)) << shown;
    EXPECT_EQ(replayed.record.codes, all.record.codes) << shown;
    EXPECT_EQ(replayed.framebuffer, all.framebuffer) << shown;
    EXPECT_EQ(replayed.dac, all.dac) << shown;
    EXPECT_GE(all.tones, c.silent_pictures) << shown;
    EXPECT_EQ(replayed.tones, all.tones - c.silent_pictures) << shown;
    EXPECT_EQ(replayed.waited_ms * all.tones, all.waited_ms * replayed.tones) << shown;
  }
}

// A host whose user types keys as soon as it runs, while the title is still shown.
class EagerUserHost : public HeadlessHost {
 public:
  explicit EagerUserHost(std::vector<KeyStroke> typed)
      : HeadlessHost(std::vector<KeyStroke>{}), typed_(std::move(typed)) {}
  void Tick(const ShownScreen&, KeySink& keys) override {
    for (const KeyStroke& key : typed_) keys.Take(key);
    typed_.clear();
  }

 private:
  std::vector<KeyStroke> typed_;
};

TEST_F(ReplayingHostTest, KeysTypedDuringTheReplayFollowTheGivenKeys) {
  EagerUserHost user(Keys("n<Esc>"));
  Ending replayed = RunReplaying("xc", 2, user);
  EXPECT_EQ(replayed.record.codes, KeyCodes(Keys("xcn<Esc>")));
  EXPECT_EQ(replayed.record.title_draws, 2u);
}

// A host that notes which screen each call showed: the kept one or the run's own.
class ScreenNotingHost : public HeadlessHost {
 public:
  ScreenNotingHost(std::vector<KeyStroke> keys, const KeptScreen& kept)
      : HeadlessHost(std::move(keys)), kept_(kept) {}
  void Tick(const ShownScreen& screen, KeySink& keys) override {
    Note(screen, 'T');
    HeadlessHost::Tick(screen, keys);
  }
  void Present(const ShownScreen& screen, KeySink& keys) override {
    Note(screen, 'P');
    HeadlessHost::Present(screen, keys);
  }
  // One letter a call, lower case where the kept screen was shown (t, p), with repeats
  // left out.
  std::string calls;

 private:
  void Note(const ShownScreen& screen, char call) {
    bool kept = screen.indices == kept_.Shown().indices && screen.dac == kept_.Shown().dac &&
                screen.text == kept_.Shown().text;
    char letter = kept ? static_cast<char>(call - 'A' + 'a') : call;
    if (calls.empty() || calls.back() != letter) calls += letter;
  }
  const KeptScreen& kept_;
};

TEST_F(ReplayingHostTest, WhileReplayingTheHostShowsTheKeptScreen) {
  std::vector<uint8_t> indices(ScreenWidth * ScreenHeight, 7);
  std::array<DacColor, NumDacEntries> dac{};
  dac[7] = DacColor{63, 0, 0};
  TextScreen text{};
  KeptScreen kept(ShownScreen{true, indices.data(), &dac, &text});
  indices.assign(indices.size(), 0);  // a copy: the screen it was made from may go
  EXPECT_EQ(kept.Shown().indices[ScreenWidth * ScreenHeight - 1], 7);
  EXPECT_EQ((*kept.Shown().dac)[7], (DacColor{63, 0, 0}));
  EXPECT_TRUE(kept.Shown().picture);

  struct Case {
    std::string_view given;
    std::string calls;
  } cases[] = {
      // The last given key draws a picture: its drawing and showing are the run's own.
      {"xn", "tTP"},
      // The last given key recolours: every picture before it was drawn with the kept
      // screen shown.
      {"xnc", "tP"},
  };
  for (const Case& c : cases) {
    Machine machine;
    MachineScope bound(machine);
    ScreenNotingHost user(Keys("<Esc>"), kept);
    ReplayingHost replaying(user, Keys(c.given), 3, &kept);
    SetHost(&replaying);
    EXPECT_EQ(::RunProgram(RunSettings::Seeded(Seed)), 0);
    EXPECT_EQ(user.calls, c.calls) << c.given;
  }
}

}  // namespace

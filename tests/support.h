// Shared test fixtures: a fresh platform with a scripted headless host and the trace
// recorder collecting in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless.h"
#include "platform/key_stroke.h"
#include "platform/machine.h"
#include "shell/shell.h"

// The trace split into lines.
std::vector<std::string> TraceLines(const std::string& trace);
// The lines of a trace that start with `prefix` (for instance "Random ").
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix);

// A new machine for each test, with a headless host of the given keys and the trace
// recorder collecting in memory.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart({}); }
  void TearDown() override;

  // A new machine, its host typing `keys`, or the keys that give `codes`, after the title's
  // draws.
  void Restart(const std::vector<uint8_t>& codes, int title_draws = 1);
  void RestartWithKeys(std::vector<KeyStroke> keys, int title_draws = 1);
  // Starts graphics as StartUp does, without the title (the trace is cleared afterwards).
  void StartGraphics();
  // Runs StartUp and the main cycle until the program ends; returns the exit code.
  int RunProgram(const RunSettings& settings = {});
  // The trace since the last call, as lines.
  std::vector<std::string> Trace();

  std::unique_ptr<HeadlessHost> host_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<MachineScope> bound_;
};

// A PlatformTest with graphics started, for the stages and the progress bar.
class GraphicsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    StartGraphics();
  }
};

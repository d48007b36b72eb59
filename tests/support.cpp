/*
 * Gives each test a machine, a scripted host and a trace of its own, and cuts traces into lines.
 * Order matters in a restart: the old binding ends before its machine is replaced, and the new
 * machine is bound before the host is set and the trace turned to memory.
 */
#include "tests/support.h"

#include <sstream>

#include "platform/graphics.h"
#include "platform/key_script.h"
#include "platform/trace.h"

std::vector<std::string> TraceLines(const std::string& trace) {
  std::vector<std::string> lines;
  std::istringstream stream(trace);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
  std::vector<std::string> matching;
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) matching.push_back(line);
  }
  return matching;
}

// The machine of the test program's main thread, for the tests of parts that start no run.
Machine MainThreadMachine;
// Defined after the machine it refers to: objects of one file are destroyed in reverse order, so
// the binding ends first.
MachineScope MainThreadBound(MainThreadMachine);

void PlatformTest::TearDown() {
  bound_.reset();
  machine_.reset();
}

void PlatformTest::Restart(const std::vector<uint8_t>& codes, int title_draws) {
  RestartWithKeys(KeysOfCodes(codes), title_draws);
}

void PlatformTest::RestartWithKeys(std::vector<KeyStroke> keys, int title_draws) {
  bound_.reset();
  machine_ = std::make_unique<Machine>();
  bound_ = std::make_unique<MachineScope>(*machine_);
  host_ = std::make_unique<HeadlessHost>(std::move(keys), title_draws);
  SetHost(host_.get());
  TraceToMemory();
}

void PlatformTest::StartGraphics() {
  ::StartGraphics();
  ASSERT_TRUE(GraphicsStarted()) << "run the tests from the repository root";
  // Drops what starting graphics recorded, so a test's first Trace holds its own calls alone.
  TakeTrace();
}

int PlatformTest::RunProgram(const RunSettings& settings) {
  return ::RunProgram(settings);
}

std::vector<std::string> PlatformTest::Trace() {
  return TraceLines(TakeTrace());
}

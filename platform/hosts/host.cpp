#include "platform/host.h"

#include <vector>

#include "platform/hosts/headless.h"

namespace {

Host* active = nullptr;

// Until a host is set, a headless host without keys stands in.
Host& StandInHost() {
  static HeadlessHost stand_in{std::vector<uint8_t>{}};
  return stand_in;
}

}  // namespace

void SetHost(Host* host) {
  active = host;
}

Host& ActiveHost() {
  return active != nullptr ? *active : StandInHost();
}

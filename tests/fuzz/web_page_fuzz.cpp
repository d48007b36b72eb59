// Any text as the page's address query: the parser either names an error, or gives a run
// within the link bounds whose link, made again, parses to the same run, its slideshow
// included.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/web_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view query(reinterpret_cast<const char*>(data), size);
  PageRun run = ParsePageQuery(query);
  if (!run.error.empty()) {
    if (run.seed || run.title_draws != 1 || !run.keys.empty() || run.every_ms || run.recolour) {
      std::abort();
    }
    return 0;
  }
  if (run.title_draws < 1 || run.title_draws > MaxLinkTitleDraws) std::abort();
  if (run.keys.size() > MaxLinkKeys) std::abort();
  // Title draws need keys, recolour a slideshow.
  if ((run.keys.empty() && run.title_draws != 1) || (run.recolour && !run.every_ms)) std::abort();
  auto link = PageQuery(run.seed.value_or(0), static_cast<uint64_t>(run.title_draws), run.keys,
                        run.every_ms, run.recolour);
  if (!link) std::abort();
  PageRun again = ParsePageQuery(*link);
  if (!again.error.empty() || again.seed != run.seed.value_or(0) ||
      again.title_draws != run.title_draws || !(again.keys == run.keys) ||
      again.every_ms != run.every_ms || again.recolour != run.recolour) {
    std::abort();
  }
  auto decoded = DecodeQueryComponent(query);
  if (decoded && DecodeQueryComponent(EncodeQueryComponent(*decoded)) != decoded) std::abort();
  return 0;
}

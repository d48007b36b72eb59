// Text screen writes that the platform makes on its own behalf; they add no trace line.
#pragma once

#include <string_view>

namespace console_detail {
void ClearTextQuietly();
void WriteTextQuietly(std::string_view text);
}  // namespace console_detail

// User input repeated in messages (environment values, file names, key scripts), quoted so
// that no byte of it can act on the terminal the message goes to.
#pragma once

#include <string>
#include <string_view>

// `text` in single quotes ('red'); when it holds a control character, a quote, a byte that
// is not UTF-8 or a C1 control, in the shell's $'...' form as GNU tools print it, with
// such bytes as escapes ($'\033[31mred', $'it\'s', $'\303').
std::string QuotedForMessage(std::string_view text);
// `text` as it is when it holds nothing QuotedForMessage would escape (quotes may stand
// as they are) and does not begin with "$'"; otherwise QuotedForMessage's $'...' form. For
// names in a listing: each stays on its one line, acts on no terminal, and a plain name is
// printed as it was given.
std::string EscapedWhereNeeded(std::string_view text);

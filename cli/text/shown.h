// shown.h - values and characters quoted for a message.
//
// Every message that quotes a value goes through here, so a value reads the
// same wherever it is named: between double quotes, '"' and '\' escaped
// with '\', a control byte (below 0x20, and 0x7F) as \xNN, and at most 40
// characters followed by "..." when there are more.
#pragma once

#include <string>
#include <string_view>

#include "cli/text/encoding.h"

namespace vrgcli {

// Text of an input (CSV, JSON) in a message: each byte is one character
// and shown as it is, so the message holds exactly the input's bytes.
std::string Shown(std::string_view text);

// A value of the table in a message, as UTF-8: the characters of the
// table's set converted, a byte that starts no character of it as \xNN.
std::string Shown(std::string_view bytes, const Encoding &encoding);

// A character in a message: `"é" (U+00E9)`, a control character as
// `U+000A` alone; `sequence` starts with one UTF-8 sequence (a byte that
// starts none is shown as 0xNN).
std::string CharacterShown(std::string_view sequence);

}  // namespace vrgcli

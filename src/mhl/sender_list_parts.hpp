#pragma once

#include <optional>
#include <string_view>

#include "mhl/list_hasher.hpp"
#include "mhl/sender_list.hpp"

namespace sorvane::mhl::detail {

// The lines of a plain or tagged list; algorithm is the one its name gives, for
// plain lines (without it, a hash's length tells).
SenderList parse_sum_lines(std::string_view text, std::optional<ListAlgorithm> algorithm);

// An XML hash list of the older offload tools.
SenderList parse_legacy_hash_list(std::string_view text);

}  // namespace sorvane::mhl::detail

#pragma once

#include <map>
#include <string>
#include <string_view>

namespace sorvane {

inline constexpr std::string_view DEFAULT_LANGUAGE = "pt_BR";

// Named placeholder values, e.g. {{"count", "3"}, {"folder", "A_B_240501_1403"}}.
// An empty set means "no values given": the text is returned with its braces.
using NamedValues = std::map<std::string, std::string, std::less<>>;

using MessageTable = std::map<std::string, std::string, std::less<>>;
const std::map<std::string, MessageTable, std::less<>>& TRANSLATIONS();

std::string tr(std::string_view key, const NamedValues& values = {},
               std::string_view lang = DEFAULT_LANGUAGE);

// Fills "{name}" placeholders by name; returns the text unfilled when a placeholder
// has no value or a brace is stray. With no values, returns the text unchanged.
std::string fill_placeholders(const std::string& text, const NamedValues& values);

}  // namespace sorvane

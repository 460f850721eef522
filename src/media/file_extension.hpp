#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace sorvane::media::detail {

// Whether file's name ends in extension (".dpx", given in lower case), in any
// case of ASCII letters.
inline bool has_extension(const std::filesystem::path& file, std::string_view extension) {
  const std::string name = file.extension().string();
  return std::equal(name.begin(), name.end(), extension.begin(), extension.end(),
                    [](char got, char wanted) {
                      return (got >= 'A' && got <= 'Z' ? got - 'A' + 'a' : got) == wanted;
                    });
}

}  // namespace sorvane::media::detail

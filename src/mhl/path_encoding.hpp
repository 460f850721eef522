#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvane::mhl {

// File names are bytes, a generation is XML 1.0 text in UTF-8.
//
// A path whose bytes are well-formed UTF-8 of characters XML 1.0 carries
// unchanged is written exactly as it is, '/' between names (the XML library
// escapes '<', '&' and the like, and a reader gets the same text back). Every
// other path is written in its percent form and the entry says so (see
// generation.hpp): '%' and every byte that is not part of such a character
// become '%' and two upper-case hex digits. Carried unchanged: tab, line feed and
// every character from U+0020 up, except U+FFFE and U+FFFF; not carried: the
// other C0 controls (a reader turns a carriage return into a line feed) and any
// byte outside well-formed UTF-8.
bool is_carried_as_is(std::string_view bytes);

// The percent form of bytes, and back. percent_decoded() throws PathEncodingError
// for a '%' without two hex digits after it.
std::string percent_encoded(std::string_view bytes);
std::string percent_decoded(std::string_view text);

class PathEncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a path stands in a generation: the text, and whether it is the percent form.
struct PathText {
  std::string text;
  bool percent_form = false;
};

PathText path_text(const std::filesystem::path& relative);

// The path a text stands for; throws PathEncodingError for a broken percent form.
std::filesystem::path path_of_text(std::string_view text, bool percent_form);

// Text for a person (the launcher's output, a generation's comment): the path as
// it is when carried, else its percent form.
std::string readable_path(const std::filesystem::path& path);

}  // namespace sorvane::mhl

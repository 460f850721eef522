#include "folders/project_folder_name.hpp"

#include <climits>

#include "core/escape_control_characters.hpp"
#include "core/unicode_text.hpp"
#include "folders/safe_log_text.hpp"

namespace sorvane {

namespace {

// A tag is one part of a folder name, so it may not carry a path separator.
std::string folder_tag(std::string_view tag, std::string_view default_tag) {
  std::string cleaned = trim_white_space(tag);
  if (cleaned.empty()) return std::string(default_tag);
  if (cleaned.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    // Escaped: a NUL would cut the message short.
    throw ProjectFolderNameRefused("tag '" +
                                   escape_control_characters(detail::safe_log_text(cleaned)) +
                                   "' cannot name a folder: it holds '/' or NUL");
  }
  return cleaned;
}

}  // namespace

std::string project_folder_name(std::string_view client_tag, std::string_view project_tag,
                                std::string_view stamp) {
  std::string name = folder_tag(client_tag, "CLIENT") + "_" + folder_tag(project_tag, "PROJECT") +
                     "_" + std::string(stamp);
  if (name.size() > NAME_MAX) {
    throw ProjectFolderNameRefused("project folder name '" + detail::safe_log_text(name) + "' is " +
                                   std::to_string(name.size()) +
                                   " bytes; a folder name holds at most " +
                                   std::to_string(NAME_MAX) + ": shorten the tags");
  }
  return name;
}

}  // namespace sorvane

/*
 * Starts from the defaults and lets two environment variables override them, turning an unusable
 * value into one exception type that names the variable.
 */
#include "folders/copy_check_choice.hpp"

#include <optional>
#include <string>

#include "core/environment.hpp"

namespace sorvane {

CopyCheckChoice copy_check_from_environment() {
  CopyCheckChoice choice;
  const std::optional<std::string> verify = get_environment("KELM_VERIFY");
  // The comparison is exact, so "Off" or "0" throws instead of quietly choosing a default.
  if (verify && !verify->empty() && *verify != "on") {
    if (*verify != "off") {
      throw InvalidCopyCheckChoice("KELM_VERIFY: \"" + *verify +
                                   "\" is not supported; choose one of: on, off");
    }
    choice.enabled = false;
  }
  const std::optional<std::string> hash = get_environment("KELM_HASH");
  if (hash && !hash->empty()) {
    try {
      choice.format = mhl::parse_hash_format(*hash);
    } catch (const mhl::UnknownHashFormat& unknown) {
      // The parser's message does not have to know the variable, so its name is put in front here.
      throw InvalidCopyCheckChoice(std::string("KELM_HASH: ") + unknown.what());
    }
  }
  return choice;
}

}  // namespace sorvane

#pragma once

#include <stdexcept>

#include "mhl/hash_format.hpp"

namespace sorvane {

// Whether the job checks its copies (and flushes them and writes the project
// folder's history), and with which hash: KELM_VERIFY ("on", the default, or
// "off") and KELM_HASH (xxh64, the default, xxh3, xxh128, md5 or sha1).
struct CopyCheckChoice {
  bool enabled = true;
  mhl::HashFormat format = mhl::DEFAULT_HASH_FORMAT;
};

// A KELM_VERIFY or KELM_HASH value that names no choice. The message names the
// variable and lists the choices, e.g.
//   KELM_HASH: hash format "sha256" is not supported; choose one of: xxh64, ...
class InvalidCopyCheckChoice : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Reads both variables (unset or empty means the default); throws
// InvalidCopyCheckChoice. KELM_HASH is checked even when checking is off.
CopyCheckChoice copy_check_from_environment();

}  // namespace sorvane

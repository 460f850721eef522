/*
 * Turns an exception from building the settings or setting up the folders module into a returned
 * message; filesystem errors are caught first because they carry the path to name.
 */
#include "cli/runtime_start.hpp"

#include <exception>
#include <filesystem>

#include "core/settings.hpp"
#include "folders/job_settings.hpp"

namespace sorvane::cli {

std::optional<std::string> start_runtime() {
  try {
    setup_folders_module(settings());
    return std::nullopt;
  } catch (const std::filesystem::filesystem_error& failure) {
    return "cannot create the runtime tree at \"" + failure.path1().string() +
           "\": " + failure.code().message();
  } catch (const std::exception& failure) {
    return std::string("cannot create the runtime tree: ") + failure.what();
  }
}

}  // namespace sorvane::cli

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The installation's Beta ID and the first-run flag, both kept in the runtime
// tree's system folder as one ASCII line with the platform's line end.
namespace sorvane {

inline constexpr std::string_view APP_COMMUNITY_LABEL_DEFAULT = "APP";
inline constexpr std::string_view FIRST_RUN_FLAG_NAME = "first_run.flag";
inline constexpr std::string_view BETA_ID_FILE_NAME = "beta_id.txt";

// Both create the system folder first; a failure to create it propagates.
std::filesystem::path beta_id_file();
std::filesystem::path first_run_flag_file();

// "SRN-" and six upper-case hex digits from 3 bytes of the kernel's random source.
std::string generate_beta_id();

// The trimmed content of beta_id.txt, read again at every call. A file that is
// missing, unreadable, blank or holds any non-ASCII byte is replaced by a new ID;
// a failure to write it is ignored, so the new ID then lasts for this call only.
std::string get_or_create_beta_id();

// KELM_COMMUNITY_TAG trimmed, or "APP" when unset or empty.
std::string community_label();

// Replaces a state file with `line` and the platform's line end; failures are ignored.
void write_state_file(const std::filesystem::path& path, std::string_view line);

}  // namespace sorvane

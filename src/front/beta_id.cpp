/*
 * Keeps a short random ID in a state file and supplies the paths and label that go with it.
 * get_or_create_beta_id reads the file first; each way the content can be unusable comes back as
 * an empty optional, which leads to a new ID being drawn and stored. No ID is held in memory, so
 * the file is the only state between calls.
 */
#include "front/beta_id.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "core/environment.hpp"
#include "core/unicode_text.hpp"
#include "front/front_log.hpp"

namespace sorvane {

namespace {

constexpr std::string_view LINE_END = "\n";

template <std::size_t N>
std::array<unsigned char, N> strong_random_bytes() {
  std::array<unsigned char, N> bytes{};
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked for, so each round continues where the last one
  // ended.
  while (filled < N) {
    ssize_t got = getrandom(bytes.data() + filled, N - filled, 0);
    if (got < 0) {
      // A signal interrupted the call before it delivered anything; the same request is made
      // again.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(),
                              "cannot draw random bytes for a Beta ID (getrandom)");
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

// The file's bytes, or nothing when it is absent or cannot be read (the stream
// library throws on some read errors, such as a folder in the file's place).
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  // The error_code overload reports a failed lookup as false instead of throwing.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return content;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> read_beta_id(const std::filesystem::path& path) {
  std::optional<std::string> content = read_whole_file(path);
  // One non-ASCII byte rejects the whole content; nothing is stripped to rescue it.
  if (!content || !is_ascii(*content)) return std::nullopt;
  std::string beta_id = trim_white_space(*content);
  if (beta_id.empty()) return std::nullopt;
  return beta_id;
}

}  // namespace

std::filesystem::path beta_id_file() { return runtime_system_dir() / BETA_ID_FILE_NAME; }

std::filesystem::path first_run_flag_file() { return runtime_system_dir() / FIRST_RUN_FLAG_NAME; }

std::string generate_beta_id() {
  const auto bytes = strong_random_bytes<3>();
  // Six digits and the closing NUL. Bytes 0x0A, 0xFF and 0x03 give "0AFF03"; %02X keeps the
  // leading zero.
  char hex[7];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", bytes[0], bytes[1], bytes[2]);
  return "SRN-" + std::string(hex);
}

std::string get_or_create_beta_id() {
  const std::filesystem::path path = beta_id_file();
  // A stored ID is returned as it stands, without a test for the "SRN-" form.
  if (std::optional<std::string> stored = read_beta_id(path)) return *stored;
  std::string beta_id = generate_beta_id();
  write_state_file(path, beta_id);
  return beta_id;
}

std::string community_label() {
  // Trimmed before the test, so a value of spaces alone also gets the default.
  const std::string label = trim_white_space(get_environment("KELM_COMMUNITY_TAG").value_or(""));
  return label.empty() ? std::string(APP_COMMUNITY_LABEL_DEFAULT) : label;
}

void write_state_file(const std::filesystem::path& path, std::string_view line) {
  // Binary mode writes LINE_END untranslated, and trunc removes the rest of a longer old line.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << line << LINE_END;
}

}  // namespace sorvane

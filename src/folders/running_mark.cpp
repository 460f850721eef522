#include "folders/running_mark.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fileops/new_file.hpp"

namespace sorvane::detail {
namespace {

constexpr std::string_view HEADER = "sorvane running 1\n";

// "<tag> <length>:<bytes>\n": names are bytes and may hold a line feed.
void put_field(std::string& out, std::string_view tag, std::string_view value) {
  out += tag;
  out += ' ';
  out += std::to_string(value.size());
  out += ':';
  out += value;
  out += '\n';
}

std::optional<std::string> take_field(std::string_view& rest, std::string_view tag) {
  if (!rest.starts_with(tag) || rest.size() <= tag.size() || rest[tag.size()] != ' ') {
    return std::nullopt;
  }
  rest.remove_prefix(tag.size() + 1);
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), length);
  if (error != std::errc() || end == rest.data() + rest.size() || *end != ':') return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
  if (rest.size() < length + 1 || rest[length] != '\n') return std::nullopt;
  std::string value(rest.substr(0, length));
  rest.remove_prefix(length + 1);
  return value;
}

}  // namespace

RunningMark::RunningMark(const std::filesystem::path& system_dir, const RunningJob& job)
    : system_dir_(system_dir) {
  std::string bytes(HEADER);
  put_field(bytes, "project", job.project_root.filename().native());
  put_field(bytes, "hash", job.hash ? mhl::element_name(*job.hash) : "none");
  write_file_replacing(file_in(system_dir), bytes, std::filesystem::perms(0644));
}

RunningMark::~RunningMark() { clear(system_dir_); }

void RunningMark::clear(const std::filesystem::path& system_dir) {
  // Not flushed: a removal a power cut undoes leaves a mark of a job whose
  // files are all settled, and the next job's check of them finds nothing to do.
  (void)::unlink(file_in(system_dir).c_str());  // best effort: a mark left costs a check
}

std::optional<RunningJob> RunningMark::read(const std::filesystem::path& system_dir,
                                            const std::filesystem::path& processed_dir,
                                            const std::filesystem::path& ingest_dir) {
  std::ifstream in(file_in(system_dir), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string_view rest(bytes);
  if (!rest.starts_with(HEADER)) return std::nullopt;
  rest.remove_prefix(HEADER.size());
  const auto project = take_field(rest, "project");
  const auto hash = take_field(rest, "hash");
  // A name, never a path: nothing outside processed_dir is looked at.
  if (!project || !hash || project->empty() || project->find('/') != std::string::npos ||
      *project == "." || *project == "..") {
    return std::nullopt;
  }
  RunningJob job{processed_dir / *project, ingest_dir, std::nullopt};
  if (*hash != "none") job.hash = mhl::format_of_element(*hash);
  return job;
}

}  // namespace sorvane::detail

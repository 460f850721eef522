/*
 * Hashes a job's copies and turns the digests into the records of one history generation. Each of
 * the three checks owns a hasher, so the copying, naming and moving threads share no hash state,
 * though all three call the one write_fault_. A digest travels as a string of raw bytes until
 * record() rebuilds it and adds it to builder_, which write() gives away at the end.
 */
#include "folders/checked_filing.hpp"

#include <cstdint>
#include <span>
#include <utility>

#include "core/version.hpp"

namespace sorvane::detail {
namespace {

// placed without the project folder's path before it: the job builds every path
// it places as project_root / ..., so the text says it without a path walk.
std::filesystem::path relative_to(const std::filesystem::path& project_root,
                                  const std::filesystem::path& placed) {
  const std::string& root = project_root.native();
  const std::string& path = placed.native();
  // For root /p/A, /p/A/x/y gives x/y, while /p/AB/y fails the test for '/' right after the root.
  // The size test comes first, so path[root.size()] is in range and the remainder is not empty.
  if (!root.empty() && root.back() != '/' && path.size() > root.size() + 1 &&
      path.starts_with(root) && path[root.size()] == '/') {
    return path.substr(root.size() + 1);
  }
  return placed.lexically_relative(project_root);
}

}  // namespace

std::string CheckedFiling::HasherCheck::digest() {
  const mhl::Digest digest = hasher_.digest();
  const std::span<const std::uint8_t> bytes = digest.bytes();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The checks keep a reference to the member write_fault_, not to the parameter, which ends with
// the constructor.
CheckedFiling::CheckedFiling(mhl::HashFormat format, const std::filesystem::path& ingest_dir,
                             const std::filesystem::path& system_dir, std::time_t job_start,
                             WriteFault write_fault)
    : write_fault_(std::move(write_fault)),
      format_(format),
      check_(format, write_fault_),
      naming_check_(format, write_fault_),
      moving_check_(format, write_fault_),
      builder_(mhl::Process::transfer, std::string(APP_VERSION_LABEL), job_start, system_dir) {
  builder_.set_source_folder(ingest_dir);
  builder_.include_root_hash(format);
}

void CheckedFiling::record(const std::filesystem::path& project_root,
                           const std::filesystem::path& placed, const FileState& state,
                           const std::string& digest) {
  const mhl::Digest value(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size()));
  builder_.add_file(relative_to(project_root, placed), static_cast<std::uint64_t>(state.size),
                    state.modified.tv_sec, format_, value);
}

void CheckedFiling::record_filed(const std::filesystem::path& project_root, const CopiedFile& copy,
                                 const MovedFile& backup) {
  record_copy(project_root, copy);
  // The backup is the original moved, so its record takes size and time from copy.source, not from
  // copy.copy.
  record(project_root, backup.path, copy.source,
         backup.digest.empty() ? copy.digest : backup.digest);
}

mhl::WrittenGeneration CheckedFiling::write(const std::filesystem::path& project_root) {
  return mhl::write_generation(project_root, std::move(builder_));
}

}  // namespace sorvane::detail

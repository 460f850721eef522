/*
 * Finds which recorded folders have changed since the last generation, and gives the folder hashes
 * to write. The constructor settles the folders to compare and the formats they need; the digests
 * of the files read are then added one file at a time, and compare() hashes the tree once per
 * format, asking digest_of() for the files' digests. Files must be added before compare(), since
 * one without a digest is answered with nullopt. The index of recorded files is held by reference
 * and must outlive the check.
 */
#include "mhl/folder_check.hpp"

#include <algorithm>

#include "mhl/hash_text.hpp"

namespace sorvane::mhl {
namespace {

// Content is tested first, so a folder that differs in both is reported as "content". A recorded
// text that gives no digest counts as a change.
std::string change_between(const FolderHash& recorded, const DirectoryHashes& found) {
  const auto content = digest_of_text(recorded.format, recorded.content);
  const auto structure = digest_of_text(recorded.format, recorded.structure);
  if (!content || !(*content == found.content)) return "content";
  if (!structure || !(*structure == found.structure)) return "structure";
  return "";
}

}  // namespace

FolderCheck::FolderCheck(const std::vector<Generation>& generations,
                         const RecordedFileIndex& recorded)
    : files_(recorded) {
  const Generation* last = generations.empty() ? nullptr : &generations.back();
  if (last != nullptr && !last->earlier_form) {
    // The root goes in under the empty path, the one it has among the hashes found on the disk.
    if (last->process.root_hash) recorded_.push_back({{}, *last->process.root_hash});
    for (const DirectoryEntry& entry : last->directories) {
      recorded_.push_back({entry.path, entry.hash});
    }
  }
  // A root hash of the earlier form is not compared, yet its format still decides the one written.
  if (last != nullptr && last->process.root_hash) {
    written_format_ = last->process.root_hash->format;
  } else {
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      if (!recorded.has_hashes(i)) continue;
      written_format_ = recorded.file(i).hashes.front().format;
      break;
    }
  }
  // The written format is listed even when no folder is recorded, so compare() can end with
  // at(written_format_).
  formats_.push_back(written_format_);
  for (const RecordedFolder& folder : recorded_) {
    if (std::ranges::find(formats_, folder.hash.format) == formats_.end()) {
      formats_.push_back(folder.hash.format);
    }
  }
}

void FolderCheck::add_recorded_file(std::size_t place, const std::vector<HashFormat>& formats,
                                    const std::vector<Digest>& digests) {
  // Stops at the shorter list: a reading that failed and has no digests adds nothing.
  for (std::size_t i = 0; i < formats.size() && i < digests.size(); ++i) {
    if (std::ranges::find(formats_, formats[i]) == formats_.end()) continue;
    Digests& kept = digests_[formats[i]];
    const std::size_t size = digest_size(formats[i]);
    // Room for all recorded files is made at the format's first digest. With 8-byte digests, place
    // 3 fills bytes 24 to 31.
    if (kept.known.empty()) {
      kept.known.resize(files_.size());
      kept.packed.resize(files_.size() * size);
    }
    std::ranges::copy(digests[i].bytes(),
                      kept.packed.begin() + static_cast<std::ptrdiff_t>(place * size));
    kept.known[place] = true;
  }
}

void FolderCheck::add_file(const std::filesystem::path& relative,
                           const std::vector<HashFormat>& formats,
                           const std::vector<Digest>& digests) {
  if (const std::optional<std::size_t> place = files_.find(relative.native())) {
    add_recorded_file(*place, formats, digests);
    return;
  }
  for (std::size_t i = 0; i < formats.size() && i < digests.size(); ++i) {
    if (std::ranges::find(formats_, formats[i]) == formats_.end()) continue;
    digests_[formats[i]].not_recorded.insert_or_assign(relative.native(), digests[i]);
  }
}

std::optional<Digest> FolderCheck::digest_of(const Digests& digests, HashFormat format,
                                             const std::filesystem::path& relative) const {
  if (const std::optional<std::size_t> place = files_.find(relative.native())) {
    // The emptiness test must come first: known has no elements until a recorded file is added in
    // this format.
    if (digests.known.empty() || !digests.known[*place]) return std::nullopt;
    const std::size_t size = digest_size(format);
    return Digest(std::span(digests.packed).subspan(*place * size, size));
  }
  const auto found = digests.not_recorded.find(relative.native());
  if (found == digests.not_recorded.end()) return std::nullopt;
  return found->second;
}

std::optional<std::map<std::filesystem::path, DirectoryHashes>> FolderCheck::compare(
    const std::filesystem::path& project, VerifyReport& report) const {
  std::map<HashFormat, std::map<std::filesystem::path, DirectoryHashes>> found;
  try {
    for (const HashFormat format : formats_) {
      const auto digests = digests_.find(format);
      found[format] = folder_hashes_on_disk(
          project, format, [&](const std::filesystem::path& relative) -> std::optional<Digest> {
            if (digests == digests_.end()) return std::nullopt;
            return digest_of(digests->second, format, relative);
          });
    }
  } catch (const std::filesystem::filesystem_error& error) {
    // One unreadable folder ends the whole comparison, before any changed folder is added to the
    // report.
    report.folders_not_checked = error.what();
    return std::nullopt;
  }
  for (const RecordedFolder& folder : recorded_) {
    // The constructor put the format of each recorded folder into formats_, so at() finds it.
    const auto& folders = found.at(folder.hash.format);
    const auto now = folders.find(folder.path);
    const std::string what =
        now == folders.end() ? std::string("gone") : change_between(folder.hash, now->second);
    if (!what.empty()) report.changed_folders.push_back({folder.path, what});
  }
  return found.at(written_format_);
}

}  // namespace sorvane::mhl

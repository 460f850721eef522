#include "folders/file_filing.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "core/failure_kind.hpp"
#include "core/file_categories.hpp"
#include "fileops/filing_error.hpp"
#include "fileops/prepared_copy.hpp"
#include "folders/file_name.hpp"
#include "folders/project_layout.hpp"
#include "folders/safe_log_text.hpp"

namespace sorvane::detail {

namespace fs = std::filesystem;

namespace {

std::string errno_word(int error) {
  return failure_kind(std::make_exception_ptr(std::system_error(error, std::generic_category())));
}

std::size_t place_in_hand(const PreparedFile& prepared) {
  return prepared.index % FileInHand::PLACES;
}

ContentCheck* check_of(const Destination& destination, ContentCheck* (CheckedFiling::*which)()) {
  return destination.checked != nullptr ? (destination.checked->*which)() : nullptr;
}

// Removes every copy of the file that has its name; returns whether all went.
bool remove_named_copies(PreparedFile& prepared) noexcept {
  bool all_removed = true;
  for (Placement& placement : prepared.placements) {
    if (!placement.named) continue;
    if (!remove_if_same_file(placement.named->path, placement.named->copy)) all_removed = false;
    placement.named.reset();
  }
  return all_removed;
}

// The names to try for a file's copies: with mirrors, from the first that is
// free on every destination, so that the copies get one name (the __DUP rule
// across all of them). Nothing is ever overwritten: each name is still claimed
// on its own, and one taken meanwhile fails the file (require_one_name).
NameCandidates names_free_everywhere(const Batch& batch, const PreparedFile& prepared) {
  NameCandidates names = dup_names(prepared.file.filename());
  if (prepared.placements.size() == 1) return names;
  std::size_t first = 0;
  for (;; ++first) {
    const fs::path candidate = names(first);
    const bool free_everywhere =
        std::ranges::none_of(prepared.placements, [&](const Placement& placement) {
          const fs::path dir =
              batch.destinations[placement.destination].project_root / prepared.category;
          std::error_code ignored;
          return fs::symlink_status(dir / candidate, ignored).type() != fs::file_type::not_found;
        });
    if (free_everywhere) break;
  }
  return [names = std::move(names), first](std::size_t attempt) { return names(first + attempt); };
}

// The copies of one file bear one name on every destination.
void require_one_name(const PreparedFile& prepared) {
  const fs::path name = prepared.placements.front().named->path.filename();
  for (const Placement& placement : prepared.placements) {
    if (placement.named->path.filename() != name) {
      throw fs::filesystem_error("another file took the name meanwhile", placement.named->path,
                                 make_error_code(FilingError::names_differ));
    }
  }
}

// The mirror whose copy made a file fail, when the failure names a path on it.
const Destination* failed_mirror(const Batch& batch, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const fs::filesystem_error& error) {
    for (const Destination& mirror : batch.destinations.subspan(1)) {
      for (const fs::path* path : {&error.path1(), &error.path2()}) {
        const auto [end, at] = std::mismatch(mirror.project_root.begin(), mirror.project_root.end(),
                                             path->begin(), path->end());
        if (!path->empty() && end == mirror.project_root.end()) return &mirror;
      }
    }
  } catch (...) {
  }
  return nullptr;
}

// Moves the ingest file whose bytes the category copies hold into the backup.
// It is not stopped: a file whose copies exist is better moved than left for a
// rerun to file twice. If the move cannot finish, the copies are taken back, so
// a file that is not in the backup leaves nothing of itself on any destination.
MovedFile back_up(const Batch& batch, PreparedFile& prepared) {
  const fs::path& file = prepared.file;
  const Destination& project = batch.project();
  const CopiedFile& copy = *prepared.placements.front().named;
  try {
    if (batch.hooks.between_copy_and_move) batch.hooks.between_copy_and_move(file);
    return move_to_free_name(file, project.project_root / BACKUP_FOLDER, dup_names(file.filename()),
                             {}, {},
                             ExpectedSource(copy.source, prepared.source.get(), copy.digest),
                             batch.job.in_hand->note_backup(place_in_hand(prepared)),
                             check_of(project, &CheckedFiling::moving_check));
  } catch (...) {
    remove_named_copies(prepared);
    throw;
  }
}

// Each destination's history records the copy placed there; the project
// folder's records the backup too, unless the ingest file was a link: the link
// itself is moved into the backup, and a history records files' bytes, not
// links (--verify leaves links out as well).
void record_placements(const Batch& batch, const PreparedFile& prepared, const MovedFile& moved) {
  const bool link = batch.files.is_link(prepared.index);
  for (const Placement& placement : prepared.placements) {
    const Destination& destination = batch.destinations[placement.destination];
    if (destination.checked == nullptr) continue;
    if (&destination == &batch.project() && !link) {
      destination.checked->record_filed(destination.project_root, *placement.named, moved);
    } else {
      destination.checked->record_copy(destination.project_root, *placement.named);
    }
  }
}

// Moves the file whose copies are named into the backup, and logs what was not
// kept. Returns the project folder's copy.
CopiedFile file_one(const Batch& batch, PreparedFile& prepared, const std::string& name) {
  if (prepared.failure) std::rethrow_exception(prepared.failure);
  const MovedFile moved = back_up(batch, prepared);
  prepared.source.reset();  // gives back the read lease the move's check took
  record_placements(batch, prepared, moved);
  for (const MetadataNotKept& lost : moved.not_kept) {
    to_job_log(batch.job, "WARNING", ENGINE_MODULE,
               "METADATA_NOT_KEPT file=" + name + " attribute=" + safe_log_text(lost.attribute) +
                   " err=" + errno_word(lost.error));
  }
  return *prepared.placements.front().named;
}

// Takes the verdict of a listed file's read: one that differs from its sender's
// hash fails the file before any copy of it is named.
void hold_to_sender(SenderCheck& sender, PreparedFile& prepared) {
  prepared.sender = sender.verdict();
  if (prepared.sender && !prepared.sender->matched) {
    std::rethrow_exception(sender_mismatch(prepared.file.string()));
  }
}

// The line of a listed file whose bytes differ from its list's hash, before its
// FAIL line; counted either way.
void log_sender_verdict(const Batch& batch, const SenderVerdict& verdict, const std::string& name) {
  SenderLists& lists = batch.sender->lists();
  lists.count_verdict(verdict.matched);
  if (verdict.matched) return;
  to_job_log(batch.job, "ERROR", ENGINE_MODULE,
             "SENDER_MISMATCH file=" + name +
                 " list=" + safe_log_text(lists.lists()[verdict.list].name) +
                 " hash=" + std::string(mhl::algorithm_name(verdict.algorithm)) +
                 " expected=" + verdict.expected + " computed=" + verdict.computed);
}

// The report's mark of a filed file: held to a list, or named by none while the
// batch has one (the lists themselves get no mark).
report::SenderMark sender_mark(const Batch& batch, const PreparedFile& prepared) {
  if (prepared.sender) return report::SenderMark::matched;
  if (batch.sender == nullptr || batch.sender->lists().is_list(prepared.index)) {
    return report::SenderMark::none;
  }
  return report::SenderMark::unlisted;
}

}  // namespace

PreparedFile prepare_file(const Batch& batch, std::size_t index, const std::stop_token& stop,
                          const CopyProgress& copy_progress, FoldersMade& folders_made) {
  PreparedFile prepared;
  prepared.index = index;
  prepared.file = batch.files[index];
  if (stop.stop_requested()) return prepared;
  try {
    prepared.category = classify_extension(split_file_name(prepared.file.filename()).extension);
    const bool folders_made_already =
        std::ranges::find(folders_made, prepared.category) != folders_made.end();
    std::vector<fs::path> category_dirs;
    for (const Destination& destination : batch.destinations) {
      category_dirs.push_back(destination.project_root / prepared.category);
      if (folders_made_already) continue;
      // A mirror's folder is made only in its batch folder: a mirror's drive gone
      // leaves a bare mount point, which must stay bare.
      if (&destination == &batch.project()) {
        fs::create_directories(category_dirs.back());
      } else {
        fs::create_directory(category_dirs.back());
      }
    }
    // One read of the file serves every destination's copy; a sender's list is
    // held to that read too.
    ContentCheck* const check = batch.sender != nullptr
                                    ? batch.sender->watch(index)
                                    : check_of(batch.project(), &CheckedFiling::check);
    std::vector<PreparedCopy> copies =
        prepare_copies(prepared.file, category_dirs, stop, copy_progress, check);
    if (batch.sender != nullptr) hold_to_sender(*batch.sender, prepared);
    prepared.placements.resize(copies.size());
    for (std::size_t at = 0; at < copies.size(); ++at) {
      prepared.placements[at].destination = at;
      prepared.placements[at].copy = std::move(copies[at]);
    }
    if (!folders_made_already) folders_made.push_back(prepared.category);
  } catch (...) {
    prepared.failure = std::current_exception();
    prepared.placements.clear();  // a prepared copy dropped leaves nothing
  }
  return prepared;
}

bool name_file(const Batch& batch, PreparedFile& prepared, const std::stop_token& stop) {
  if (stop.stop_requested()) return false;
  if (prepared.failure) return true;
  try {
    prepared.source = prepared.placements.front().copy->take_source();
    const NameCandidates names = names_free_everywhere(batch, prepared);
    for (Placement& placement : prepared.placements) {
      const Destination& destination = batch.destinations[placement.destination];
      placement.named =
          publish_copy(std::move(*placement.copy), names,
                       batch.job.in_hand->note_copy(place_in_hand(prepared), placement.destination),
                       check_of(destination, &CheckedFiling::naming_check));
      placement.copy.reset();
    }
    require_one_name(prepared);
  } catch (...) {
    prepared.failure = std::current_exception();
    // A copy that cannot be removed is left to the next job, which finds it in the note.
    if (!remove_named_copies(prepared)) batch.job.in_hand->keep_note();
    prepared.placements.clear();
    prepared.source.reset();
  }
  return true;
}

void take_back_copy(const Batch& batch, PreparedFile& prepared) noexcept {
  // One that cannot be removed is left to the next job, which finds it in the note.
  if (!remove_named_copies(prepared)) batch.job.in_hand->keep_note();
  prepared.source.reset();
}

FileOutcome finish_file(const Batch& batch, PreparedFile& prepared, const std::stop_token& stop,
                        FileCounts& counts) {
  if (stop.stop_requested()) {
    take_back_copy(batch, prepared);
    return FileOutcome::stopped;
  }
  // Outside the file's own failure: a drive gone ends the batch, the file left
  // in 00_INGEST with its copies taken back (what a drive gone keeps of them,
  // the note keeps for the next job).
  try {
    require_drives(batch.job);
  } catch (...) {
    take_back_copy(batch, prepared);
    throw;
  }
  const std::string name = safe_log_text(prepared.file.filename().native());
  try {
    if (prepared.sender) log_sender_verdict(batch, *prepared.sender, name);
    const CopiedFile copy = file_one(batch, prepared, name);
    ++counts.filed;
    counts.filed_bytes += static_cast<std::uint64_t>(copy.copy.size);
    if (copy.shared_extents) ++counts.shared_extents;
    if (batch.report != nullptr) {
      batch.report->filed(prepared.file, copy, prepared.category, sender_mark(batch, prepared));
    }
    to_job_log(batch.job, "INFO", ENGINE_MODULE,
               "OK file=" + name + " category=" + std::string(prepared.category));
    return FileOutcome::filed;
  } catch (...) {
    // A failed OK line comes after the file was counted: it counts in both.
    ++counts.failed;
    std::string err = failure_kind(std::current_exception());
    counts.causes.add(std::current_exception(), err, prepared.file.filename().string());
    const std::string line = "FAIL file=" + name + " err=" + err;
    if (batch.report != nullptr) batch.report->failed(prepared.file, err);
    // Which destination failed the file, on a line of its own before it.
    if (const Destination* mirror = failed_mirror(batch, std::current_exception())) {
      to_job_log(batch.job, "ERROR", ENGINE_MODULE,
                 "MIRROR_FAIL file=" + name +
                     " mirror=" + safe_log_text(mirror->project_root.native()) + " err=" + err);
    }
    to_job_log(batch.job, "ERROR", ENGINE_MODULE, line);
    to_error_log(batch.job, ENGINE_MODULE, line, batch.batch_hash);
    return FileOutcome::failed;
  }
}

}  // namespace sorvane::detail

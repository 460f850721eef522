#include "folders/file_filing.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "core/failure_kind.hpp"
#include "core/file_categories.hpp"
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

// Moves the ingest file whose bytes the category copy holds into the backup.
// It is not stopped: a file whose copy exists is better moved than left for a
// rerun to file twice. If the move cannot finish, the copy is taken back, so a
// file that is not in the backup leaves nothing of itself in the project folder.
MovedFile back_up(const Batch& batch, const PreparedFile& prepared, const CopiedFile& copy) {
  const fs::path& file = prepared.file;
  ContentCheck* const check = batch.checked != nullptr ? batch.checked->moving_check() : nullptr;
  try {
    if (batch.hooks.between_copy_and_move) batch.hooks.between_copy_and_move(file);
    return move_to_free_name(file, batch.project_root / BACKUP_FOLDER, dup_names(file.filename()),
                             {}, {}, ExpectedSource(copy.source, prepared.source.get()),
                             batch.job.in_hand->note_backup(place_in_hand(prepared)), check);
  } catch (...) {
    remove_if_same_file(copy.path, copy.copy);
    throw;
  }
}

// Moves the file whose copy is named into the backup, and logs what was not kept.
// Returns the named copy.
CopiedFile file_one(const Batch& batch, PreparedFile& prepared, const std::string& name) {
  if (prepared.failure) std::rethrow_exception(prepared.failure);
  const CopiedFile copy = *prepared.named;
  const MovedFile moved = back_up(batch, prepared, copy);
  prepared.source.reset();  // gives back the read lease the move's check took
  if (batch.checked != nullptr) batch.checked->record_filed(batch.project_root, copy, moved);
  for (const MetadataNotKept& lost : moved.not_kept) {
    to_job_log(batch.job, "WARNING", ENGINE_MODULE,
               "METADATA_NOT_KEPT file=" + name + " attribute=" + safe_log_text(lost.attribute) +
                   " err=" + errno_word(lost.error));
  }
  return copy;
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
    const fs::path category_dir = batch.project_root / prepared.category;
    if (std::ranges::find(folders_made, prepared.category) == folders_made.end()) {
      fs::create_directories(category_dir);
      folders_made.push_back(prepared.category);
    }
    prepared.copy = prepare_copy(prepared.file, category_dir, stop, copy_progress,
                                 batch.checked != nullptr ? batch.checked->check() : nullptr);
  } catch (...) {
    prepared.failure = std::current_exception();
  }
  return prepared;
}

bool name_file(const Batch& batch, PreparedFile& prepared, const std::stop_token& stop) {
  if (stop.stop_requested()) return false;
  if (prepared.failure) return true;
  try {
    ContentCheck* const check = batch.checked != nullptr ? batch.checked->naming_check() : nullptr;
    prepared.source = prepared.copy->take_source();
    prepared.named = publish_copy(std::move(*prepared.copy), dup_names(prepared.file.filename()),
                                  batch.job.in_hand->note_copy(place_in_hand(prepared)), check);
  } catch (...) {
    prepared.failure = std::current_exception();
  }
  prepared.copy.reset();
  return true;
}

void take_back_copy(const Batch& batch, PreparedFile& prepared) noexcept {
  if (!prepared.named) return;
  // One that cannot be removed is left to the next job, which finds it in the note.
  if (!remove_if_same_file(prepared.named->path, prepared.named->copy)) {
    batch.job.in_hand->keep_note();
  }
  prepared.named.reset();
  prepared.source.reset();
}

FileOutcome finish_file(const Batch& batch, PreparedFile& prepared, const std::stop_token& stop,
                        FileCounts& counts) {
  if (stop.stop_requested()) {
    take_back_copy(batch, prepared);
    return FileOutcome::stopped;
  }
  const std::string name = safe_log_text(prepared.file.filename().native());
  try {
    const CopiedFile copy = file_one(batch, prepared, name);
    ++counts.filed;
    if (batch.report != nullptr) batch.report->filed(prepared.file, copy, prepared.category);
    to_job_log(batch.job, "INFO", ENGINE_MODULE,
               "OK file=" + name + " category=" + std::string(prepared.category));
    return FileOutcome::filed;
  } catch (...) {
    // A failed OK line comes after the file was counted: it counts in both.
    ++counts.failed;
    std::string err = failure_kind(std::current_exception());
    const std::string line = "FAIL file=" + name + " err=" + err;
    if (batch.report != nullptr) batch.report->failed(prepared.file, std::move(err));
    to_job_log(batch.job, "ERROR", ENGINE_MODULE, line);
    to_error_log(batch.job, ENGINE_MODULE, line, batch.batch_hash);
    return FileOutcome::failed;
  }
}

}  // namespace sorvane::detail

#include "folders/batch_filing.hpp"

#include <optional>
#include <utility>

#include "fileops/prepared_copy_parts.hpp"
#include "folders/file_in_hand.hpp"
#include "folders/finishing_thread.hpp"

namespace sorvane::detail {
namespace {

// The bytes a prepared copy holds until it is finished.
std::uint64_t bytes_held(PreparedFile& prepared) {
  std::uint64_t bytes = 0;
  for (Placement& placement : prepared.placements) {
    if (placement.copy) bytes += static_cast<std::uint64_t>(placement.copy->parts().copy.size);
  }
  return bytes;
}

}  // namespace

// Every file a thread holds, handed over or in hand, has a place of its own in the
// note of the files in hand.
static_assert(FinishingThread::MAX_FILES_AHEAD <= FileInHand::PLACES);

// Three threads file a batch: the job thread copies each file, the naming thread
// names its copy, the moving thread moves the original into the backup and logs.
// The two directory operations of a file cost the most on large folders, and
// they run on two threads, one file apart or more.
BatchEnd file_batch(const Batch& batch, const std::stop_token& stop, BatchProgress& progress) {
  BatchEnd end;
  // Declared first: the naming thread hands over to it until its own end.
  FinishingThread moving(
      [&](PreparedFile& prepared) {
        if (finish_file(batch, prepared, stop, end.counts) == FileOutcome::stopped) {
          end.stopped_at = prepared.index;
          return false;
        }
        progress.done(prepared.index);
        return true;
      },
      [&](PreparedFile& dropped) { take_back_copy(batch, dropped); });
  std::optional<std::size_t> naming_stopped_at;
  FinishingThread naming([&](PreparedFile& prepared) {
    // Room first: the file's place in the note is free once the moving thread
    // holds fewer files than there are places. One that stopped says why.
    if (!moving.wait_for_room(0)) return false;
    if (!name_file(batch, prepared, stop)) {
      naming_stopped_at = prepared.index;
      return false;
    }
    moving.hand_over(std::move(prepared), 0);
    return true;
  });

  FoldersMade folders_made;
  try {
    for (std::size_t index = 0; index < batch.files.size(); ++index) {
      require_drives(batch.job);
      PreparedFile prepared =
          prepare_file(batch, index, stop, progress.during(index), folders_made);
      const std::uint64_t bytes = bytes_held(prepared);
      if (!naming.wait_for_room(bytes)) break;
      naming.hand_over(std::move(prepared), bytes);
    }
  } catch (...) {
    end.escaped = std::current_exception();
  }
  const std::exception_ptr naming_failure = naming.finish_all();
  const std::exception_ptr moving_failure = moving.finish_all();
  // The moving thread stops at a file before the naming thread's, if at all.
  if (!end.stopped_at) end.stopped_at = naming_stopped_at;
  if (!end.escaped) end.escaped = moving_failure ? moving_failure : naming_failure;
  return end;
}

}  // namespace sorvane::detail

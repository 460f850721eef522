/*
 * Runs a batch as two stages: this thread prepares each file and hands it over, and the finishing
 * thread completes it and reports it done. The bytes held by prepared copies decide when the next
 * one may be handed over. Counts, stop position and first exception meet in one result.
 */
#include "folders/batch_filing.hpp"

#include <utility>

#include "fileops/prepared_copy_parts.hpp"
#include "folders/finishing_thread.hpp"

namespace sorvane::detail {
namespace {

// The bytes a prepared copy holds until it is finished.
std::uint64_t bytes_held(PreparedFile& prepared) {
  return prepared.copy ? static_cast<std::uint64_t>(prepared.copy->parts().copy.size) : 0;
}

}  // namespace

BatchEnd file_batch(const Batch& batch, const std::stop_token& stop, BatchProgress& progress) {
  BatchEnd end;
  FinishingThread finishing([&](PreparedFile& prepared) {
    if (finish_file(batch, prepared, stop, end.counts) == FileOutcome::stopped) {
      end.stopped_at = prepared.index;
      return false;
    }
    progress.done(prepared.index);
    return true;
  });

  FoldersMade folders_made;
  try {
    for (std::size_t index = 0; index < batch.files.size(); ++index) {
      PreparedFile prepared =
          prepare_file(batch, index, stop, progress.during(index), folders_made);
      // Taken before the hand-over, which moves the prepared file away.
      const std::uint64_t bytes = bytes_held(prepared);
      if (!finishing.wait_for_room(bytes)) break;
      finishing.hand_over(std::move(prepared), bytes);
    }
  } catch (...) {
    end.escaped = std::current_exception();
  }
  // The callback writes into end by reference, so finishing has to be over before end is returned.
  // A failure caught above takes precedence over one from the finishing thread.
  const std::exception_ptr finishing_failure = finishing.finish_all();
  if (!end.escaped) end.escaped = finishing_failure;
  return end;
}

}  // namespace sorvane::detail

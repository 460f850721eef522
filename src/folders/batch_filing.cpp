#include "folders/batch_filing.hpp"

#include <utility>

#include "folders/finishing_thread.hpp"

namespace sorvane::detail {

BatchEnd file_batch(const Batch& batch, const std::stop_token& stop, BatchBytes& bytes,
                    const ProgressCallback& progress) {
  const std::size_t total = batch.files.size();
  BatchEnd end;
  FinishingThread finishing([&](PreparedFile& prepared) {
    if (finish_file(batch, prepared, stop, end.counts) != FileOutcome::stopped) return true;
    end.stopped_at = prepared.index;
    return false;
  });
  const auto report_done = [&](std::size_t index) {
    bytes.done(index);
    if (progress) progress(index + 1, total);
  };

  FoldersMade folders_made;
  std::optional<std::size_t> handed;  // handed over, not yet reported
  try {
    for (std::size_t index = 0; index < total; ++index) {
      PreparedFile prepared = prepare_file(batch, index, stop, bytes.during(index), folders_made);
      if (!finishing.wait_until_done()) break;
      if (handed) report_done(*std::exchange(handed, std::nullopt));
      finishing.hand_over(std::move(prepared));
      handed = index;
    }
    if (finishing.wait_until_done() && handed) report_done(*handed);
  } catch (...) {
    end.escaped = std::current_exception();
  }
  const std::exception_ptr finishing_failure = finishing.finish_all();
  if (!end.escaped) end.escaped = finishing_failure;
  return end;
}

}  // namespace sorvane::detail

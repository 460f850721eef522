// How the worker thread of a run hands its reports to the window.
#include <malloc.h>

#include <QMetaObject>
#include <mutex>
#include <utility>

#include "app/best_effort.hpp"
#include "app/ui_controller.hpp"

namespace sorvane {

// Worker thread. Only a run's ending is handed over (progress goes through
// LatestProgress). Each report becomes one queued invocation of take_handed_over
// on this object, which lives on the UI thread, so reports run there in the order
// they were handed over and as soon as the event loop is free.
//
// The report itself travels in handed_over_, not inside the invocation, and the
// invocation is posted while handover_mutex_ is held; take_handed_over takes the
// same mutex before anything else. Qt allocates the invocation's event here and
// frees it on the UI thread after take_handed_over returns, and Qt's own locking
// between the two is invisible to ThreadSanitizer when Qt is not built with it.
// Posting under our lock, and locking it first on the other side, makes the order
// that Qt guarantees one that ThreadSanitizer can see, without a suppression. The
// method is invoked by name, with no arguments, so no code of ours touches the
// event's memory before that lock is taken.
void UIController::hand_over(std::function<void()> report) {
  const std::lock_guard lock(handover_mutex_);
  handed_over_.push_back(std::move(report));
  QMetaObject::invokeMethod(this, "take_handed_over", Qt::QueuedConnection);
}

// UI thread: one report per invocation, so a box opened by one of them (with its
// own event loop) lets the later ones run in their order rather than before it.
void UIController::take_handed_over() {
  std::function<void()> report;
  {
    const std::lock_guard lock(handover_mutex_);
    if (handed_over_.empty()) return;
    report = std::move(handed_over_.front());
    handed_over_.pop_front();
  }
  best_effort("run report", report);
  report = nullptr;
  if (!is_running) release_finished_run();
}

// After a run's ending: the worker has handed over its last report, so joining it
// is immediate. The job's memory, freed on the worker thread, stays in allocator
// arenas that keep their pages; hand them back, so the idle window does not grow
// run by run.
void UIController::release_finished_run() {
  if (worker_.joinable()) worker_.join();
  malloc_trim(0);
}

}  // namespace sorvane

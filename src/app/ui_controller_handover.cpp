// How the worker thread of a run hands its reports to the window.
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
}

}  // namespace sorvane

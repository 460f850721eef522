// How the worker thread of a task hands its ending to the window.
#include "app/task_runner.hpp"

#include <malloc.h>

#include <QMetaObject>
#include <utility>

#include "app/best_effort.hpp"

namespace sorvane {

TaskRunner::~TaskRunner() { stop_and_wait(); }

void TaskRunner::start(Task task) {
  if (worker_.joinable()) worker_.join();  // the last task's worker has handed over its end
  progress_.reset();
  busy_ = true;
  try {
    worker_ = std::jthread(std::move(task));
  } catch (...) {
    busy_ = false;
    throw;
  }
}

void TaskRunner::request_stop() {
  if (worker_.joinable()) worker_.request_stop();
}

void TaskRunner::stop_and_wait() {
  if (!worker_.joinable()) return;
  worker_.request_stop();
  worker_.join();
}

// Worker thread. Each ending becomes one queued invocation of take_handed_over
// on this object, which lives on the UI thread, so endings run there in the
// order they were handed over and as soon as the event loop is free.
//
// The ending itself travels in handed_over_, not inside the invocation, and the
// invocation is posted while handover_mutex_ is held; take_handed_over takes the
// same mutex before anything else. Qt allocates the invocation's event here and
// frees it on the UI thread after take_handed_over returns, and Qt's own locking
// between the two is invisible to ThreadSanitizer when Qt is not built with it.
// Posting under our lock, and locking it first on the other side, makes the order
// that Qt guarantees one that ThreadSanitizer can see, without a suppression. The
// method is invoked by name, with no arguments, so no code of ours touches the
// event's memory before that lock is taken.
void TaskRunner::end(std::function<void()> ending) {
  const std::lock_guard lock(handover_mutex_);
  handed_over_.push_back(std::move(ending));
  QMetaObject::invokeMethod(this, "take_handed_over", Qt::QueuedConnection);
}

// UI thread: one ending per invocation, so a box opened by one of them (with its
// own event loop) lets the later ones run in their order rather than before it.
void TaskRunner::take_handed_over() {
  std::function<void()> ending;
  {
    const std::lock_guard lock(handover_mutex_);
    if (handed_over_.empty()) return;
    ending = std::move(handed_over_.front());
    handed_over_.pop_front();
  }
  busy_ = false;
  best_effort("run report", ending);
  ending = nullptr;
  if (!busy_) release_finished_task();
}

// After a task's ending: the worker has handed it over, so joining it is
// immediate. The task's memory, freed on the worker thread, stays in allocator
// arenas that keep their pages; hand them back, so the idle window does not grow
// task by task.
void TaskRunner::release_finished_task() {
  if (worker_.joinable()) worker_.join();
  malloc_trim(0);
}

}  // namespace sorvane

#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "app/latest_progress.hpp"

namespace sorvane {

// One task at a time on a worker thread of its own: a job or a check. The task
// writes its progress into progress(), which the UI thread reads at its own
// pace, and hands its ending over to the UI thread with end(), once. Only the UI
// thread calls start, request_stop and stop_and_wait.
class TaskRunner : public QObject {
  Q_OBJECT

 public:
  using Task = std::function<void(std::stop_token)>;

  ~TaskRunner() override;

  // Starts task on a new worker; the last task's worker, which has handed its
  // ending over, is joined first.
  void start(Task task);
  // Whether a task has started and its ending has not yet run on the UI thread.
  bool busy() const { return busy_; }
  void request_stop();
  // Asks a running task to stop and waits for its worker, so that no thread
  // outlives the owner of the task.
  void stop_and_wait();

  LatestProgress& progress() { return progress_; }

  // Worker thread: the task's ending, run on the UI thread in the order handed
  // over. Once it has run, the worker is joined, unless the ending started the
  // next task.
  void end(std::function<void()> ending);

 private:
  Q_INVOKABLE void take_handed_over();
  void release_finished_task();

  bool busy_ = false;
  LatestProgress progress_;
  std::mutex handover_mutex_;
  std::deque<std::function<void()>> handed_over_;
  std::jthread worker_;
};

}  // namespace sorvane

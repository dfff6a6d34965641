// A few threads that work through the parts of a job side by side, the
// calling thread among them; they wait between jobs and end with the group.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace xWork {

class WorkerGroup {
 public:
  // Starts up to `helpers` threads besides the caller's; fewer when the
  // system gives fewer, none at worst: the caller then does all the work.
  explicit WorkerGroup(unsigned helpers);
  ~WorkerGroup();
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  // Runs task(i) for every i below count and returns when all have run.
  // task must not throw: nothing could unwind through the other threads.
  void Run(std::size_t count, const std::function<void(std::size_t)>& task);
  // The same on the helpers alone, while the caller does other work; Wait
  // returns when all have run. task must stay alive until then.
  void Start(std::size_t count, const std::function<void(std::size_t)>& task);
  void Wait();
  unsigned Helpers() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void Serve();
  void TakeParts();

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  std::size_t job_ = 0;       // counts the jobs handed out; a change wakes the helpers
  std::size_t busy_ = 0;      // helpers still on the current job
  bool started_ = false;      // a job was handed out and not yet waited for
  bool stop_ = false;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::vector<std::jthread> threads_;   // last: they stop and join before the rest goes
};

}  // namespace xWork

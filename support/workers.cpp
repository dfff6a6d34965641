/*
 * Hands out the indexes of a job one by one from a shared atomic counter, so a thread that
 * finishes a part early just draws the next. Start publishes the job under the mutex and wakes the
 * helpers, which draw until the counter reaches the count and then sign off. Wait blocks until the
 * last has done so, and Run also lets the calling thread draw. Without helpers the caller runs the
 * parts itself in order.
 */
#include "support/workers.h"

#include <system_error>

namespace xWork {

WorkerGroup::WorkerGroup(unsigned helpers) {
  threads_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      break;   // the ones started do the work
    }
  }
}

WorkerGroup::~WorkerGroup() {
  Wait();
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  threads_.clear();   // joins
}

void WorkerGroup::Run(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (threads_.empty() || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  Start(count, task);
  TakeParts();
  Wait();
}

void WorkerGroup::Start(std::size_t count, const std::function<void(std::size_t)>& task) {
  Wait();
  if (threads_.empty()) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_.store(0);
    busy_ = threads_.size();
    ++job_;
    started_ = true;
  }
  start_.notify_all();
}

void WorkerGroup::Wait() {
  std::unique_lock lock(mutex_);
  if (!started_) return;
  done_.wait(lock, [this] { return busy_ == 0; });
  started_ = false;
  task_ = nullptr;
}

void WorkerGroup::TakeParts() {
  for (std::size_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) (*task_)(i);
}

void WorkerGroup::Serve() {
  std::size_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Compares job numbers instead of testing a flag: a helper takes a job once, and one that
      // was not yet waiting when start_ was notified still finds it.
      start_.wait(lock, [&] { return stop_ || job_ != seen; });
      if (stop_) return;
      seen = job_;
    }
    TakeParts();
    bool last = false;
    {
      const std::lock_guard lock(mutex_);
      last = --busy_ == 0;
    }
    if (last) done_.notify_one();
  }
}

}  // namespace xWork

// Tests of the worker group: every part of a job runs once, on whatever
// threads the group has, and a started job is done when Wait returns.
#include "support/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(WorkerGroupTest, EveryPartOfEveryJobRunsOnce) {
  // No helper (the caller does all), fewer helpers than parts, more, and
  // jobs of no part and of one; many jobs in a row reuse the same threads.
  for (const unsigned helpers : {0u, 1u, 3u, 8u}) {
    xWork::WorkerGroup workers(helpers);
    for (const std::size_t count : {0u, 1u, 2u, 7u, 64u}) {
      for (int job = 0; job < 20; ++job) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers, " + std::to_string(count) + " parts, job " + std::to_string(job));
        std::vector<std::atomic<int>> runs(count);
        workers.Run(count, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << "part " << i;
      }
    }
  }
}

TEST(WorkerGroupTest, StartedJobIsDoneWhenWaitReturns) {
  // The caller works on meanwhile; Wait, and the end of the group, come only
  // after the last part.
  for (const unsigned helpers : {0u, 2u}) {
    SCOPED_TRACE(helpers);
    std::vector<std::atomic<int>> runs(50);
    const std::function<void(std::size_t)> task = [&](std::size_t i) { runs[i].fetch_add(1); };
    {
      xWork::WorkerGroup workers(helpers);
      workers.Start(runs.size(), task);
      workers.Wait();
      for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "part " << i;
      workers.Start(runs.size(), task);   // left to the group's end
    }
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 2) << "part " << i;
  }
}

}  // namespace

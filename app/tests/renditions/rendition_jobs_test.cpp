// The rendition steps' pool: jobs side by side, the workers, the memory budget and the video
// engine kept, each job's answer (result, failure or cancel) kept apart from the others', and the
// sequence's journal reached from the workers.
#include "state/renditions/rendition_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tolvara {
namespace {

constexpr auto kGenerous = std::chrono::seconds(60);

// Jobs wait here until the test opens it (or enough of them have come); counts who came.
class Gate {
 public:
  explicit Gate(int opensAt = 0) : opensAt_(opensAt) {}
  // False when it stayed shut for a minute.
  bool pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, kGenerous,
                             [this] { return open_ || (opensAt_ > 0 && arrived_ >= opensAt_); });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // True once `count` jobs have come, within a minute.
  bool reached(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int opensAt_;
  int arrived_ = 0;
  bool open_ = false;
};

RenditionJobs::Limits limits(int workers, std::int64_t memory) {
  return RenditionJobs::Limits{workers, memory};
}

bool ready(const std::future<int>& answer) {
  return answer.wait_for(kGenerous) == std::future_status::ready;
}

TEST(RenditionJobs, IndependentJobsRunSideBySide) {
  RenditionJobs jobs(limits(4, 1000));
  // The latch opens when both jobs are in it: one after the other, neither would get through.
  Gate both(2);
  auto first = jobs.start({.memoryBytes = 100}, [&] { return both.pass() ? 1 : -1; });
  auto second = jobs.start({.memoryBytes = 100}, [&] { return both.pass() ? 2 : -1; });
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(second.get(), 2);
}

TEST(RenditionJobs, NoMoreJobsRunThanThereAreWorkers) {
  RenditionJobs jobs(limits(2, 1000));
  Gate gate;
  std::vector<std::future<int>> answers;
  for (int i = 0; i < 3; ++i)
    answers.push_back(jobs.start({}, [&gate, i] { return gate.pass() ? i : -1; }));
  ASSERT_TRUE(gate.reached(2));
  EXPECT_EQ(jobs.running(), 2);
  EXPECT_EQ(jobs.waiting(), 1);
  gate.open();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(answers[i].get(), i);
}

TEST(RenditionJobs, AJobOverTheMemoryLeftWaitsAndSmallerOnesDoNotOvertakeIt) {
  RenditionJobs jobs(limits(4, 100));
  Gate gate;
  std::mutex mutex;
  std::vector<std::string> order;
  const auto job = [&](std::string name) {
    return [&, name] {
      {
        std::lock_guard lock(mutex);
        order.push_back(name + " starts");
      }
      const bool passed = gate.pass();
      std::lock_guard lock(mutex);
      order.push_back(name + " ends");
      return passed ? 1 : -1;
    };
  };
  auto large = jobs.start({.memoryBytes = 60}, job("large"));
  ASSERT_TRUE(gate.reached(1));
  auto second = jobs.start({.memoryBytes = 60}, job("second"));
  auto small = jobs.start({.memoryBytes = 10}, job("small"));
  EXPECT_EQ(jobs.running(), 1);
  EXPECT_EQ(jobs.waiting(), 2) << "the small one does not pass the one waiting for memory";
  gate.open();
  EXPECT_EQ(large.get() + second.get() + small.get(), 3);
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ(order[0], "large starts");
  EXPECT_EQ(order[1], "large ends");
}

TEST(RenditionJobs, AJobOverTheWholeBudgetRunsAlone) {
  RenditionJobs jobs(limits(4, 100));
  Gate gate;
  auto huge = jobs.start({.memoryBytes = 500}, [&] { return gate.pass() ? 1 : -1; });
  ASSERT_TRUE(gate.reached(1));
  auto tiny = jobs.start({.memoryBytes = 1}, [] { return 2; });
  EXPECT_EQ(jobs.running(), 1);
  EXPECT_EQ(jobs.waiting(), 1);
  gate.open();
  EXPECT_EQ(huge.get(), 1);
  EXPECT_EQ(tiny.get(), 2);
}

TEST(RenditionJobs, TheVideoEngineWritesOneFileAtATimeWhileOtherJobsPass) {
  RenditionJobs jobs(limits(4, 1000));
  Gate gate;
  auto firstVideo = jobs.start({.videoEngine = true}, [&] { return gate.pass() ? 1 : -1; });
  ASSERT_TRUE(gate.reached(1));
  auto secondVideo = jobs.start({.videoEngine = true}, [&] { return gate.pass() ? 2 : -1; });
  auto photo = jobs.start({.memoryBytes = 10}, [] { return 3; });
  // The photo finishes while the gate is shut: it went past the video waiting for the engine.
  ASSERT_TRUE(ready(photo));
  EXPECT_EQ(photo.get(), 3);
  EXPECT_EQ(jobs.waiting(), 1);
  gate.open();
  EXPECT_EQ(firstVideo.get(), 1);
  EXPECT_EQ(secondVideo.get(), 2);
}

TEST(RenditionJobs, AFailingJobLeavesTheOthersAnswers) {
  RenditionJobs jobs(limits(3, 1000));
  RenditionJobBatch<int> batch(&jobs);
  const auto first = batch.add({}, [] { return 1; });
  const auto failing = batch.add({}, []() -> int { throw std::runtime_error("no pixels"); });
  const auto third = batch.add({}, [] { return 3; });
  EXPECT_EQ(batch.take(third), 3);
  EXPECT_THROW((void)batch.take(failing), std::runtime_error);
  EXPECT_EQ(batch.take(first), 1);
}

TEST(RenditionJobs, ACancelledJobDoesNotRunWhenItsTurnComes) {
  RenditionJobs jobs(limits(1, 1000));
  Gate gate;
  auto cancellation = std::make_shared<CancellationSignal>();
  std::atomic<bool> ran = false;
  auto running = jobs.start(
      {}, [&] { return gate.pass() ? 1 : -1; }, cancellation);
  ASSERT_TRUE(gate.reached(1));
  auto queued = jobs.start(
      {},
      [&] {
        ran = true;
        return 2;
      },
      cancellation);
  cancellation->cancel();
  gate.open();
  EXPECT_EQ(running.get(), 1) << "a job under way finishes";
  EXPECT_THROW((void)queued.get(), OperationCancelledException);
  EXPECT_FALSE(ran);

  // Already cancelled, with a pool or without.
  EXPECT_THROW((void)jobs
                   .start(
                       {}, [] { return 3; }, cancellation)
                   .get(),
               OperationCancelledException);
  RenditionJobBatch<int> inline_(nullptr);
  const auto index = inline_.add(
      {}, [] { return 4; }, cancellation);
  EXPECT_THROW((void)inline_.take(index), OperationCancelledException);
}

TEST(RenditionJobs, JobsStillWaitingWhenThePoolGoesAnswerCancelled) {
  auto jobs = std::make_unique<RenditionJobs>(limits(1, 1000));
  Gate gate;
  auto running = jobs->start({}, [&] { return gate.pass() ? 1 : -1; });
  ASSERT_TRUE(gate.reached(1));
  auto queued = jobs->start({}, [] { return 2; });
  std::thread closing([&] { jobs.reset(); });
  ASSERT_TRUE(ready(queued));
  EXPECT_THROW((void)queued.get(), OperationCancelledException);
  gate.open();
  closing.join();
  EXPECT_EQ(running.get(), 1) << "the pool waited for the job under way";
}

TEST(RenditionJobs, LeavingABatchWaitsForItsJobs) {
  RenditionJobs jobs(limits(2, 1000));
  Gate gate;
  std::atomic<bool> finished = false;
  std::thread opener([&] {
    if (gate.reached(1)) gate.open();
  });
  {
    RenditionJobBatch<int> batch(&jobs);
    (void)batch.add({}, [&] {
      const bool passed = gate.pass();
      finished = true;
      return passed ? 1 : -1;
    });
  }
  EXPECT_TRUE(finished);
  opener.join();
}

TEST(RenditionJobs, WithoutAPoolJobsRunAtOnceOnTheStepsThread) {
  RenditionJobBatch<std::thread::id> batch(nullptr);
  const auto index = batch.add({}, [] { return std::this_thread::get_id(); });
  EXPECT_EQ(batch.take(index), std::this_thread::get_id());
}

class HeardFiles : public RenditionOutputs {
 public:
  void willWrite(const std::vector<std::filesystem::path>& paths) override {
    std::lock_guard lock(mutex_);
    heard_.insert(heard_.end(), paths.begin(), paths.end());
  }
  std::vector<std::filesystem::path> heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> heard_;
};

TEST(RenditionJobs, AJobsFilesReachTheSequenceThatStartedIt) {
  RenditionJobs jobs(limits(2, 1000));
  HeardFiles sequence;
  {
    RenditionOutputsScope hearing(sequence);
    jobs.start({},
               [] {
                 noteRenditionOutput("copy.jpg");
                 return 0;
               })
        .get();
  }
  // Started where no sequence runs: noted nowhere.
  jobs.start({},
             [] {
               noteRenditionOutput("stray.jpg");
               return 0;
             })
      .get();
  EXPECT_EQ(sequence.heard(), std::vector<std::filesystem::path>{"copy.jpg"});
}

}  // namespace
}  // namespace tolvara

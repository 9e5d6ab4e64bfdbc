// The worker pool the rendition steps hand their independent files to (a fitted photo, a shrunk
// video), so that the renditions of one post are made side by side: a few jobs at once, the
// memory they are expected to hold together kept within a budget, and the host's video engine,
// which writes one file at a time, given to one job at a time.
#pragma once

#include <QThreadPool>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "state/renditions/rendition_outputs.h"
#include "util/cancellation_signal.h"

namespace tolvara {

// What a job holds while it runs.
struct RenditionJobNeeds {
  // Its expected peak; a job over the whole budget runs alone.
  std::int64_t memoryBytes = 0;
  bool videoEngine = false;
};

class RenditionJobs {
 public:
  struct Limits {
    int workers = 2;
    std::int64_t memoryBytes = 0;
  };
  // Up to four workers (fewer on a smaller machine) and 768 MiB: a 4K video's shrink beside a
  // few large photos.
  [[nodiscard]] static Limits defaultLimits();

  explicit RenditionJobs(Limits limits = defaultLimits());
  // Waits for the jobs running; those still waiting answer as cancelled.
  ~RenditionJobs();
  RenditionJobs(const RenditionJobs&) = delete;
  RenditionJobs& operator=(const RenditionJobs&) = delete;

  // Runs `work` on a worker once one is free and its needs fit beside the jobs running; the
  // answer carries its result or its exception. A job never overtakes an earlier one waiting for
  // memory, so a large one is not starved by small ones; one waiting for the video engine lets
  // the others pass. A job whose `cancellation` has fired by its turn does not run and answers
  // OperationCancelledException. The job hears the rendition outputs of the thread that started it.
  template <typename Work>
  [[nodiscard]] auto start(RenditionJobNeeds needs, Work work,
                           std::shared_ptr<const CancellationSignal> cancellation = {})
      -> std::future<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> answer = promise->get_future();
    RenditionOutputs* outputs = currentRenditionOutputs();
    enqueue(
        Queued{needs, std::move(cancellation),
               [promise, outputs, work = std::move(work)]() mutable {
                 std::optional<RenditionOutputsScope> hearing;
                 if (outputs != nullptr) hearing.emplace(*outputs);
                 try {
                   if constexpr (std::is_void_v<Result>) {
                     work();
                     promise->set_value();
                   } else {
                     promise->set_value(work());
                   }
                 } catch (...) {
                   promise->set_exception(std::current_exception());
                 }
               },
               [promise](std::exception_ptr error) { promise->set_exception(std::move(error)); }});
    return answer;
  }

  // Jobs started and not yet finished: running, and waiting for their turn.
  [[nodiscard]] int running() const;
  [[nodiscard]] int waiting() const;

 private:
  struct Queued {
    RenditionJobNeeds needs;
    std::shared_ptr<const CancellationSignal> cancellation;
    std::function<void()> run;
    std::function<void(std::exception_ptr)> refuse;
  };

  void enqueue(Queued job);
  // Hands every job whose turn has come to the pool; mutex_ held. Answers the refused ones,
  // to be told outside the lock.
  std::vector<Queued> admit();
  void finished(const RenditionJobNeeds& needs);
  [[nodiscard]] std::int64_t held(const RenditionJobNeeds& needs) const;

  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Queued> queue_;
  int running_ = 0;
  std::int64_t memoryInUse_ = 0;
  bool engineInUse_ = false;
  QThreadPool pool_;
};

// The jobs one step started, in the order it started them. The step takes each answer where it
// needs it; leaving the step (by an exception, too) waits for those still running, since they use
// what the step holds. Without a pool each job runs at once on the step's own thread.
template <typename Result>
class RenditionJobBatch {
 public:
  explicit RenditionJobBatch(RenditionJobs* jobs) : jobs_(jobs) {}
  ~RenditionJobBatch() {
    for (auto& answer : answers_) {
      if (answer.valid()) answer.wait();
    }
  }
  RenditionJobBatch(const RenditionJobBatch&) = delete;
  RenditionJobBatch& operator=(const RenditionJobBatch&) = delete;

  // Answers the job's index.
  std::size_t add(RenditionJobNeeds needs, std::function<Result()> work,
                  std::shared_ptr<const CancellationSignal> cancellation = {}) {
    if (jobs_ != nullptr) {
      answers_.push_back(jobs_->start(needs, std::move(work), std::move(cancellation)));
    } else {
      std::promise<Result> promise;
      try {
        if (cancellation) cancellation->throwIfCancelled();
        promise.set_value(work());
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
      answers_.push_back(promise.get_future());
    }
    return answers_.size() - 1;
  }

  // The job's result, or its exception rethrown; once per job.
  Result take(std::size_t index) { return answers_.at(index).get(); }

 private:
  RenditionJobs* jobs_;
  std::vector<std::future<Result>> answers_;
};

}  // namespace tolvara

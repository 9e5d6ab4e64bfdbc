#include "state/renditions/rendition_jobs.h"

#include <QThread>

#include <algorithm>

namespace tolvara {

RenditionJobs::Limits RenditionJobs::defaultLimits() {
  // The video engine and the photo codecs use threads of their own: more workers than this
  // would only take cores from them.
  return Limits{std::clamp(QThread::idealThreadCount() / 2, 2, 4), 768LL * 1024 * 1024};
}

RenditionJobs::RenditionJobs(Limits limits) : limits_(limits) {
  pool_.setMaxThreadCount(std::max(1, limits_.workers));
  // Rendition work goes on for seconds; threads kept for a while are reused by the next step.
  pool_.setExpiryTimeout(60'000);
}

RenditionJobs::~RenditionJobs() {
  std::deque<Queued> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(queue_);
  }
  for (auto& job : left) {
    job.refuse(std::make_exception_ptr(OperationCancelledException::instance(false)));
  }
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }
  pool_.waitForDone();
}

std::int64_t RenditionJobs::held(const RenditionJobNeeds& needs) const {
  return std::clamp<std::int64_t>(needs.memoryBytes, 0, limits_.memoryBytes);
}

void RenditionJobs::enqueue(Queued job) {
  std::vector<Queued> refused;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    refused = admit();
  }
  for (auto& job : refused) {
    job.refuse(std::make_exception_ptr(OperationCancelledException::instance(false)));
  }
}

std::vector<RenditionJobs::Queued> RenditionJobs::admit() {
  std::vector<Queued> refused;
  const int workers = std::max(1, limits_.workers);
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (it->cancellation && it->cancellation->isCancelled()) {
      refused.push_back(std::move(*it));
      it = queue_.erase(it);
      continue;
    }
    if (running_ >= workers) break;
    if (it->needs.videoEngine && engineInUse_) {
      ++it;
      continue;
    }
    const std::int64_t memory = held(it->needs);
    // Over the budget beside the others: it waits, and so does every job behind it.
    if (running_ > 0 && memoryInUse_ + memory > limits_.memoryBytes) break;
    ++running_;
    memoryInUse_ += memory;
    if (it->needs.videoEngine) engineInUse_ = true;
    pool_.start([this, job = std::move(*it)] {
      job.run();
      finished(job.needs);
    });
    it = queue_.erase(it);
  }
  return refused;
}

void RenditionJobs::finished(const RenditionJobNeeds& needs) {
  std::vector<Queued> refused;
  {
    std::lock_guard lock(mutex_);
    --running_;
    memoryInUse_ -= held(needs);
    if (needs.videoEngine) engineInUse_ = false;
    refused = admit();
    if (running_ == 0) idle_.notify_all();
  }
  for (auto& job : refused) {
    job.refuse(std::make_exception_ptr(OperationCancelledException::instance(false)));
  }
}

int RenditionJobs::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int RenditionJobs::waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(queue_.size());
}

}  // namespace tolvara

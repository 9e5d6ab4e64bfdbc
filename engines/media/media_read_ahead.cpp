#include "media/media_read_ahead.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "media/media_pipeline.h"

namespace tolvara {

namespace {

// The cancel flag is the job's own and wakes no one: waits look at it this often.
constexpr auto kCancelPoll = std::chrono::milliseconds(50);

CompositionError cancelledError() {
  return CompositionError("The video could not be made.", true);
}

}  // namespace

MediaReadAhead::MediaReadAhead(std::size_t capacity, std::shared_ptr<const MediaCancel> cancel,
                               ReadOne readOne)
    : capacity_(std::max<std::size_t>(1, capacity)), cancel_(std::move(cancel)) {
  thread_ = std::thread([this, readOne = std::move(readOne)] { read(readOne); });
}

MediaReadAhead::~MediaReadAhead() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool MediaReadAhead::cancelled() const {
  return cancel_ && cancel_->requested();
}

void MediaReadAhead::read(const ReadOne& readOne) {
  std::optional<CompositionError> error;
  try {
    while (!cancelled()) {
      {
        std::lock_guard lock(lock_);
        if (stopping_) return;
      }
      if (!readOne(*this)) break;
    }
    if (cancelled()) error = cancelledError();
  } catch (const Stopped&) {
    return;
  } catch (const CompositionError& failure) {
    error = failure;
  } catch (const std::exception&) {
    error = CompositionError("The file could not be read.");
  }
  {
    std::lock_guard lock(lock_);
    ended_ = true;
    error_ = std::move(error);
  }
  changed_.notify_all();
}

void MediaReadAhead::put(HandedFrame frame) {
  std::unique_lock lock(lock_);
  while (!stopping_ && frames_.size() >= capacity_) {
    if (cancelled()) throw cancelledError();
    changed_.wait_for(lock, kCancelPoll);
  }
  if (stopping_) throw Stopped{};
  frames_.push_back(std::move(frame));
  mostWaiting_ = std::max(mostWaiting_, frames_.size());
  lock.unlock();
  changed_.notify_all();
}

std::optional<HandedFrame> MediaReadAhead::take() {
  std::unique_lock lock(lock_);
  for (;;) {
    // An error ends the job: frames read before it are of no use.
    if (error_) throw *error_;
    if (!frames_.empty()) break;
    if (ended_) return std::nullopt;
    if (cancelled()) throw cancelledError();
    changed_.wait_for(lock, kCancelPoll);
  }
  HandedFrame frame = std::move(frames_.front());
  frames_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return frame;
}

std::size_t MediaReadAhead::waiting() const {
  std::lock_guard lock(lock_);
  return frames_.size();
}

std::size_t MediaReadAhead::mostWaiting() const {
  std::lock_guard lock(lock_);
  return mostWaiting_;
}

}  // namespace tolvara

// The thread that reads, decodes and filters a source ahead of its encoders, and the bounded
// queue through which it hands the filtered frames over. The reading side only ever fills the
// queue; the encoding side only takes from it: neither calls into what the other owns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "media/composition_error.h"
#include "media/ffmpeg_handles.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace tolvara {

struct MediaCancel;

// A filtered frame on its way to an encoder: whose it is, and the time base of its pts.
struct HandedFrame {
  enum class Kind { picture, sound };
  Kind kind = Kind::picture;
  FfmpegFrame frame;
  AVRational timeBase{1, 1};
};

class MediaReadAhead {
 public:
  // Starts the thread: it calls `readOne` until that answers false (the source has ended) or
  // throws (the error is handed to the encoding side). `readOne` hands frames over with put() on
  // the queue it is given.
  using ReadOne = std::function<bool(MediaReadAhead&)>;
  MediaReadAhead(std::size_t capacity, std::shared_ptr<const MediaCancel> cancel, ReadOne readOne);
  // Stops the thread and waits for it, so that nothing it reads can go before it has ended.
  ~MediaReadAhead();
  MediaReadAhead(const MediaReadAhead&) = delete;
  MediaReadAhead& operator=(const MediaReadAhead&) = delete;

  // The reading side: queues `frame`, waiting while `capacity` frames wait. A cancel ends the
  // wait with a cancelled CompositionError; the destructor ends it too.
  void put(HandedFrame frame);
  // The encoding side: the next frame, or nothing once the source has ended and every frame was
  // taken. Throws the error that ended the reading, or a cancelled error when a cancel ends the
  // wait.
  [[nodiscard]] std::optional<HandedFrame> take();

  // Frames waiting now, and the most that ever waited at once.
  [[nodiscard]] std::size_t waiting() const;
  [[nodiscard]] std::size_t mostWaiting() const;

 private:
  struct Stopped {};  // unwinds the reading thread when the owner goes
  void read(const ReadOne& readOne);
  [[nodiscard]] bool cancelled() const;

  const std::size_t capacity_;
  const std::shared_ptr<const MediaCancel> cancel_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<HandedFrame> frames_;
  std::size_t mostWaiting_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
  std::optional<CompositionError> error_;
  std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace tolvara

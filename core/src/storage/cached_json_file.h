// The one cache-and-lock scheme of the JSON repositories: a decoded copy of one data file, kept
// in memory and matched against the file's stamp, so that a change written by another store is
// read in before it could be overwritten. Saves hold the file's write lock from that check to
// the atomic write (against other processes too), and a failed save is undone in memory.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "storage/json_file.h"

namespace tolvara {

template <typename State>
class CachedJsonFile {
 public:
  // When reads look at the file again: never once it is loaded (the file is only checked before
  // a save), or before every read.
  enum class Reads { fromCache, checkFile };

  using Decode = std::function<State(const std::optional<Json>&)>;
  using Encode = std::function<Json(const State&)>;
  // Puts a change back; it is handed the state as it is after the failed write.
  using Undo = std::function<void(State&)>;

  CachedJsonFile(JsonFile file, Decode decode, Encode encode, Reads reads)
      : file_(std::move(file)),
        decode_(std::move(decode)),
        encode_(std::move(encode)),
        reads_(reads) {}

  // `answer(const State&)` on the cached state, loading it first when needed. `outsideChange`,
  // when given, tells whether a change made by anything else was read in.
  template <typename Answer>
  auto read(Answer&& answer, bool* outsideChange = nullptr) {
    if (outsideChange) *outsideChange = false;
    {
      std::lock_guard lock(stateMutex_);
      // While a save of this store is on its way to disk the cache already holds it.
      if (state_ && (reads_ == Reads::fromCache || writing_)) return answer(*state_);
    }
    std::lock_guard queue(queueMutex_);
    const bool outside = refresh(false);
    if (outsideChange) *outsideChange = outside;
    std::lock_guard lock(stateMutex_);
    return answer(*state_);
  }

  // Reads the file again whatever its stamp says; true when it held an outside change.
  bool reload() {
    std::lock_guard queue(queueMutex_);
    return refresh(true);
  }

  // Brings the cache up to date, applies `apply(State&)`, which answers how to undo it, and
  // writes the result. A failed write is undone and thrown. `outsideChange`, when given, tells
  // (also when the write fails) whether an outside change was read in first.
  void change(const std::function<Undo(State&)>& apply, bool* outsideChange = nullptr) {
    if (outsideChange) *outsideChange = false;
    std::lock_guard queue(queueMutex_);
    // The file lock spans check, change and write, so another store, in this process or
    // another, cannot write in between and have its change overwritten.
    auto fileLock = file_.lock();
    const bool outside = refresh(false);
    if (outsideChange) *outsideChange = outside;
    Undo undo;
    Json snapshot;
    {
      std::lock_guard lock(stateMutex_);
      undo = apply(*state_);
      snapshot = encode_(*state_);
      writing_ = true;
    }
    std::exception_ptr failure;
    try {
      file_.write(snapshot);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(stateMutex_);
    writing_ = false;
    if (failure) {
      if (undo) undo(*state_);
      std::rethrow_exception(failure);
    }
    stamp_ = file_.stamp();
  }

 private:
  // With queueMutex_ held: loads, or reads again when the stamp moved (or always with
  // `reread`); true when a loaded cache was replaced by a different version of the file.
  bool refresh(bool reread) {
    const std::optional<FileStamp> stamp = file_.stamp();
    bool hadCache = false;
    std::optional<FileStamp> cachedStamp;
    {
      std::lock_guard lock(stateMutex_);
      hadCache = state_.has_value();
      cachedStamp = stamp_;
      // A file that has gone away keeps the cache: the next save writes it again.
      if (hadCache && (!stamp || (!reread && stamp == stamp_))) return false;
    }
    std::optional<Json> value;
    try {
      value = file_.read();
    } catch (const std::filesystem::filesystem_error&) {
      if (hadCache && stamp == cachedStamp) return false;
      throw;
    }
    State state = decode_(value);
    std::lock_guard lock(stateMutex_);
    state_ = std::move(state);
    stamp_ = stamp;
    return hadCache && stamp != cachedStamp;
  }

  JsonFile file_;
  Decode decode_;
  Encode encode_;
  Reads reads_;
  std::mutex queueMutex_;  // one load, reload or save at a time
  std::mutex stateMutex_;  // guards state_, stamp_ and writing_
  std::optional<State> state_;
  std::optional<FileStamp> stamp_;
  bool writing_ = false;
};

}  // namespace tolvara

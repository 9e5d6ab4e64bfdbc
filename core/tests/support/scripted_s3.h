// A bucket on 127.0.0.1 holding one object, whose answers to conditional writes a test chooses:
// honoured (412 for a stale tag, 409 for a race inside the store), refused as not implemented
// (501), or another error body for every PUT.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "support/local_server.h"

namespace tolvara::testing {

class ScriptedS3 {
 public:
  enum class Conditions { honoured, notImplemented };
  static constexpr const char* kBucket = "bucket";

  ScriptedS3();

  // The endpoint for path-style addressing; the bucket is kBucket.
  std::string endpoint() const { return server_.url("/"); }
  void setConditions(Conditions conditions);
  void failPutsWith(int status, std::string body);
  // Another device's write, landing right after the next write (inside the store's lock).
  void overtakeNextWrite();
  void replace(const std::string& content);
  int conditionalPuts() const;
  // GET requests of the object so far (a HEAD is no download).
  int downloads() const;
  std::string object() const;

 private:
  std::string tag() const { return "\"t" + std::to_string(generation_) + "\""; }
  bool matches(const httplib::Request& request) const;

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::optional<std::string> object_;
  int generation_ = 0;
  Conditions conditions_ = Conditions::honoured;
  int failureStatus_ = 0;
  std::string failure_;
  int conditionalPuts_ = 0;
  int downloads_ = 0;
  std::function<void()> afterWrite_;
};

}  // namespace tolvara::testing

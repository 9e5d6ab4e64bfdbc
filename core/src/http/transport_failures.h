// The HTTP client's own failures after it gave up on a transport error. Their messages name the
// server by host only and can be shown as they are; `details` hold the cleaned system text.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "http/transport_error.h"
#include "http/upload_trace.h"

namespace tolvara {

class ConnectionFailed : public HttpClientError {
 public:
  // Without a message: "The connection to <host> failed."
  ConnectionFailed(std::string url, std::string details, bool connectFailure,
                   std::optional<std::string> message = std::nullopt);

  const std::string& message() const { return message_; }
  const std::string& url() const { return url_; }
  const std::string& details() const { return details_; }
  bool connectFailure() const { return connectFailure_; }

 private:
  std::string message_;
  std::string url_;
  std::string details_;
  bool connectFailure_;
};

class UploadInterrupted : public HttpClientError {
 public:
  // Message "The upload to <host> was cut off[ (tried N times)]."; details are the given
  // details, a line break and the trace summary.
  UploadInterrupted(std::string url, const std::string& details, UploadTrace trace,
                    bool connectFailure);

  const std::string& message() const { return message_; }
  const std::string& url() const { return url_; }
  const std::string& details() const { return details_; }
  bool connectFailure() const { return connectFailure_; }
  const UploadTrace& trace() const { return trace_; }

 private:
  std::string message_;
  std::string url_;
  std::string details_;
  bool connectFailure_;
  UploadTrace trace_;
};

class RequestTimedOut : public TimeoutFailure {
 public:
  RequestTimedOut(const std::string& message, std::chrono::milliseconds duration,
                  std::string details, std::optional<UploadTrace> trace);

  std::string message() const { return what(); }
  const std::string& details() const { return details_; }
  const std::optional<UploadTrace>& trace() const { return trace_; }

 private:
  std::string details_;
  std::optional<UploadTrace> trace_;
};

}  // namespace tolvara

#include "http/transport_failures.h"

#include "util/url.h"

namespace tolvara {
namespace {

std::string triedSuffix(int attempt) {
  return attempt > 1 ? " (tried " + std::to_string(attempt) + " times)" : std::string();
}

std::string uploadMessage(const std::string& url, const UploadTrace& trace) {
  return "The upload to " + urlHost(url) + " was cut off" + triedSuffix(trace.attempt) + ".";
}

}  // namespace

ConnectionFailed::ConnectionFailed(std::string url, std::string details, bool connectFailure,
                                   std::optional<std::string> message)
    : HttpClientError(message.value_or("The connection to " + urlHost(url) + " failed.")),
      message_(what()),
      url_(std::move(url)),
      details_(std::move(details)),
      connectFailure_(connectFailure) {}

UploadInterrupted::UploadInterrupted(std::string url, const std::string& details, UploadTrace trace,
                                     bool connectFailure)
    : HttpClientError(uploadMessage(url, trace)),
      message_(what()),
      url_(std::move(url)),
      details_(details + "\n" + trace.summary()),
      connectFailure_(connectFailure),
      trace_(trace) {}

RequestTimedOut::RequestTimedOut(const std::string& message, std::chrono::milliseconds duration,
                                 std::string details, std::optional<UploadTrace> trace)
    : TimeoutFailure(message, duration), details_(std::move(details)), trace_(trace) {}

}  // namespace tolvara

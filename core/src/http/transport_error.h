// The kinds of failure the transport underneath the HTTP client raises: time-outs, failures of
// the client itself, socket, TLS handshake and HTTP protocol failures. Everything derived from
// TransportError counts as a transport error; an HttpFailure (an answer) does not.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>

namespace tolvara {

class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A limit ran out while waiting for the server.
class TimeoutFailure : public TransportError {
 public:
  TimeoutFailure(const std::string& message, std::chrono::milliseconds duration)
      : TransportError(message), duration_(duration) {}
  std::chrono::milliseconds duration() const { return duration_; }

 private:
  std::chrono::milliseconds duration_;
};

// A limit in whole seconds, as the time-out messages name it ("within 30 s").
std::string wholeSeconds(std::chrono::milliseconds duration);

// A failure of the HTTP client itself (including a request it aborted).
class HttpClientError : public TransportError {
 public:
  using TransportError::TransportError;
};

// A failure of the connection's socket. A failed host-name look-up says "Failed host lookup" in
// its text; `osError` is the operating system's error code (0 when unknown).
class SocketFailure : public TransportError {
 public:
  SocketFailure(const std::string& message, int osError)
      : TransportError(message), osError_(osError) {}
  int osError() const { return osError_; }

 private:
  int osError_;
};

class TlsHandshakeFailure : public TransportError {
 public:
  using TransportError::TransportError;
};

// The server spoke something that is not valid HTTP, or a redirect could not be followed.
class HttpProtocolFailure : public TransportError {
 public:
  using TransportError::TransportError;
};

// The answer (its decoded body and headers) grew beyond the request's bound and was dropped
// unread. Never retried: the same server would send the same answer again.
class AnswerTooLarge : public TransportError {
 public:
  AnswerTooLarge(const std::string& host, std::size_t limit);
  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
};

// True when the request certainly never reached the server (TLS handshake, DNS, refused or
// unreachable), which makes even a non-idempotent create safe to retry. Knows the errno
// values of Linux, macOS/BSD and Windows sockets.
bool isConnectFailure(const std::exception& failure);

}  // namespace tolvara

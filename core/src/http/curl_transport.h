// One attempt of an HTTP request on libcurl: blocks its thread, streams the body in chunks of at
// most 16 KiB as the connection takes them, keeps the attempt's time limits and stops at once
// when the cancellation signal fires. Connections, DNS answers and TLS sessions are kept for
// the whole process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/request_body.h"
#include "util/cancellation_signal.h"

namespace tolvara {

struct TransportRequest {
  std::string method;  // upper case
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  RequestBody body;
  bool sendsBody = false;  // false only for GET and HEAD without a body
  // A request that must reach the server at most once (one that may make something): libcurl may
  // not rewind its body to send it again, and a redirect that would send it again is its answer.
  bool unrepeatable = false;
  // It opens a connection of its own, so that a kept-alive one that dies cannot make libcurl send
  // it again (see configure in the source). The client sets it for every unrepeatable request.
  bool freshConnection = false;
};

struct TransportResponse {
  int statusCode = 0;
  std::map<std::string, std::string> headers;  // names lower case, repeated values joined
  std::string body;
  std::string url{};  // the address that answered, after any redirects
};

struct TransportLimits {
  // Unwatched: the answer's head within `timeout` of the start, then the body within `timeout`
  // of the head. Watched: no chunk taken for `stallLimit`, the head within 2 × `timeout` of the
  // last byte, the body within 2 × `timeout` of the head.
  bool watched = false;
  std::chrono::milliseconds timeout{60000};
  std::chrono::milliseconds stallLimit{60000};
  std::string host;  // named in the time-out texts
  const CancellationSignal* cancellation = nullptr;
  // Called for each chunk of the body just before it is handed to the connection.
  std::function<void(std::size_t chunkLength)> onChunk;
  // Called when the connection starts the body again from its first byte.
  std::function<void()> onRewind;
  // The most an answer may hold: its decoded body (after any decompression) and its headers.
  // Beyond it the transfer stops with AnswerTooLarge.
  std::size_t maxAnswerBytes = 16 * 1024 * 1024;
};

// The protocols a request to `url` may be redirected to: "https" unless `url` is plain http,
// so a secure request never travels on unencrypted.
const char* redirectProtocols(std::string_view url);

// True when both addresses have the same scheme, host and port (the default port counted).
bool sameOrigin(std::string_view first, std::string_view second);

// Throws TimeoutFailure or another TransportError, or OperationCancelledException (between
// attempts false) when the signal fires during the attempt. Redirects are followed here, at
// most ten: within the origin as they came (303, and 301/302 after a POST, turn into a GET
// without a body); to another origin only for GET and HEAD, and then without the body and
// without the caller's headers, which belong to the first server. An unrepeatable request
// follows only a redirect that turns it into a GET: one that would send it again (307, 308, or
// 301/302 after another method than POST) may come after the server made something, and fails
// with HttpProtocolFailure, as an answer lost after the request arrived. A redirect to another
// origin that a request may not follow is the answer.
TransportResponse performAttempt(const TransportRequest& request, const TransportLimits& limits);

}  // namespace tolvara

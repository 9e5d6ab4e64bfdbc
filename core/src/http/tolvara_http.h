// The one HTTP client of the publishing core: user agent, request bodies, retries with
// back-off and Retry-After, the upload watchdog, body progress, cancellation, and failures in
// the vocabulary of transport_failures.h and http_failure.h. Blocking: `send` returns when the
// answer is complete or the request has failed. Within a CreateScope a request is not sent again
// once it may have reached the server, unless it is idempotent by its method or its key.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/body_progress.h"
#include "http/http_failure.h"
#include "http/multipart_body.h"
#include "http/request_body.h"
#include "http/tolvara_response.h"
#include "http/transport_failures.h"
#include "http/upload_trace.h"
#include "util/cancellation_signal.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/logger.h"
#include "util/url.h"

namespace tolvara {

using HttpHeaders = std::map<std::string, std::string>;
using FormFields = QueryParameters;  // kept in the caller's order
// Called before every attempt; its headers go on top of the request's own (fresh signatures).
using SignHeaders = std::function<HttpHeaders()>;
// Waits between two attempts; ends early when the signal (when given) fires.
using PauseFunction =
    std::function<void(std::chrono::microseconds wait, const CancellationSignal* cancellation)>;

// What the client runs with. The production values are fixed; tests shorten the limits, read
// the log and replace the pause so that back-off waits are observed rather than slept.
struct HttpSettings {
  // The most an answer may hold (decoded body and headers) unless the request names its own
  // bound; far above any API answer, far below what would strain memory.
  static constexpr std::size_t kApiAnswerBytes = 16 * 1024 * 1024;
  // The bound `download` uses: files fetched whole into memory.
  static constexpr std::size_t kDownloadBytes = 512 * 1024 * 1024;

  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  std::size_t maxAnswerBytes = kApiAnswerBytes;
  std::chrono::milliseconds stallLimit{std::chrono::seconds(60)};
  Clock clock = systemClock;  // for Retry-After dates
  Logger logger;              // required: whoever builds the client chooses where its entries go
  PauseFunction pause{};      // empty: a timed wait that a cancel ends
};

// Named arguments of `send`. Give one body kind; if several are set anyway, multipart wins over
// JSON, JSON over form, form over raw bytes, raw bytes over a built body, a built body over a file.
struct SendOptions {
  std::optional<Json> jsonBody{};
  std::optional<FormFields> form{};
  std::optional<std::string> bytes{};
  std::optional<FormFields> fields{};
  std::optional<std::vector<HttpFilePart>> files{};
  HttpHeaders headers{};
  SignHeaders signHeaders{};
  bool retrySafe = false;  // repeating cannot harm even though the method is not idempotent
  bool throwOnError = true;
  std::optional<std::chrono::milliseconds> timeout{};
  std::optional<std::int64_t> bodyOffset{};
  std::optional<std::int64_t> bodyWhole{};
  // A raw body read from disk as it is sent (a large file, or one chunk of it).
  std::optional<FileRange> file{};
  // A body the caller built itself (its own multipart layout), sent as it stands; its files
  // are read from disk as it goes out. Give its Content-Type in `headers`.
  std::optional<RequestBody> body{};
  // This request's bound on its answer, in place of HttpSettings::maxAnswerBytes.
  std::optional<std::size_t> maxAnswerBytes{};
  // Sent once whatever happens: the caller resumes it itself (a resumable upload session asks
  // the server how far it got, where a blind resend would start over from the first byte).
  bool once = false;
  // The server keys the request's effect by a transaction id in its address, as an
  // Idempotency-Key header would: repeated, also inside a create, it still makes one post.
  bool keyedByAddress = false;
};

struct RequestOptions {
  HttpHeaders headers{};
  SignHeaders signHeaders{};
  bool throwOnError = true;
};

struct PostJsonOptions {
  std::string method = "POST";
  HttpHeaders headers{};
  SignHeaders signHeaders{};
  bool throwOnError = true;
  bool keyedByAddress = false;  // as in SendOptions
};

struct MultipartOptions {
  FormFields fields{};
  std::vector<HttpFilePart> files{};
  HttpHeaders headers{};
  bool retrySafe = false;
  SignHeaders signHeaders{};
  bool throwOnError = true;
};

struct PutBytesOptions {
  std::string method = "PUT";
  std::optional<std::int64_t> bodyOffset{};
  std::optional<std::int64_t> bodyWhole{};
  bool retrySafe = false;
  SignHeaders signHeaders{};
  bool throwOnError = true;
};

class TolvaraHttp {
 public:
  // The root client of the process.
  explicit TolvaraHttp(HttpSettings settings);

  // The client of one publish run: the signal (this client's own when not given) and the body
  // hook (an absent hook removes it).
  [[nodiscard]] TolvaraHttp bound(std::shared_ptr<const CancellationSignal> cancellation,
                                  BodyHook onBody) const;
  // This client with the signal; unchanged when the signal is absent.
  [[nodiscard]] TolvaraHttp withCancellation(
      std::shared_ptr<const CancellationSignal> cancellation) const;
  // Closes the underlying client (root only; copies do nothing). Later requests fail.
  void close();

  const std::string& userAgent() const;
  const std::shared_ptr<const CancellationSignal>& cancellation() const { return cancellation_; }
  bool hasBodyHook() const { return static_cast<bool>(onBody_); }
  static constexpr int kMaxRetries = 2;

  TolvaraResponse send(std::string_view method, std::string_view url,
                       const SendOptions& options = {}) const;

  TolvaraResponse get(std::string_view url, const RequestOptions& options = {}) const;
  TolvaraResponse delete_(std::string_view url, const RequestOptions& options = {}) const;
  TolvaraResponse postJson(std::string_view url, const Json& body,
                           const PostJsonOptions& options = {}) const;
  TolvaraResponse postForm(std::string_view url, const FormFields& form,
                           const RequestOptions& options = {}) const;
  TolvaraResponse multipart(std::string_view url, const MultipartOptions& options = {}) const;
  TolvaraResponse putBytes(std::string_view url, const std::string& bytes,
                           const HttpHeaders& headers, const PutBytesOptions& options = {}) const;
  // As putBytes, with the body read from disk as it is sent; every attempt reads it afresh.
  TolvaraResponse putFile(std::string_view url, const FileRange& range, const HttpHeaders& headers,
                          const PutBytesOptions& options = {}) const;
  // The body of a GET; a non-2xx answer fails with HttpFailure, one beyond `maxBytes` with
  // AnswerTooLarge.
  std::string download(std::string_view url, const HttpHeaders& headers = {},
                       std::size_t maxBytes = HttpSettings::kDownloadBytes) const;

  // Keys and values as application/x-www-form-urlencoded, in the given order.
  static std::string encodeForm(const FormFields& form);

  // Failure helpers; each takes any failure.
  static bool isTransportError(const std::exception& failure);
  static bool neverReachedServer(const std::exception& failure);
  static std::string transportMessage(const std::exception& failure);
  static std::string transportDetails(const std::exception& failure);
  // What `send` throws once it gives up on a transport error: RequestTimedOut for a time-out,
  // UploadInterrupted when a trace shows how far the upload got, else ConnectionFailed.
  static std::exception_ptr plainFailure(const std::exception& failure, const std::string& details,
                                         const std::string& url,
                                         std::chrono::milliseconds requestTimeout,
                                         const std::optional<UploadTrace>& trace);

 private:
  struct Shared;
  TolvaraHttp(std::shared_ptr<Shared> shared,
              std::shared_ptr<const CancellationSignal> cancellation, BodyHook onBody);
  void pause(std::chrono::microseconds wait) const;

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<const CancellationSignal> cancellation_;
  BodyHook onBody_;
  bool ownsClient_ = false;
};

}  // namespace tolvara

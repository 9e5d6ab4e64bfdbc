#include "http/tolvara_http.h"

#include <atomic>

#include "http/create_scope.h"
#include "http/curl_transport.h"
#include "http/media_type.h"
#include "http/request_secrets.h"
#include "http/safe_details.h"
#include "http/transport_error.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

using namespace std::chrono;

constexpr std::string_view kUserAgent = "TOLVARA/0.1.0 (+https://tolvara.app)";
constexpr std::int64_t kWatchedAbove = 65536;
constexpr std::int64_t kRetryBudgetUpTo = 8388608;
constexpr auto kLongestRetryWait = seconds(30);

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// Sets a header, replacing one of the same name in any case.
void setHeader(HeaderLines& lines, const std::string& name, const std::string& value) {
  for (auto& line : lines) {
    if (equalsIgnoreAsciiCase(line.first, name)) {
      line = {name, value};
      return;
    }
  }
  lines.emplace_back(name, value);
}

const std::string* findHeader(HeaderLines& lines, std::string_view name) {
  for (auto& line : lines) {
    if (equalsIgnoreAsciiCase(line.first, name)) return &line.second;
  }
  return nullptr;
}

struct Meter {
  std::int64_t sent = 0;
  std::int64_t total = 0;
};

}  // namespace

struct TolvaraHttp::Shared {
  explicit Shared(HttpSettings s) : settings(std::move(s)) {}
  HttpSettings settings;
  std::atomic<bool> closed{false};
};

TolvaraHttp::TolvaraHttp(HttpSettings settings)
    : shared_(std::make_shared<Shared>(std::move(settings))), ownsClient_(true) {}

TolvaraHttp::TolvaraHttp(std::shared_ptr<Shared> shared,
                         std::shared_ptr<const CancellationSignal> cancellation, BodyHook onBody)
    : shared_(std::move(shared)),
      cancellation_(std::move(cancellation)),
      onBody_(std::move(onBody)),
      ownsClient_(false) {}

TolvaraHttp TolvaraHttp::bound(std::shared_ptr<const CancellationSignal> cancellation,
                               BodyHook onBody) const {
  return TolvaraHttp(shared_, cancellation ? std::move(cancellation) : cancellation_,
                     std::move(onBody));
}

TolvaraHttp TolvaraHttp::withCancellation(
    std::shared_ptr<const CancellationSignal> cancellation) const {
  if (!cancellation || cancellation == cancellation_) return *this;
  return TolvaraHttp(shared_, std::move(cancellation), onBody_);
}

void TolvaraHttp::close() {
  if (ownsClient_) shared_->closed = true;
}

const std::string& TolvaraHttp::userAgent() const {
  static const std::string agent(kUserAgent);
  return agent;
}

std::string TolvaraHttp::encodeForm(const FormFields& form) {
  return encodeQuery(form);
}

void TolvaraHttp::pause(microseconds wait) const {
  const CancellationSignal* signal = cancellation_.get();
  if (shared_->settings.pause) {
    shared_->settings.pause(wait, signal);
  } else if (wait > microseconds::zero()) {
    if (signal) {
      signal->waitFor(wait);
    } else {
      // Nothing can end this wait early: the request has no cancellation signal.
      CancellationSignal never;
      never.waitFor(wait);
    }
  }
  if (signal && signal->isCancelled()) OperationCancelledException::raise(false);
}

TolvaraResponse TolvaraHttp::send(std::string_view method, std::string_view url,
                                  const SendOptions& options) const {
  const HttpSettings& settings = shared_->settings;
  const Logger& logger = settings.logger;
  const std::string address(url);
  const std::string verb = asciiUpper(method);
  const std::string host = urlHost(address);
  const milliseconds timeout = options.timeout.value_or(settings.timeout);
  if (shared_->closed) throw HttpClientError("The HTTP client was closed.");
  if (const auto parsed = Url::parse(address);
      !parsed || (parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty()) {
    throw std::invalid_argument("Not a web address.");
  }

  // Body size and request classes, once per send.
  const std::string jsonText = options.jsonBody ? options.jsonBody->dump() : std::string();
  const std::string formText = options.form ? encodeForm(*options.form) : std::string();
  std::int64_t size = static_cast<std::int64_t>(jsonText.size() + formText.size());
  if (options.bytes) size += static_cast<std::int64_t>(options.bytes->size());
  std::optional<RequestBody> fileBody;
  if (options.body && !options.bytes) {
    fileBody = *options.body;
    size += fileBody->size();
  } else if (options.file && !options.bytes) {
    fileBody.emplace();
    fileBody->appendFile(*options.file);
    size += fileBody->size();
  }
  if (options.fields) {
    for (const auto& field : *options.fields) {
      size += static_cast<std::int64_t>(utf16Length(field.second));
    }
  }
  if (options.files) {
    for (const auto& file : *options.files) size += file.contentSize();
  }
  const bool watched = size > kWatchedAbove;
  const int budget =
      !options.once && (size <= kRetryBudgetUpTo || options.retrySafe) ? kMaxRetries : 0;
  const bool reads = verb == "GET" || verb == "HEAD" || verb == "OPTIONS";
  bool keyed = options.keyedByAddress;
  for (const auto& header : options.headers) {
    keyed = keyed || equalsIgnoreAsciiCase(header.first, "idempotency-key");
  }
  const bool idempotent = reads || keyed || verb == "PUT" || verb == "DELETE";
  // Inside a create that must not happen twice, a request without its own guarantee is sent
  // again only when it certainly never reached the server. A PUT is no such guarantee there: a
  // chunk upload's last PUT makes the post, and the server answers a second one with a refusal
  // (its bytes are all in) that would hide the live post.
  const bool inCreate = CreateScope::active();
  const bool sentOnce = inCreate && !reads && !keyed;
  // Below this client, libcurl sends a request again by itself when a kept-alive connection dies
  // before the answer, even after the server read it. A request that may make something (a POST
  // or PATCH the server does not key, any write inside a create) never goes out that way, inside
  // a create or not: a first comment or a message's follow-up would appear twice.
  const bool unrepeatable = sentOnce || (!idempotent && !options.retrySafe);
  const bool hasFiles = options.files && !options.files->empty();
  const bool reporting = onBody_ && size > 0 && (watched || options.bytes || fileBody || hasFiles);
  const bool isMultipart = options.files || options.fields;

  auto report = [&](const Meter& meter, int attempt, std::optional<int> status) {
    onBody_(BodyProgress{.sent = meter.sent,
                         .total = meter.total,
                         .offset = options.bodyOffset.value_or(0),
                         .whole = options.bodyWhole,
                         .attempt = attempt,
                         .answered = status.has_value(),
                         .status = status});
  };

  // The body once per send; each attempt reads it again from its first byte (files from disk).
  std::optional<MultipartBody> multipartBody;
  if (isMultipart) {
    multipartBody = MultipartBody::build(options.fields.value_or(FormFields{}),
                                         options.files.value_or(std::vector<HttpFilePart>{}));
  }

  const auto started = steady_clock::now();
  Meter meter;
  int attempt = 0;
  for (;;) {
    ++attempt;
    meter.sent = 0;
    if (cancellation_ && cancellation_->isCancelled()) OperationCancelledException::raise(true);

    // Build the request afresh, so that a signing callback signs every attempt.
    HeaderLines headers = {{"User-Agent", std::string(kUserAgent)}};
    for (const auto& [name, value] : options.headers) setHeader(headers, name, value);
    if (options.signHeaders) {
      for (const auto& [name, value] : options.signHeaders()) setHeader(headers, name, value);
    }
    TransportRequest request{.method = verb,
                             .url = address,
                             .headers = {},
                             .body = {},
                             .sendsBody = true,
                             .unrepeatable = unrepeatable,
                             .freshConnection = unrepeatable};
    if (multipartBody) {
      setHeader(headers, "Content-Type", multipartBody->contentType);
      request.body = multipartBody->body;
    } else if (options.jsonBody) {
      const std::string* given = findHeader(headers, "Content-Type");
      if (!given) {
        setHeader(headers, "Content-Type", "application/json; charset=utf-8");
      } else if (auto type = MediaType::parse(*given); type && !type->hasParameter("charset")) {
        type->parameters.emplace_back("charset", "utf-8");
        setHeader(headers, "Content-Type", type->toString());
      }
      request.body = RequestBody(jsonText);
    } else if (options.form) {
      if (!findHeader(headers, "Content-Type")) {
        setHeader(headers, "Content-Type", "application/x-www-form-urlencoded");
      }
      request.body = RequestBody(formText);
    } else if (options.bytes || fileBody) {
      if (!findHeader(headers, "Content-Type")) {
        setHeader(headers, "Content-Type", "application/octet-stream");
      }
      request.body = fileBody ? *fileBody : RequestBody(*options.bytes);
    } else {
      request.sendsBody = verb != "GET" && verb != "HEAD";
    }
    request.headers = std::move(headers);
    if (watched) meter.total = request.body.size();

    logger.debug(verb + " " + host + " (attempt " + std::to_string(attempt) + ")");

    TransportLimits limits{
        .watched = watched,
        .timeout = timeout,
        .stallLimit = settings.stallLimit,
        .host = host,
        .cancellation = cancellation_.get(),
        .onChunk = {},
        .onRewind = {},
        .maxAnswerBytes = options.maxAnswerBytes.value_or(settings.maxAnswerBytes)};
    if (watched) {
      limits.onChunk = [&](std::size_t chunk) {
        meter.sent += static_cast<std::int64_t>(chunk);
        if (reporting) report(meter, attempt, std::nullopt);
      };
      limits.onRewind = [&] { meter.sent = 0; };
    }

    // Servers echo requests in their error answers; what this one carried is masked in any
    // failure made from it, so no stored error or copied detail can hold a credential.
    auto secrets = [&] {
      return RequestSecrets::of(address, request.headers,
                                options.jsonBody ? &*options.jsonBody : nullptr,
                                options.form     ? &*options.form
                                : options.fields ? &*options.fields
                                                 : nullptr);
    };

    TransportResponse answer;
    try {
      answer = performAttempt(request, limits);
    } catch (const OperationCancelledException&) {
      OperationCancelledException::raise(watched && meter.sent < meter.total);
    } catch (const AnswerTooLarge& failure) {
      // The server answered, so a create may have been made. Asking again would bring the same
      // answer: never retried.
      if (inCreate) CreateScope::noteLost(verb, true);
      logger.warn(std::string(failure.what()) + " (" + verb + ", attempt " +
                  std::to_string(attempt) + "); giving up");
      throw;
    } catch (const std::exception& failure) {
      if (cancellation_ && cancellation_->isCancelled()) {
        OperationCancelledException::raise(watched && meter.sent < meter.total);
      }
      if (!isTransportError(failure)) throw;
      const std::string details = secrets().masked(safeDetails(failure.what()));
      std::optional<UploadTrace> trace;
      if (watched) {
        trace = UploadTrace{meter.sent, meter.total, attempt,
                            duration_cast<milliseconds>(steady_clock::now() - started)};
      }
      const std::string progress = trace ? trace->summary() : "attempt " + std::to_string(attempt);
      const bool reachedServer =
          !isConnectFailure(failure) && !(trace && trace->sent < trace->total);
      if (inCreate) CreateScope::noteLost(verb, reachedServer);
      if ((idempotent || options.retrySafe) && attempt <= budget && !(sentOnce && reachedServer)) {
        const auto wait = milliseconds(500) * (1 << (attempt - 1));
        logger.warn("Network error calling " + host + " (" + details + "; " + progress +
                    "); retrying in " + std::to_string(wait.count()) + " ms");
        pause(wait);
        continue;
      }
      logger.warn("Network error calling " + host + " (" + details + "; " + progress +
                  "); giving up");
      std::rethrow_exception(plainFailure(failure, details, address, timeout, trace));
    }

    if (reporting) {
      if (!watched) meter.total = request.body.size();
      meter.sent = meter.total;
      report(meter, attempt, answer.statusCode);
    }
    TolvaraResponse response{answer.statusCode, std::move(answer.headers), std::move(answer.body),
                             answer.url.empty() ? address : answer.url};
    const int status = response.statusCode;
    if (inCreate) CreateScope::noteAnswer(verb, status);
    if (status >= 200 && status <= 299) return response;

    bool retry = false;
    microseconds wait{0};
    if (attempt <= budget && !sentOnce) {
      const auto retryAfter = response.retryAfter(settings.clock);
      if (idempotent) {
        retry = status == 429 || status == 502 || status == 503 || status == 504;
      } else {
        retry = status == 503 || (status == 429 && retryAfter) ||
                ((status == 502 || status == 504) && options.retrySafe);
      }
      wait = retryAfter.value_or(
          duration_cast<microseconds>(milliseconds(500) * (1 << (attempt - 1))));
      if (wait > kLongestRetryWait) retry = false;
    }
    if (retry) {
      logger.warn("HTTP " + std::to_string(status) + " from " + host + "; retrying in " +
                  std::to_string(duration_cast<seconds>(wait).count()) + "s");
      pause(wait);
      continue;
    }
    const RequestSecrets carried = secrets();
    response.bodyBytes = carried.masked(std::move(response.bodyBytes));
    for (auto& header : response.headers) header.second = carried.masked(std::move(header.second));
    if (options.throwOnError) throw HttpFailure(std::move(response));
    return response;
  }
}

TolvaraResponse TolvaraHttp::get(std::string_view url, const RequestOptions& options) const {
  return send("GET", url,
              {.headers = options.headers,
               .signHeaders = options.signHeaders,
               .throwOnError = options.throwOnError});
}

TolvaraResponse TolvaraHttp::delete_(std::string_view url, const RequestOptions& options) const {
  return send("DELETE", url,
              {.headers = options.headers,
               .signHeaders = options.signHeaders,
               .throwOnError = options.throwOnError});
}

TolvaraResponse TolvaraHttp::postJson(std::string_view url, const Json& body,
                                      const PostJsonOptions& options) const {
  return send(options.method, url,
              {.jsonBody = body,
               .headers = options.headers,
               .signHeaders = options.signHeaders,
               .throwOnError = options.throwOnError,
               .keyedByAddress = options.keyedByAddress});
}

TolvaraResponse TolvaraHttp::postForm(std::string_view url, const FormFields& form,
                                      const RequestOptions& options) const {
  return send("POST", url,
              {.form = form,
               .headers = options.headers,
               .signHeaders = options.signHeaders,
               .throwOnError = options.throwOnError});
}

TolvaraResponse TolvaraHttp::multipart(std::string_view url,
                                       const MultipartOptions& options) const {
  return send("POST", url,
              {.fields = options.fields,
               .files = options.files,
               .headers = options.headers,
               .signHeaders = options.signHeaders,
               .retrySafe = options.retrySafe,
               .throwOnError = options.throwOnError});
}

TolvaraResponse TolvaraHttp::putBytes(std::string_view url, const std::string& bytes,
                                      const HttpHeaders& headers,
                                      const PutBytesOptions& options) const {
  return send(options.method, url,
              {.bytes = bytes,
               .headers = headers,
               .signHeaders = options.signHeaders,
               .retrySafe = options.retrySafe,
               .throwOnError = options.throwOnError,
               .bodyOffset = options.bodyOffset,
               .bodyWhole = options.bodyWhole});
}

TolvaraResponse TolvaraHttp::putFile(std::string_view url, const FileRange& range,
                                     const HttpHeaders& headers,
                                     const PutBytesOptions& options) const {
  return send(options.method, url,
              {.headers = headers,
               .signHeaders = options.signHeaders,
               .retrySafe = options.retrySafe,
               .throwOnError = options.throwOnError,
               .bodyOffset = options.bodyOffset,
               .bodyWhole = options.bodyWhole,
               .file = range});
}

std::string TolvaraHttp::download(std::string_view url, const HttpHeaders& headers,
                                  std::size_t maxBytes) const {
  return send("GET", url, {.headers = headers, .maxAnswerBytes = maxBytes}).bodyBytes;
}

bool TolvaraHttp::isTransportError(const std::exception& failure) {
  return dynamic_cast<const TransportError*>(&failure) != nullptr;
}

bool TolvaraHttp::neverReachedServer(const std::exception& failure) {
  if (const auto* connection = dynamic_cast<const ConnectionFailed*>(&failure)) {
    if (connection->connectFailure()) return true;
  }
  if (const auto* upload = dynamic_cast<const UploadInterrupted*>(&failure)) {
    if (upload->connectFailure() || upload->trace().sent < upload->trace().total) return true;
  }
  if (isConnectFailure(failure)) return true;
  if (const auto* timedOut = dynamic_cast<const RequestTimedOut*>(&failure)) {
    return timedOut->trace() && timedOut->trace()->sent < timedOut->trace()->total;
  }
  return false;
}

std::string TolvaraHttp::transportMessage(const std::exception& failure) {
  if (const auto* f = dynamic_cast<const ConnectionFailed*>(&failure)) return f->message();
  if (const auto* f = dynamic_cast<const UploadInterrupted*>(&failure)) return f->message();
  if (const auto* f = dynamic_cast<const RequestTimedOut*>(&failure)) return f->message();
  if (dynamic_cast<const TimeoutFailure*>(&failure)) return "The server did not answer in time.";
  if (dynamic_cast<const AnswerTooLarge*>(&failure)) return failure.what();
  if (isTransportError(failure)) return "The connection failed.";
  return failure.what();
}

std::string TolvaraHttp::transportDetails(const std::exception& failure) {
  if (const auto* f = dynamic_cast<const ConnectionFailed*>(&failure)) return f->details();
  if (const auto* f = dynamic_cast<const UploadInterrupted*>(&failure)) return f->details();
  if (const auto* f = dynamic_cast<const RequestTimedOut*>(&failure)) return f->details();
  return safeDetails(failure.what());
}

std::exception_ptr TolvaraHttp::plainFailure(const std::exception& failure,
                                             const std::string& details, const std::string& url,
                                             milliseconds requestTimeout,
                                             const std::optional<UploadTrace>& trace) {
  if (const auto* timeout = dynamic_cast<const TimeoutFailure*>(&failure)) {
    const std::string base = trace && *timeout->what() ? std::string(timeout->what())
                                                       : urlHost(url) + " did not answer within " +
                                                             wholeSeconds(requestTimeout) + " s";
    const std::string suffix =
        trace && trace->attempt > 1 ? " (tried " + std::to_string(trace->attempt) + " times)" : "";
    return std::make_exception_ptr(
        RequestTimedOut(base + suffix + ".", timeout->duration(),
                        trace ? details + "\n" + trace->summary() : details, trace));
  }
  const bool connectFailure = isConnectFailure(failure);
  if (!trace) return std::make_exception_ptr(ConnectionFailed(url, details, connectFailure));
  return std::make_exception_ptr(UploadInterrupted(url, details, *trace, connectFailure));
}

}  // namespace tolvara

// The client of one Misskey-family server (Misskey, Sharkey, CherryPick, Firefish): every call
// is a JSON POST under "/api/" with the access token inside the body as "i", plus the Drive
// upload, the MiAuth check and the wording of the server's failures.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "http/http_failure.h"
#include "model/publish_result.h"
#include "util/json.h"

namespace tolvara {

// The "error" object of a Misskey answer.
struct MisskeyApiError {
  std::optional<std::string> code{};
  std::optional<std::string> message{};
  std::optional<std::string> kind{};
  Json info = Json::object();

  // Nothing when the answer carries no "error" object.
  [[nodiscard]] static std::optional<MisskeyApiError> fromResponse(const TolvaraResponse& response);
};

// The instance address of what the user typed: a handle, a host or an address. Throws
// ConnectException on the field "instance".
[[nodiscard]] std::string parseMisskeyInstance(const std::string& input);

// The error the user reads for a failed answer; `label` names the step.
[[nodiscard]] PublishError misskeyPublishError(const HttpFailure& failure, const std::string& label,
                                               Timestamp now);

// Whether a MIME type matches one of the role policy's patterns ("*", "image/*", exact types).
[[nodiscard]] bool misskeyMimeAllowed(const std::string& mimeType,
                                      const std::vector<std::string>& patterns);

class MisskeyApi {
 public:
  MisskeyApi(AdapterContext& context, std::string base,
             std::optional<std::string> token = std::nullopt);

  [[nodiscard]] std::string endpoint(const std::string& path) const;
  // Throws HttpFailure for an answer outside 2xx.
  [[nodiscard]] Json call(const std::string& path, const Json& body) const;
  // An answer that is no object reads as an empty object.
  [[nodiscard]] Json callMap(const std::string& path, const Json& body = Json::object()) const;
  [[nodiscard]] Json miauthCheck(const std::string& sessionId) const;
  // The file is read from disk as it is sent.
  [[nodiscard]] Json uploadDriveFile(const MediaFile& file,
                                     const std::optional<std::string>& comment,
                                     const std::string& mimeType, const std::string& fileName,
                                     bool sensitive) const;

  // Runs `operation` and turns its failures into AdapterException worded for `label`. The token
  // never survives into the error's message or raw text, whatever the server echoed.
  template <typename Operation>
  auto guard(const std::string& label, Operation&& operation) const
      -> std::invoke_result_t<Operation&> {
    try {
      return operation();
    } catch (const AdapterException& failure) {
      throw AdapterException(scrubbed(failure.error()));
    } catch (const std::exception& failure) {
      rethrowClassified(label, failure);
      throw;
    }
  }

  const std::string& base() const { return base_; }

 private:
  // Throws the AdapterException for a failure the guard classifies; returns for the others.
  void rethrowClassified(const std::string& label, const std::exception& failure) const;
  [[nodiscard]] PublishError scrubbed(PublishError error) const;

  AdapterContext& context_;
  std::string base_;
  std::optional<std::string> token_;
};

}  // namespace tolvara

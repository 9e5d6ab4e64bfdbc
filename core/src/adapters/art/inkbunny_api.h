// Inkbunny's form API as TOLVARA uses it: sign-in to a session id, one upload that makes a new
// (still hidden) submission from all the files, the edit that fills it in, and sign-out. Every
// answer that names an "error_code" is a refusal, whatever its status.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/art/inkbunny_descriptor.h"
#include "http/tolvara_http.h"

namespace tolvara {

struct InkbunnySession {
  std::string sid;
  std::optional<std::string> userId{};
};

// A refusal Inkbunny answered with its own error code (none when it gave no readable one).
class InkbunnyException : public std::runtime_error {
 public:
  InkbunnyException(std::string message, std::optional<int> code = std::nullopt);

  [[nodiscard]] const std::string& message() const { return message_; }
  [[nodiscard]] std::optional<int> code() const { return code_; }
  // "InkbunnyException(<code>: <message>)"
  [[nodiscard]] std::string text() const;

 private:
  std::string message_;
  std::optional<int> code_;
};

// One file of an upload, read from disk as the request goes out.
struct InkbunnyFile {
  const MediaAttachment* media = nullptr;
  MediaFile file{};
};

class InkbunnyApi {
 public:
  InkbunnyApi(AdapterContext& context, InkbunnyHosts hosts);

  [[nodiscard]] InkbunnySession login(const std::string& username,
                                      const std::string& password) const;
  // The new submission's id.
  [[nodiscard]] std::string upload(const std::string& sid,
                                   const std::vector<InkbunnyFile>& files) const;
  void edit(const FormFields& form) const;
  void logout(const std::string& sid) const;

  [[nodiscard]] static std::string submissionUrl(const std::string& id, const InkbunnyHosts& hosts);
  // Code 2: the session ended; code 6: the hourly limit; anything else a platform refusal.
  [[nodiscard]] static PublishError mapError(const InkbunnyException& error,
                                             const std::string& contextText);

 private:
  // The answer's object, after the refusal and status checks. `secrets` are masked out of a
  // refusal's message, which Inkbunny may build from the request.
  [[nodiscard]] Json checked(const TolvaraResponse& response,
                             const std::vector<std::string>& secrets) const;
  [[nodiscard]] TolvaraResponse postForm(const std::string& path, const FormFields& form) const;

  AdapterContext& context_;
  InkbunnyHosts hosts_;
};

}  // namespace tolvara

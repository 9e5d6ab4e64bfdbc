// The calls of the WriteFreely API that TOLVARA makes (sign-in, the user's blogs, token
// revocation, a new post, a picture on the hosted image service) and the wording of a server's
// failures.
#pragma once

#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "http/http_failure.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "util/json.h"

namespace tolvara {

struct WriteFreelyLogin {
  std::string token;
  std::string username;
};

// Exchanges the password for a token; throws ConnectException worded for the form.
[[nodiscard]] WriteFreelyLogin writeFreelyLogin(const std::string& server,
                                                const std::string& username,
                                                const std::string& password,
                                                AdapterContext& context);
// The user's blogs (JSON objects), in the server's order; throws ConnectException.
[[nodiscard]] std::vector<Json> writeFreelyCollections(const std::string& server,
                                                       const std::string& token,
                                                       AdapterContext& context);
// Ends the token on the server; throws what the request throws.
void writeFreelyRevoke(const std::string& server, const std::string& token,
                       AdapterContext& context);

// The public address of a picture placed on the hosted image service; throws AdapterException.
[[nodiscard]] std::string writeFreelyImageUpload(const std::string& imageService,
                                                 const std::string& token,
                                                 const MediaAttachment& media,
                                                 const std::string& bytes, const std::string& label,
                                                 AdapterContext& context);

[[nodiscard]] PublishError mapWriteFreelyFailure(const HttpFailure& failure,
                                                 const std::string& label);

}  // namespace tolvara

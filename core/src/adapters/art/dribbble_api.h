// Dribbble's API version 2 as TOLVARA uses it: the signed-in user, one shot created from one
// image streamed from disk, and Dribbble's error answers as publish errors.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/art/dribbble_descriptor.h"
#include "http/http_failure.h"

namespace tolvara {

struct DribbbleUser {
  std::string login;
  std::optional<std::string> id{};
  std::optional<std::string> name{};
  std::optional<std::string> avatarUrl{};
  std::optional<std::string> htmlUrl{};
  std::optional<bool> canUploadShot{};
};

class DribbbleApi {
 public:
  DribbbleApi(AdapterContext& context, std::string accessToken, DribbbleHosts hosts);

  [[nodiscard]] DribbbleUser user() const;
  // The new shot's id from the answer's Location header; nothing when it names none.
  [[nodiscard]] std::optional<std::string> createShot(const MediaAttachment& image,
                                                      const MediaFile& file,
                                                      const std::string& description,
                                                      const std::vector<std::string>& tags,
                                                      const std::string& title) const;

  // The digits that start the path segment after the last "shots" segment.
  [[nodiscard]] static std::optional<std::string> shotIdFrom(
      const std::optional<std::string>& address);
  [[nodiscard]] static std::string shotUrl(const std::string& id, const DribbbleHosts& hosts);
  [[nodiscard]] static PublishError mapFailure(const HttpFailure& failure, const std::string& label,
                                               const Clock& clock = systemClock);
  [[nodiscard]] static std::optional<std::string> errorText(const TolvaraResponse& response);

 private:
  [[nodiscard]] HttpHeaders headers() const;

  AdapterContext& context_;
  std::string accessToken_;
  DribbbleHosts hosts_;
};

}  // namespace tolvara

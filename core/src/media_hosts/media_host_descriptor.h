// The constant description of one media-host kind: what the host picker shows, the badges,
// the size limit and the settings fields in display order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvara {

struct MediaHostField {
  std::string key{};      // in MediaHostSettings
  std::string label{};    // also names the field in error messages
  bool secret = false;    // goes to the secret store, never to settings; masked in the form
  bool required = false;  // blank: the host can be neither saved nor built
  std::optional<std::string> help{};
  std::optional<std::string> example{};

  bool operator==(const MediaHostField&) const = default;
};

struct MediaHostDescriptor {
  std::string id{};
  std::string name{};
  std::string description{};
  std::vector<MediaHostField> fields{};
  bool temporary = false;     // badge "Temporary links"
  bool needsAccount = false;  // false: badge "No account"
  bool thirdParty = false;    // badge "Third party" and the privacy warning
  bool deletesFiles = false;
  std::optional<std::int64_t> maxBytes{};
  std::string docsPath{};
  // A second configuration of this kind may serve as the fall-back (another bucket or server).
  bool allowsBothSlots = false;

  // The fields whose value goes to the secret store, in order.
  [[nodiscard]] std::vector<MediaHostField> secretFields() const;

  bool operator==(const MediaHostDescriptor&) const = default;
};

inline constexpr const char* kThirdPartyWarning =
    "Files go to a service you do not control. Do not use it for anything private.";

}  // namespace tolvara

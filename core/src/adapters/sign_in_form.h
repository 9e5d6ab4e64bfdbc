// The sign-in form of one connection tier of a network, and what a successful sign-in yields.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/connected_account.h"
#include "model/platform_tier.h"
#include "util/enum_names.h"

namespace tolvara {

// An account's secrets as the secret store keeps them.
using AccountSecrets = std::map<std::string, std::string>;

// `connect` gets every field as a string, booleans as "true"/"false".
enum class FieldKind { text, password, url, multiline, select, boolean, number };

template <>
struct EnumTraits<FieldKind> {
  static constexpr std::array<std::string_view, 7> names{"text",   "password", "url",   "multiline",
                                                         "select", "boolean",  "number"};
};

struct ConnectField {
  std::string key{};  // the key of the typed value handed to `connect`
  std::string label{};
  FieldKind kind = FieldKind::text;
  bool required = false;
  std::optional<std::string> help{};  // Markdown
  std::optional<std::string> placeholder{};
  std::optional<std::string> defaultValue{};
  std::optional<std::vector<std::string>> options{};  // for a select
  bool secret = false;                                // a credential: masked and never shown again

  bool operator==(const ConnectField&) const = default;
};

struct ConnectSpec {
  PlatformTier tier = PlatformTier::openApi;
  std::vector<ConnectField> fields{};  // in display order
  bool usesBrowser = false;            // signs in through the system browser
  std::string intro{};                 // Markdown shown above the fields
  std::optional<std::string> redirectNote{};
  bool loopbackRedirect = false;
  bool customSchemeRedirect = false;
  std::optional<std::string> fixedRedirectUri{};

  bool operator==(const ConnectSpec&) const = default;
};

struct ConnectResult {
  ConnectedAccount account{};
  AccountSecrets secrets{};  // empty for a hand-off account

  bool operator==(const ConnectResult&) const = default;
};

}  // namespace tolvara

// The user's media hosts (a main one and a fall-back): plain fields in the settings record,
// secret fields in one keychain entry per slot, and the working host built from both.
//
// Every call that touches the secret store blocks on it: run them on a worker thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media_hosts/media_host_descriptor.h"
#include "state/app_settings.h"

namespace tolvara {

class MediaHost;
class MediaHostRegistry;
class SecretStore;
class TolvaraHttp;

enum class MediaHostSlot { main, fallback };

using MediaHostValues = std::map<std::string, std::string>;

// The keychain entry of a slot: "tolvara.mediahost" or "tolvara.mediahost.fallback".
[[nodiscard]] const char* mediaHostSecretId(MediaHostSlot slot);

// The one registry of host kinds the application uses, made on first use.
[[nodiscard]] const MediaHostRegistry& mediaHostRegistry();

// Writes the secret fields of `values` to the slot's keychain entry, then answers the settings
// with the slot set to `kindId` and its plain fields. A failed write throws and leaves the
// caller's settings as they were. The caller saves the answer.
[[nodiscard]] AppSettings storeMediaHost(const AppSettings& settings, SecretStore& secrets,
                                         const std::string& kindId, const MediaHostValues& values,
                                         MediaHostSlot slot);

// Empties the slot. Clearing the main slot while a fall-back is set promotes the fall-back
// (kind, plain fields and secrets) to main. A keychain failure throws before the settings
// change.
[[nodiscard]] AppSettings clearMediaHost(const AppSettings& settings, SecretStore& secrets,
                                         MediaHostSlot slot = MediaHostSlot::main);

// The working host: the main and the fall-back combined, either alone, or none. A slot whose
// kind is unknown or whose required fields are empty counts as empty; a keychain failure
// throws. `onNotice` hears every switch to the fall-back.
[[nodiscard]] std::shared_ptr<MediaHost> buildMediaHost(
    const AppSettings& settings, SecretStore& secrets, const TolvaraHttp& http,
    std::function<void(const std::string&)> onNotice);

// The slot's plain fields with its secret fields laid over them, for the settings editor.
[[nodiscard]] MediaHostValues mediaHostValues(const AppSettings& settings, SecretStore& secrets,
                                              MediaHostSlot slot);

// The main host when it hands out links that run out (a temporary host, or a bucket without a
// public base URL, which gets time-limited signed links): its short name, and what the user fills
// in or chooses so that a post whose links must last can use it, as the end of a sentence. None
// when its links last or no host is set.
struct TemporaryLinks {
  std::string host;
  std::string fix;
};
[[nodiscard]] std::optional<TemporaryLinks> temporaryLinksOf(const AppSettings& settings);

// Every registered host kind, in registration order.
[[nodiscard]] std::vector<MediaHostDescriptor> mediaHostOptions();

// The kinds offered as fall-back: all but the main one's kind, unless that kind allows a second
// configuration of its own.
[[nodiscard]] std::vector<MediaHostDescriptor> fallbackOptions(
    const std::optional<std::string>& mainKindId);

// A host from unsaved values, for the editor's test; throws the registry's MediaHostException
// for an unknown kind or empty required fields.
[[nodiscard]] std::shared_ptr<MediaHost> createMediaHostFrom(const std::string& kindId,
                                                             const MediaHostValues& values,
                                                             const TolvaraHttp& http);

}  // namespace tolvara

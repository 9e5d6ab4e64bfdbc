#include "state/media_host_config.h"

#include "media_hosts/fallback_media_host.h"
#include "media_hosts/media_host_exception.h"
#include "media_hosts/media_host_options.h"
#include "media_hosts/media_host_registry.h"
#include "platform/app_log.h"
#include "storage/secret_store.h"

namespace tolvara {
namespace {

struct SlotFields {
  const std::optional<std::string>& kindId;
  const AppSettings::TextMap& plain;
};

SlotFields slotFields(const AppSettings& settings, MediaHostSlot slot) {
  if (slot == MediaHostSlot::main) return {settings.mediaHostId, settings.mediaHostConfig};
  return {settings.fallbackMediaHostId, settings.fallbackMediaHostConfig};
}

MediaHostValues mergedSlotValues(const AppSettings::TextMap& plain, SecretStore& secrets,
                                 MediaHostSlot slot) {
  MediaHostValues values(plain.begin(), plain.end());
  if (auto stored = secrets.read(mediaHostSecretId(slot))) {
    for (const auto& [key, value] : *stored) values[key] = value;
  }
  return values;
}

std::shared_ptr<MediaHost> buildSlot(const AppSettings& settings, SecretStore& secrets,
                                     const TolvaraHttp& http, MediaHostSlot slot,
                                     const Logger& log) {
  const SlotFields fields = slotFields(settings, slot);
  if (!fields.kindId) return nullptr;
  const MediaHostRegistry& registry = mediaHostRegistry();
  if (!registry.contains(*fields.kindId)) return nullptr;
  const MediaHostValues values = mergedSlotValues(fields.plain, secrets, slot);
  try {
    return registry.create(*fields.kindId, values, http, MediaHostOptions{.log = log});
  } catch (const MediaHostException& error) {
    // A half-filled slot is not an error of the workspace: the other slot can still serve.
    log.warn("The media host " + *fields.kindId + " is not set up: " + error.message());
    return nullptr;
  }
}

}  // namespace

const char* mediaHostSecretId(MediaHostSlot slot) {
  return slot == MediaHostSlot::main ? "tolvara.mediahost" : "tolvara.mediahost.fallback";
}

const MediaHostRegistry& mediaHostRegistry() {
  static const MediaHostRegistry registry = MediaHostRegistry::builtIn();
  return registry;
}

std::optional<TemporaryLinks> temporaryLinksOf(const AppSettings& settings) {
  if (!settings.mediaHostId) return std::nullopt;
  const std::string& kind = *settings.mediaHostId;
  const MediaHostDescriptor* d = mediaHostRegistry().descriptor(kind);
  if (!d) return std::nullopt;
  const std::string host = d->name.substr(0, d->name.find(" ("));
  if (kind == "s3") {
    const auto base = settings.mediaHostConfig.find("publicBaseUrl");
    if (base != settings.mediaHostConfig.end() &&
        base->second.find_first_not_of(" \t") != std::string::npos)
      return std::nullopt;
    return TemporaryLinks{host, "fill in its Public base URL in Settings > Media hosting"};
  }
  if (d->temporary)
    return TemporaryLinks{host, "choose a host with lasting links in Settings > Media hosting"};
  return std::nullopt;
}

AppSettings storeMediaHost(const AppSettings& settings, SecretStore& secrets,
                           const std::string& kindId, const MediaHostValues& values,
                           MediaHostSlot slot) {
  auto [plain, secret] = mediaHostRegistry().split(kindId, values);
  secrets.write(mediaHostSecretId(slot), secret);
  AppSettings::Changes changes;
  if (slot == MediaHostSlot::main) {
    changes.mediaHostId = std::optional<std::string>(kindId);
    changes.mediaHostConfig = AppSettings::TextMap(plain.begin(), plain.end());
  } else {
    changes.fallbackMediaHostId = std::optional<std::string>(kindId);
    changes.fallbackMediaHostConfig = AppSettings::TextMap(plain.begin(), plain.end());
  }
  return settings.copyWith(changes);
}

AppSettings clearMediaHost(const AppSettings& settings, SecretStore& secrets, MediaHostSlot slot) {
  if (slot == MediaHostSlot::fallback) {
    secrets.delete_(mediaHostSecretId(MediaHostSlot::fallback));
    return settings.copyWith({.clearFallbackMediaHost = true});
  }
  if (!settings.fallbackMediaHostId) {
    secrets.delete_(mediaHostSecretId(MediaHostSlot::main));
    return settings.copyWith({.clearMediaHost = true});
  }
  // The fall-back moves up: its secrets first, so a failure leaves both slots as they were.
  const SecretMap promoted =
      secrets.read(mediaHostSecretId(MediaHostSlot::fallback)).value_or(SecretMap{});
  secrets.write(mediaHostSecretId(MediaHostSlot::main), promoted);
  secrets.delete_(mediaHostSecretId(MediaHostSlot::fallback));
  AppSettings::Changes changes;
  changes.mediaHostId = settings.fallbackMediaHostId;
  changes.mediaHostConfig = settings.fallbackMediaHostConfig;
  changes.clearFallbackMediaHost = true;
  return settings.copyWith(changes);
}

std::shared_ptr<MediaHost> buildMediaHost(const AppSettings& settings, SecretStore& secrets,
                                          const TolvaraHttp& http,
                                          std::function<void(const std::string&)> onNotice) {
  const Logger log = appLogger("media-host");
  auto main = buildSlot(settings, secrets, http, MediaHostSlot::main, log);
  auto fallback = buildSlot(settings, secrets, http, MediaHostSlot::fallback, log);
  if (main && fallback) {
    return std::make_shared<FallbackMediaHost>(main, fallback, log, std::move(onNotice));
  }
  return main ? main : fallback;
}

MediaHostValues mediaHostValues(const AppSettings& settings, SecretStore& secrets,
                                MediaHostSlot slot) {
  return mergedSlotValues(slotFields(settings, slot).plain, secrets, slot);
}

std::vector<MediaHostDescriptor> mediaHostOptions() {
  return mediaHostRegistry().descriptors();
}

std::vector<MediaHostDescriptor> fallbackOptions(const std::optional<std::string>& mainKindId) {
  std::vector<MediaHostDescriptor> options;
  for (auto& descriptor : mediaHostRegistry().descriptors()) {
    if (mainKindId && descriptor.id == *mainKindId && !descriptor.allowsBothSlots) continue;
    options.push_back(std::move(descriptor));
  }
  return options;
}

std::shared_ptr<MediaHost> createMediaHostFrom(const std::string& kindId,
                                               const MediaHostValues& values,
                                               const TolvaraHttp& http) {
  return mediaHostRegistry().create(kindId, values, http,
                                    MediaHostOptions{.log = appLogger("media-host")});
}

}  // namespace tolvara

#include "backup/backup_payload.h"

#include "backup/backup_exception.h"

namespace tolvara {
namespace {

// A member as text: texts as they are, absent or null as empty, anything else as JSON text.
std::string textOf(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::optional<BackupAccount> readAccount(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  auto account = element.find("account");
  if (account == element.end() || !account->is_object()) return std::nullopt;
  BackupAccount entry{ConnectedAccount::fromJson(*account), {}};
  auto secrets = element.find("secrets");
  if (secrets != element.end() && secrets->is_object()) {
    for (const auto& [key, value] : secrets->items()) {
      if (value.is_string()) entry.secrets.emplace(key, value.get<std::string>());
    }
  }
  if (entry.account.id.empty() || entry.account.platformId.empty()) return std::nullopt;
  return entry;
}

}  // namespace

Json BackupDevice::toJson() const {
  Json json = Json::object();
  json["platform"] = platform;
  json["appVersion"] = appVersion;
  json::putIf(json, "label", label);
  return json;
}

BackupPayload BackupPayload::parse(const Json& object) {
  namespace m = backup_messages;
  if (!object.is_object() || !object.contains("app") || object["app"] != kBackupApp) {
    throw BackupException(BackupErrorKind::invalidContent, m::kNotATolvaraBackup);
  }
  const Json* version = json::member(object, "payloadVersion");
  if (!version || !version->is_number_integer()) {
    throw BackupException(BackupErrorKind::invalidContent, m::kNoVersion);
  }
  if (version->get<std::int64_t>() > kBackupPayloadVersion) {
    throw BackupException(BackupErrorKind::tooNew, m::kTooNew);
  }

  BackupPayload payload;
  if (const auto accounts = object.find("accounts");
      accounts != object.end() && accounts->is_array()) {
    for (const Json& element : *accounts) {
      std::optional<BackupAccount> entry;
      try {
        entry = readAccount(element);
      } catch (const std::exception&) {
        // any failure of one entry only skips it
      }
      if (entry) {
        payload.accounts.push_back(*std::move(entry));
      } else {
        ++payload.skipped;
      }
    }
  }
  if (const auto posts = object.find("posts"); posts != object.end() && posts->is_array()) {
    for (const Json& element : *posts) {
      try {
        if (!element.is_object()) throw JsonReadError("a post must be an object");
        payload.posts.push_back(Post::fromJson(element));
      } catch (const std::exception&) {
        ++payload.skipped;
      }
    }
  }
  if (const auto device = object.find("fromDevice");
      device != object.end() && device->is_object()) {
    BackupDevice from{textOf(*device, "platform"), textOf(*device, "appVersion"), std::nullopt};
    if (const auto label = device->find("label"); label != device->end() && label->is_string()) {
      from.label = label->get<std::string>();
    }
    payload.fromDevice = from;
  }
  if (const auto mode = object.find("mode"); mode != object.end() && *mode == "move") {
    payload.mode = BackupMode::move;
  }
  if (const auto exported = object.find("exportedAt");
      exported != object.end() && exported->is_string()) {
    payload.exportedAt = parseTimestamp(exported->get<std::string>());
  }
  if (const auto settings = object.find("settings");
      settings != object.end() && settings->is_object()) {
    payload.settings = *settings;
  }
  if (const auto hosts = object.find("mediaHosts"); hosts != object.end() && hosts->is_object()) {
    payload.mediaHosts = *hosts;
  }
  return payload;
}

}  // namespace tolvara

#include "backup/backup_export.h"

namespace tolvara {

Json collectBackup(const BackupSelection& selection, AccountRepository& accounts,
                   PostRepository& posts, SecretStore& secrets) {
  Json accountList = Json::array();
  for (const ConnectedAccount& account : accounts.all()) {
    if (selection.accountIds && !selection.accountIds->contains(account.id)) continue;
    Json secretObject = Json::object();
    if (const std::optional<SecretMap> stored = secrets.read(account.id)) {
      for (const auto& [key, value] : *stored) secretObject[key] = value;
    }
    accountList.push_back(Json{{"account", account.toJson()}, {"secrets", secretObject}});
  }

  Json postList = Json::array();
  if (selection.includePending || selection.includeHistory) {
    for (const Post& post : posts.all()) {
      const bool pending = post.status == PostStatus::draft || post.status == PostStatus::scheduled;
      if (pending ? selection.includePending : selection.includeHistory) {
        postList.push_back(post.toJson());
      }
    }
  }

  Json payload = Json::object();
  payload["app"] = kBackupApp;
  payload["payloadVersion"] = kBackupPayloadVersion;
  json::putTime(payload, "exportedAt", selection.now);
  payload["fromDevice"] = selection.device.toJson();
  payload["mode"] = enumName(selection.mode);
  payload["accounts"] = std::move(accountList);
  payload["mediaHosts"] = selection.mediaHosts.value_or(Json(nullptr));
  payload["settings"] = selection.settings.value_or(Json(nullptr));
  payload["posts"] = std::move(postList);
  return payload;
}

}  // namespace tolvara

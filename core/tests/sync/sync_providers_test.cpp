#include "sync/sync_providers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tolvara {
namespace {

TEST(SyncProviders, RowsInOrderWithUniqueIds) {
  const auto& rows = syncProviders();
  ASSERT_EQ(rows.size(), 34u);
  EXPECT_EQ(rows.front().id, "onedrive");
  EXPECT_EQ(rows[12].id, "googledrive-direct");
  EXPECT_EQ(rows.back().id, "s3");
  std::set<std::string> ids;
  for (const auto& row : rows) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_FALSE(row.hint.empty()) << row.id;
    const bool folder = row.kind == SyncBackendKind::folder;
    const bool remote = row.kind == SyncBackendKind::webdav || row.kind == SyncBackendKind::s3;
    if (!folder) {
      EXPECT_FALSE(row.iosHint || row.androidHint) << row.id;
    }
    EXPECT_EQ(row.placeholder.has_value(), remote) << row.id;
    if (row.kind != SyncBackendKind::s3) {
      EXPECT_FALSE(row.defaultRegion) << row.id;
    }
  }
  EXPECT_EQ(toString(SyncBackendKind::googleDrive), "SyncBackendKind.googleDrive");
}

TEST(SyncProviders, RowsThatMatter) {
  struct Case {
    const char* id;
    const char* name;
    SyncBackendKind kind;
    const char* placeholder;
    const char* region;
  };
  const Case cases[] = {
      {"onedrive", "OneDrive", SyncBackendKind::folder, nullptr, nullptr},
      {"nextcloud-client", "Nextcloud or ownCloud app", SyncBackendKind::folder, nullptr, nullptr},
      {"googledrive-direct", "Google Drive (direct)", SyncBackendKind::googleDrive, nullptr,
       nullptr},
      {"nextcloud", "Nextcloud", SyncBackendKind::webdav,
       "https://<server>/remote.php/dav/files/<user>/TOLVARA", nullptr},
      {"synology", "Synology NAS", SyncBackendKind::webdav,
       "https://<nas address>:5006/<shared folder>/TOLVARA", nullptr},
      {"r2", "Cloudflare R2", SyncBackendKind::s3, "https://<account id>.r2.cloudflarestorage.com",
       "auto"},
      {"minio", "MinIO", SyncBackendKind::s3, "https://<your server>", nullptr},
  };
  for (const auto& c : cases) {
    const SyncProvider* row = syncProviderById(c.id);
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->kind, c.kind) << c.id;
    EXPECT_EQ(row->placeholder,
              c.placeholder ? std::optional<std::string>(c.placeholder) : std::nullopt)
        << c.id;
    EXPECT_EQ(row->defaultRegion, c.region ? std::optional<std::string>(c.region) : std::nullopt)
        << c.id;
  }
  EXPECT_EQ(syncProviderById("nope"), nullptr);
  EXPECT_EQ(syncProviderById("dropbox")->iosHint,
            "Install the Dropbox app and sign in, then Choose folder and pick a folder under "
            "Dropbox. If it is missing from the picker, open the Files app, tap Browse, then ⋯ > "
            "Edit, and turn it on. If it is grayed out, use Choose the sync file or Create the "
            "sync file instead.");
  EXPECT_EQ(syncProviderById("onedrive")->androidHint,
            "Install the OneDrive app and sign in. Then Choose the sync file and select "
            "TOLVARA.tolvarasync in OneDrive (your computer makes it there), or Create the sync "
            "file to make it in OneDrive from this phone. If OneDrive is missing from the picker "
            "or saving fails, use WebDAV or S3.");
  EXPECT_EQ(syncProviderById("onedrive")->hint,
            "Pick a folder inside your OneDrive folder, for example OneDrive\\TOLVARA. Right-click "
            "it and choose \"Always keep on this device\".");
  EXPECT_EQ(*syncProviderById("pcloud-drive")->iosHint,
            "Install the pCloud app and sign in, then Choose folder and pick a folder under "
            "pCloud. If it is missing from the picker, open the Files app, tap Browse, then ⋯ > "
            "Edit, and turn it on. If it is grayed out, use Choose the sync file or Create the "
            "sync file instead.");
}

TEST(SyncProviders, AvailabilityByPhoneSystem) {
  struct Case {
    const char* id;
    bool android;
    bool ios;
    bool available;
  };
  const Case cases[] = {
      {"mega", false, true, true},
      {"googledrive", false, true, false},
      {"googledrive", true, false, false},
      {"icloud", true, false, false},
      {"icloud", false, true, true},
      {"syncthing", true, false, true},
      {"googledrive-direct", true, false, true},
      {"webdav", false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(syncProviderById(c.id)->availableOn(c.android, c.ios), c.available)
        << c.id << " android " << c.android << " ios " << c.ios;
  }
  for (const auto& row : syncProviders()) EXPECT_TRUE(row.availableOn(false, false)) << row.id;
}

}  // namespace
}  // namespace tolvara

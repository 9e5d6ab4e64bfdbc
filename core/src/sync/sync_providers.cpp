#include "sync/sync_providers.h"

namespace tolvara {

std::string toString(SyncBackendKind kind) {
  return "SyncBackendKind." + enumNameString(kind);
}

bool SyncProvider::availableOn(bool android, bool ios) const {
  if (kind != SyncBackendKind::folder) return true;
  if (ios && !iosHint) return false;
  if (android && !androidHint) return false;
  return true;
}

namespace {

// The phone hints most cloud apps share; `app` is the app to install, `place` where it shows.
std::string folderPick(std::string_view app, std::string_view place) {
  return "Install the " + std::string(app) +
         " app and sign in, then Choose folder and pick a folder under " + std::string(place) +
         ". If it is missing from the picker, open the Files app, tap Browse, then ⋯ > Edit, and "
         "turn it on. If it is grayed out, use Choose the sync file or Create the sync file "
         "instead.";
}

std::string filePick(std::string_view app, std::string_view place) {
  const std::string a(app);
  const std::string p(place);
  return a +
         " does not let other apps pick its folders (it is grayed out in the folder picker), so "
         "pick the file: install the " +
         a + " app and sign in, then Choose the sync file and select TOLVARA.tolvarasync under " +
         p + " (your computer makes it there), or Create the sync file to make it under " + p +
         " from this device. If " + p +
         " is missing, open the Files app, tap Browse, then ⋯ > Edit, and turn it on.";
}

std::string appFile(std::string_view app, std::string_view place) {
  const std::string p(place);
  return "Install the " + std::string(app) +
         " app and sign in. Then Choose the sync file and select TOLVARA.tolvarasync in " + p +
         " (your computer makes it there), or Create the sync file to make it in " + p +
         " from this phone. If " + p +
         " is missing from the picker or saving fails, use WebDAV or S3.";
}

SyncProvider folder(std::string id, std::string name, std::string hint,
                    std::optional<std::string> ios, std::optional<std::string> android) {
  return {std::move(id),   std::move(name), SyncBackendKind::folder,
          std::move(hint), std::move(ios),  std::move(android),
          std::nullopt,    std::nullopt};
}

SyncProvider remote(std::string id, std::string name, SyncBackendKind kind, std::string hint,
                    std::string placeholder, std::optional<std::string> region = std::nullopt) {
  return {std::move(id),          std::move(name),  kind,
          std::move(hint),        std::nullopt,     std::nullopt,
          std::move(placeholder), std::move(region)};
}

std::vector<SyncProvider> buildProviders() {
  using K = SyncBackendKind;
  const std::string davFiles = "https://<server>/remote.php/dav/files/<user>/TOLVARA";
  std::vector<SyncProvider> rows;
  rows.push_back(folder("onedrive", "OneDrive",
                        "Pick a folder inside your OneDrive folder, for example OneDrive\\TOLVARA. "
                        "Right-click it and choose \"Always keep on this device\".",
                        filePick("OneDrive", "OneDrive"), appFile("OneDrive", "OneDrive")));
  rows.push_back(folder(
      "googledrive", "Google Drive",
      "Install Google Drive for desktop, then pick a folder in \"My Drive\" (the G: drive on "
      "Windows). Set it to \"Available offline\". Phones and tablets cannot use this folder: if "
      "one should sync too, choose Google Drive (direct) on every device instead.",
      std::nullopt, std::nullopt));
  rows.push_back(folder("dropbox", "Dropbox",
                        "Pick a folder inside your Dropbox folder. Make it \"Available offline\".",
                        folderPick("Dropbox", "Dropbox"), appFile("Dropbox", "Dropbox")));
  rows.push_back(folder("icloud", "iCloud Drive",
                        "On a Mac, pick a folder in iCloud Drive and turn off \"Optimise Mac "
                        "Storage\" for it. On Windows, use iCloud for Windows and pick a folder in "
                        "iCloud Drive.",
                        "Choose folder and pick a folder in iCloud Drive. iCloud Drive must be on: "
                        "Settings > your name > iCloud > iCloud Drive.",
                        std::nullopt));
  rows.push_back(folder("box", "Box",
                        "Install Box Drive and pick a folder in it; mark it \"Make available "
                        "offline\".",
                        folderPick("Box", "Box"), appFile("Box", "Box")));
  rows.push_back(folder("mega", "MEGA",
                        "In the MEGA desktop app, sync a local folder, then pick that folder.",
                        filePick("MEGA", "MEGA"), appFile("MEGA", "MEGA")));
  rows.push_back(folder("pcloud-drive", "pCloud Drive",
                        "Pick a folder in pCloud Drive that is set to sync offline (or a pCloud "
                        "Sync folder).",
                        folderPick("pCloud", "pCloud"), appFile("pCloud", "pCloud Drive")));
  rows.push_back(folder("proton", "Proton Drive",
                        "Install the Proton Drive app and pick a folder it syncs; keep it "
                        "available offline.",
                        folderPick("Proton Drive", "Proton Drive"),
                        appFile("Proton Drive", "Proton Drive")));
  rows.push_back(folder("syncdotcom", "Sync.com", "Pick a folder inside your Sync folder.",
                        folderPick("Sync.com", "Sync"), appFile("Sync.com", "Sync.com")));
  rows.push_back(folder(
      "syncthing", "Syncthing",
      "Pick a folder Syncthing shares between your devices. No cloud at all: your devices sync "
      "with each other directly.",
      "Install Möbius Sync (Syncthing for iPhone), share a folder with your computers, then "
      "Choose folder and pick it under On My iPhone > Möbius Sync.",
      "Install Syncthing-Fork, share a folder with your computers, then Choose folder and pick "
      "that folder on this phone."));
  rows.push_back(folder(
      "nextcloud-client", "Nextcloud or ownCloud app",
      "Pick a folder the Nextcloud (or ownCloud) desktop client syncs.",
      folderPick("Nextcloud (or ownCloud)", "Nextcloud"),
      "Install the Nextcloud (or ownCloud) app and sign in, then Choose folder and pick a folder "
      "under it, or Choose the sync file. You can also use the WebDAV option with the same "
      "server."));
  rows.push_back(folder(
      "folder", "Any other synced folder",
      "Any folder another program keeps in sync, or a network share every computer can reach.",
      "Any location the Files app shows that your other devices also reach: Choose folder, or "
      "Choose the sync file where folders are grayed out.",
      "A folder on this phone that another app keeps in sync (Syncthing-Fork, FolderSync, "
      "Autosync), or the sync file in any app the picker shows."));
  rows.push_back(
      {"googledrive-direct", "Google Drive (direct)", K::googleDrive,
       "TOLVARA reaches Google Drive itself through your own Google Cloud project (the one for "
       "TOLVARA's YouTube connection works too). In the Google Cloud console: enable the Google "
       "Drive API; set up the OAuth consent screen (External) with the drive.file scope; under "
       "Audience > Test users, add your own Google address (every account you will sign in "
       "with); optionally click Publish app so sign-ins do not expire after 7 days; then create "
       "an OAuth client of type \"Desktop app\" and paste its Client ID and Client secret here. "
       "The file goes in a \"TOLVARA Sync\" folder in My Drive. Choose this option on every "
       "device: it cannot see a file Google Drive for desktop put in a folder.",
       std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  rows.push_back(remote("nextcloud", "Nextcloud", K::webdav,
                        "Files > Settings (bottom left) shows the WebDAV address. Create an app "
                        "password under Settings > Security.",
                        davFiles));
  rows.push_back(remote("owncloud", "ownCloud", K::webdav,
                        "Settings > Security creates an app password. ownCloud Infinite Scale "
                        "shows its WebDAV address under the file details.",
                        davFiles));
  rows.push_back(remote("koofr", "Koofr", K::webdav,
                        "Your Koofr e-mail as the username and an app password from Preferences > "
                        "Password > App passwords.",
                        "https://app.koofr.net/dav/Koofr/TOLVARA"));
  rows.push_back(remote("pcloud", "pCloud (WebDAV)", K::webdav,
                        "If your pCloud account is in the EU region, use "
                        "https://ewebdav.pcloud.com/TOLVARA instead. Your pCloud e-mail and "
                        "password.",
                        "https://webdav.pcloud.com/TOLVARA"));
  rows.push_back(remote("kdrive", "Infomaniak kDrive", K::webdav,
                        "The kDrive ID is the number in your kDrive web address. Create an "
                        "application password in your Infomaniak account.",
                        "https://<kDrive ID>.connect.kdrive.infomaniak.com/TOLVARA"));
  rows.push_back(remote("fastmail", "Fastmail Files", K::webdav,
                        "Your Fastmail address and an app password with \"Files (WebDAV)\" access "
                        "(Settings > Privacy & Security).",
                        "https://myfiles.fastmail.com/TOLVARA"));
  rows.push_back(remote("hetzner-box", "Hetzner Storage Box", K::webdav,
                        "Turn on WebDAV for the Storage Box in the Hetzner console; the username "
                        "looks like u123456.",
                        "https://<username>.your-storagebox.de/TOLVARA"));
  rows.push_back(remote("synology", "Synology NAS", K::webdav,
                        "Install \"WebDAV Server\" in Package Center and turn on HTTPS (port "
                        "5006). Reach it from outside home through QuickConnect or a VPN.",
                        "https://<nas address>:5006/<shared folder>/TOLVARA"));
  rows.push_back(remote("qnap", "QNAP NAS", K::webdav,
                        "Control Panel > Network & File Services > WebDAV: turn it on and give "
                        "your user WebDAV access to the shared folder.",
                        "https://<nas address>/<shared folder>/TOLVARA"));
  rows.push_back(remote("webdav", "Any WebDAV server", K::webdav,
                        "The WebDAV address of a folder, with a username and password.",
                        "https://<server>/<path>/TOLVARA"));
  rows.push_back(remote("aws", "Amazon S3", K::s3,
                        "An IAM key allowed to read and write one bucket (s3:GetObject, "
                        "s3:PutObject, s3:DeleteObject).",
                        "https://s3.<region>.amazonaws.com"));
  rows.push_back(remote("r2", "Cloudflare R2", K::s3,
                        "R2 > Manage API tokens: an \"Object Read & Write\" token for one bucket. "
                        "Free up to 10 GB.",
                        "https://<account id>.r2.cloudflarestorage.com", "auto"));
  rows.push_back(remote("b2", "Backblaze B2", K::s3,
                        "App Keys > Add a New Application Key for one bucket. The keyID is the "
                        "access key, the applicationKey the secret.",
                        "https://s3.<region>.backblazeb2.com"));
  rows.push_back(remote("wasabi", "Wasabi", K::s3,
                        "Access Keys > Create new access key; use the region of your bucket.",
                        "https://s3.<region>.wasabisys.com"));
  rows.push_back(remote("idrive-e2", "IDrive e2", K::s3,
                        "Access Keys > Create access key, and copy the endpoint of your region.",
                        "https://<endpoint shown in IDrive e2>"));
  rows.push_back(remote("scaleway", "Scaleway", K::s3,
                        "Regions: fr-par, nl-ams or pl-waw. Create an API key with Object Storage "
                        "access.",
                        "https://s3.<region>.scw.cloud"));
  rows.push_back(remote("do-spaces", "DigitalOcean Spaces", K::s3,
                        "API > Spaces Keys; the region is part of the endpoint (nyc3, ams3, "
                        "sgp1...).",
                        "https://<region>.digitaloceanspaces.com"));
  rows.push_back(remote("hetzner-s3", "Hetzner Object Storage", K::s3,
                        "Locations: fsn1, nbg1 or hel1 (also the region). Create S3 credentials "
                        "in the Hetzner console.",
                        "https://<location>.your-objectstorage.com"));
  rows.push_back(remote("storj", "Storj", K::s3,
                        "Create S3 credentials (\"Access Keys\") in the Storj console.",
                        "https://gateway.storjshare.io"));
  rows.push_back(remote("minio", "MinIO", K::s3,
                        "Your MinIO server address and an access key for one bucket.",
                        "https://<your server>"));
  rows.push_back(remote("s3", "Any S3-compatible storage", K::s3,
                        "The S3 API endpoint, a bucket, and an access key with its secret.",
                        "https://<endpoint>"));
  return rows;
}

}  // namespace

const std::vector<SyncProvider>& syncProviders() {
  static const std::vector<SyncProvider> rows = buildProviders();
  return rows;
}

const SyncProvider* syncProviderById(std::string_view id) {
  for (const SyncProvider& row : syncProviders()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace tolvara

#include "media_hosts/media_host_registry.h"

#include <stdexcept>

#include "media_hosts/manual_link_media_host.h"
#include "media_hosts/media_host_exception.h"
#include "media_hosts/public_file_host.h"
#include "media_hosts/s3_media_host.h"
#include "media_hosts/webdav_media_host.h"

namespace tolvara {
namespace {

MediaHostDescriptor litterboxDescriptor() {
  return {.id = "litterbox",
          .name = "Litterbox (temporary, free)",
          .description =
              "Free, no account. Files are public for 1 hour to 3 days and then deleted "
              "automatically, which is all Instagram and Threads need. Up to 1 GB per file. Run "
              "by a volunteer: no guarantees.",
          .fields = {{.key = "time",
                      .label = "Keep files for",
                      .help = "1h, 12h, 24h or 72h. TOLVARA picks a longer time automatically "
                              "when a platform needs it (videos).",
                      .example = "1h"}},
          .temporary = true,
          .needsAccount = false,
          .thirdParty = true,
          .deletesFiles = false,
          .maxBytes = 1'000'000'000,
          .docsPath = "docs/media-hosts.md#litterbox-and-catbox"};
}

MediaHostDescriptor s3Descriptor() {
  return {
      .id = "s3",
      .name = "S3-compatible bucket (AWS, R2, B2, MinIO)",
      .description =
          "Your own bucket on Amazon S3, Cloudflare R2, Backblaze B2 or MinIO. Files are uploaded "
          "with your keys and deleted after posting. Most reliable option; Backblaze B2 and R2 "
          "have free tiers.",
      .fields = {{.key = "endpoint",
                  .label = "Endpoint",
                  .required = true,
                  .help = "The S3 API address. AWS: https://s3.<region>.amazonaws.com; R2: "
                          "https://<account-id>.r2.cloudflarestorage.com; B2: "
                          "https://s3.<region>.backblazeb2.com; MinIO: your server address.",
                  .example = "https://s3.eu-central-003.backblazeb2.com"},
                 {.key = "region",
                  .label = "Region",
                  .help = "Leave empty to guess from the endpoint (R2 uses \"auto\", MinIO "
                          "\"us-east-1\").",
                  .example = "us-east-1"},
                 {.key = "bucket", .label = "Bucket", .required = true, .example = "my-post-media"},
                 {.key = "accessKeyId",
                  .label = "Access key ID",
                  .required = true,
                  .help = "B2 calls this the \"keyID\"."},
                 {.key = "secretAccessKey",
                  .label = "Secret access key",
                  .secret = true,
                  .required = true,
                  .help =
                      "B2 calls this the \"applicationKey\". Only needs permission to write and "
                      "delete in this bucket."},
                 {.key = "publicBaseUrl",
                  .label = "Public base URL",
                  .help = "Where the bucket can be read publicly, e.g. "
                          "https://<bucket>.s3.<region>.amazonaws.com, your R2 custom domain, or "
                          "https://f003.backblazeb2.com/file/<bucket>. Leave empty for a private "
                          "bucket: TOLVARA then uses time-limited signed links.",
                  .example = "https://media.example.com"},
                 {.key = "pathPrefix",
                  .label = "Folder in the bucket",
                  .help =
                      "Optional. Tip: add a lifecycle rule that deletes this folder's files after "
                      "1 day as a safety net.",
                  .example = "tolvara/"},
                 {.key = "addressing",
                  .label = "Addressing style",
                  .help = "\"auto\" (default), \"path\" (endpoint/bucket/key) or \"virtual\" "
                          "(bucket.endpoint/key).",
                  .example = "auto"}},
      .temporary = false,
      .needsAccount = true,
      .thirdParty = false,
      .deletesFiles = true,
      .maxBytes = 5'000'000'000,
      .docsPath = "docs/media-hosts.md#s3-compatible-bucket",
      .allowsBothSlots = true};
}

MediaHostDescriptor webdavDescriptor() {
  return {
      .id = "webdav",
      .name = "Nextcloud / WebDAV",
      .description =
          "A folder on your own Nextcloud, ownCloud or other WebDAV server. On Nextcloud TOLVARA "
          "creates a public link for each file and removes it after posting.",
      .fields =
          {{.key = "webdavUrl",
            .label = "WebDAV folder URL",
            .required = true,
            .help = "Nextcloud: Files > Settings (bottom left) shows the WebDAV address; add a "
                    "folder name such as /TOLVARA.",
            .example = "https://cloud.example.com/remote.php/dav/files/alice/TOLVARA"},
           {.key = "username",
            .label = "Username",
            .required = true,
            .help = "Your login name (Nextcloud: the user ID)."},
           {.key = "password",
            .label = "App password",
            .secret = true,
            .required = true,
            .help = "Nextcloud: Settings > Security > Devices & sessions > \"Create new app "
                    "password\". Do not use your main password."},
           {.key = "publicUrlTemplate",
            .label = "Public URL template",
            .help = "Only for plain WebDAV servers: the public web address of the folder, with "
                    "{name} where the file name goes. Leave empty on Nextcloud/ownCloud.",
            .example = "https://files.example.com/tolvara/{name}"},
           {.key = "linkStyle",
            .label = "Nextcloud link style",
            .help = "\"download\" (default: <share link>/download) or \"dav\" "
                    "(<server>/public.php/dav/files/<token>, avoids a redirect on Nextcloud 31 "
                    "and newer).",
            .example = "download"}},
      .temporary = false,
      .needsAccount = true,
      .thirdParty = false,
      .deletesFiles = true,
      .maxBytes = std::nullopt,
      .docsPath = "docs/media-hosts.md#nextcloud-owncloud-webdav",
      .allowsBothSlots = true};
}

MediaHostDescriptor catboxDescriptor() {
  return {.id = "catbox",
          .name = "Catbox (permanent, free)",
          .description =
              "Free and permanent, up to 200 MB per file. Anonymous files stay online (until 2 "
              "years without views); add your catbox account hash so TOLVARA can delete files "
              "after posting. No commercial use.",
          .fields = {{.key = "userhash",
                      .label = "Account hash (userhash)",
                      .secret = true,
                      .help = "Optional. Log in at catbox.moe and copy the userhash shown on "
                              "your account page. Without it uploads are anonymous and cannot "
                              "be deleted."}},
          .temporary = false,
          .needsAccount = false,
          .thirdParty = true,
          .deletesFiles = true,
          .maxBytes = 200'000'000,
          .docsPath = "docs/media-hosts.md#litterbox-and-catbox"};
}

MediaHostDescriptor manualDescriptor() {
  return {.id = "manual",
          .name = "My own links",
          .description =
              "You put each photo or video online yourself, under its own file name, and tell "
              "TOLVARA the link pattern. The link must open the file directly (no web page, no "
              "login, no redirect).",
          .fields = {{.key = "urlTemplate",
                      .label = "Link pattern",
                      .required = true,
                      .help = "Where your files are online, with {name} where the file name "
                              "goes (the name the file has on this device, e.g. IMG_1234.jpg).",
                      .example = "https://example.com/media/{name}"}},
          .temporary = false,
          .needsAccount = false,
          .thirdParty = false,
          .deletesFiles = false,
          .maxBytes = std::nullopt,
          .docsPath = "docs/media-hosts.md#my-own-links"};
}

}  // namespace

MediaHostRegistry MediaHostRegistry::builtIn() {
  MediaHostRegistry registry;
  registry.register_(litterboxDescriptor(), [](const MediaHostSettings& settings,
                                               const TolvaraHttp& http,
                                               const MediaHostOptions& options) {
    return std::make_shared<CatboxMediaHost>(CatboxMediaHost::litterbox(settings, http, options));
  });
  registry.register_(s3Descriptor(), [](const MediaHostSettings& settings, const TolvaraHttp& http,
                                        const MediaHostOptions& options) {
    return std::make_shared<S3CompatibleMediaHost>(settings, http, options);
  });
  registry.register_(webdavDescriptor(),
                     [](const MediaHostSettings& settings, const TolvaraHttp& http,
                        const MediaHostOptions& options) {
                       return std::make_shared<WebDavMediaHost>(settings, http, options);
                     });
  registry.register_(
      catboxDescriptor(), [](const MediaHostSettings& settings, const TolvaraHttp& http,
                             const MediaHostOptions& options) {
        return std::make_shared<CatboxMediaHost>(CatboxMediaHost::catbox(settings, http, options));
      });
  registry.register_(manualDescriptor(), [](const MediaHostSettings& settings, const TolvaraHttp&,
                                            const MediaHostOptions&) {
    return std::make_shared<ManualUrlMediaHost>(ManualUrlMediaHost::fromConfig(settings));
  });
  return registry;
}

void MediaHostRegistry::register_(MediaHostDescriptor descriptor, MediaHostFactory factory) {
  if (contains(descriptor.id)) {
    throw std::logic_error("Media host \"" + descriptor.id + "\" registered twice");
  }
  kinds_.push_back({std::move(descriptor), std::move(factory)});
}

const MediaHostRegistry::Kind* MediaHostRegistry::find(const std::string& id) const {
  for (const auto& kind : kinds_) {
    if (kind.descriptor.id == id) return &kind;
  }
  return nullptr;
}

bool MediaHostRegistry::contains(const std::string& id) const {
  return find(id) != nullptr;
}

const MediaHostDescriptor* MediaHostRegistry::descriptor(const std::string& id) const {
  const Kind* kind = find(id);
  return kind ? &kind->descriptor : nullptr;
}

std::vector<MediaHostDescriptor> MediaHostRegistry::descriptors() const {
  std::vector<MediaHostDescriptor> all;
  for (const auto& kind : kinds_) all.push_back(kind.descriptor);
  return all;
}

std::vector<std::string> MediaHostRegistry::missingFields(const std::string& id,
                                                          const MediaHostSettings& settings) const {
  std::vector<std::string> missing;
  const Kind* kind = find(id);
  if (!kind) return missing;
  for (const auto& field : kind->descriptor.fields) {
    if (field.required && !configValue(settings, field.key)) missing.push_back(field.label);
  }
  return missing;
}

std::pair<MediaHostSettings, MediaHostSettings> MediaHostRegistry::split(
    const std::string& id, const MediaHostSettings& settings) const {
  std::pair<MediaHostSettings, MediaHostSettings> parts;
  const Kind* kind = find(id);
  for (const auto& [key, value] : settings) {
    bool secret = false;
    if (kind) {
      for (const auto& field : kind->descriptor.fields) {
        secret = secret || (field.secret && field.key == key);
      }
    }
    (secret ? parts.second : parts.first).emplace(key, value);
  }
  return parts;
}

std::shared_ptr<MediaHost> MediaHostRegistry::create(const std::string& id,
                                                     const MediaHostSettings& settings,
                                                     const TolvaraHttp& http,
                                                     const MediaHostOptions& options) const {
  const Kind* kind = find(id);
  if (!kind) throw MediaHostException("Unknown media host \"" + id + "\"", id);
  const auto missing = missingFields(id, settings);
  if (!missing.empty()) {
    std::string labels;
    for (const auto& label : missing) {
      if (!labels.empty()) labels += ", ";
      labels += "\"" + label + "\"";
    }
    throw MediaHostException("Fill in " + labels + " in the media host settings", id);
  }
  return kind->factory(settings, http, options);
}

}  // namespace tolvara

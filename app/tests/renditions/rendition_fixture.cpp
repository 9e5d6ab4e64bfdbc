#include "rendition_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/test_pictures.h"
#include "util/logger.h"

namespace tolvara::testing {

std::string pngOf(int width, int height, QColor colour) {
  return testing_support::solidPng(width, height, colour).toStdString();
}

PostTarget targetOf(const std::string& accountId, std::optional<std::vector<std::string>> mediaIds,
                    Json extra) {
  PostTarget target;
  target.accountId = accountId;
  target.overrides.mediaIds = std::move(mediaIds);
  target.overrides.extra = std::move(extra);
  return target;
}

Post postOf(std::vector<MediaAttachment> media, std::vector<PostTarget> targets, std::string text) {
  Post post;
  post.id = "post-1";
  post.text = std::move(text);
  post.media = std::move(media);
  post.targets = std::move(targets);
  return post;
}

Post postOn(std::vector<MediaAttachment> media, const std::vector<std::string>& accountIds,
            std::string text) {
  std::vector<PostTarget> targets;
  for (const auto& id : accountIds) targets.push_back(targetOf(id));
  return postOf(std::move(media), std::move(targets), std::move(text));
}

void FakeRenditionVideo::write(const Call& call) {
  record(call);
  if (onWrite) {
    onWrite(call);
    return;
  }
  std::ofstream(call.output, std::ios::binary) << "video";
}

RenditionFixture::RenditionFixture() {
  auto storage = std::make_shared<AppStorage>(std::filesystem::path(dir.path().toStdString()));
  std::filesystem::create_directories(storage->mediaFolder());
  services.storage = storage;
  services.accounts = accounts;
  services.posts = posts;
  services.registry = registry;
  services.media = std::make_shared<MediaLibrary>(storage, AudioProber{}, Logger("media"));
  services.video = video;
}

std::shared_ptr<FakeAdapter> RenditionFixture::addNetwork(const std::string& platformId) {
  auto adapter = std::make_shared<FakeAdapter>(platformId);
  registry->add(platformId, adapter);
  return adapter;
}

ConnectedAccount RenditionFixture::addAccount(const std::string& id,
                                              const std::string& platformId) {
  ConnectedAccount account;
  account.id = id;
  account.platformId = platformId;
  account.displayName = id;
  account.handle = "@" + id;
  accounts->upsert(account);
  return account;
}

MediaAttachment RenditionFixture::importMedia(const std::string& bytes,
                                              const std::string& fileName) {
  return services.media->importBytes(bytes, fileName);
}

MediaAttachment RenditionFixture::mediaFile(const std::string& id, const std::string& extension,
                                            const std::string& mime, const std::string& bytes) {
  MediaAttachment attachment;
  attachment.id = id;
  attachment.path = newMediaFilePath(services.storage->root(), id, extension).string();
  writeMediaFileSync(attachment.path, bytes);
  attachment.mimeType = mime;
  attachment.sizeBytes = static_cast<std::int64_t>(bytes.size());
  return attachment;
}

std::vector<std::string> RenditionFixture::mediaFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(services.storage->mediaFolder())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tolvara::testing

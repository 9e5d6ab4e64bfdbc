#include "rendition_fixture.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "util/logger.h"

namespace tolvara::testing {

std::string pngOf(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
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

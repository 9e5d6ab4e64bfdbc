// The set-up the DEV, Hashnode and Micropub tests share: the blog context of the first family's
// tests, a media host that records what it was given, and a check that no secret got out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/blogs_a/blogs_fixture.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "support/bytes_media_host.h"

namespace tolvara {

// Names each file by its id under https://media.example/; it can be made to refuse, or to
// make links that expire like a temporary file host's.
class RecordingBlogMediaHost : public testing::BytesMediaHost {
 public:
  std::string id() const override { return "test-host"; }
  std::string name() const override { return "Test host"; }
  std::optional<std::int64_t> maxBytes() const override { return std::nullopt; }
  std::string verifiedMessage() const override { return "ok"; }
  HostedMedia upload(const MediaAttachment& file, const std::string& bytes,
                     std::optional<std::chrono::seconds>, const TolvaraHttp*) override {
    if (refusal) throw *refusal;
    uploaded.push_back(file.id);
    uploadedBytes.push_back(bytes.size());
    HostedMedia hosted{.hostId = id(), .url = "https://media.example/" + file.id};
    if (temporary) hosted.expiresAt = Timestamp{} + std::chrono::hours(72);
    return hosted;
  }
  HostedMedia uploadFile(const MediaAttachment& file, const std::filesystem::path& path,
                         std::optional<std::chrono::seconds> ttl, const TolvaraHttp* via) override {
    filesHanded.push_back(path);
    return BytesMediaHost::uploadFile(file, path, ttl, via);
  }
  void delete_(const HostedMedia& media) override { deleted.push_back(media.url); }
  void verify() override {}

  std::optional<MediaHostException> refusal;
  bool temporary = false;
  std::vector<std::string> deleted;
  // Files handed over by path, for the host to stream.
  std::vector<std::filesystem::path> filesHanded;
  std::vector<std::string> uploaded;
  std::vector<std::size_t> uploadedBytes;
};

class BlogsBFixture : public BlogsFixture {
 protected:
  // Fails the test when `secret` shows in a log line, a progress line or the error.
  void expectNotLeaked(const std::string& secret, const std::optional<PublishError>& error = {}) {
    for (const auto& line : logs) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    for (const auto& line : progress) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    if (error) {
      EXPECT_EQ(error->message.find(secret), std::string::npos) << error->message;
      EXPECT_EQ(error->raw.value_or("").find(secret), std::string::npos) << *error->raw;
    }
  }
};

}  // namespace tolvara

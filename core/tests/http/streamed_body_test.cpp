// Bodies read from disk as they are sent: a large file never sits in memory, every attempt reads
// it again from the first byte, and what arrives is the file, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <memory>

#include "http/request_body.h"
#include "http/tolvara_http.h"
#include "support/local_server.h"
#include "support/temp_folder.h"
#include "util/digest.h"

namespace tolvara {
namespace {

using testing::LocalHttpServer;
using testing::TempFolder;

// Incremental SHA-256 as lower-case hex.
class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
  }
  void add(const char* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    return lowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_;
};

long peakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A sparse file of `size` bytes with a few marks, so that more than zeros is checked.
std::string sparseFileHash(const std::filesystem::path& path, std::int64_t size) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, size), 0);
  for (const std::int64_t at : {std::int64_t{0}, size / 3, size - 5}) {
    EXPECT_EQ(::pwrite(fd, "mark!", 5, at), 5);
  }
  ::close(fd);
  Sha256 hash;
  RequestBody body;
  body.appendFile(FileRange{.path = path});
  auto reader = body.open();
  std::string chunk(1 << 20, '\0');
  while (const std::size_t got = reader.read(chunk.data(), chunk.size()))
    hash.add(chunk.data(), got);
  return hash.hex();
}

TEST(RequestBodyTest, PiecesOfTextAndFileRangesReadInOrderAndAgainAfterARewind) {
  TempFolder folder;
  folder.write("f", "0123456789");
  RequestBody body("<");
  body.appendFile(FileRange{.path = folder / "f", .offset = 2, .length = 5});
  body.append(">");
  body.appendFile(FileRange{.path = folder / "f", .offset = 8});
  EXPECT_EQ(body.size(), 1 + 5 + 1 + 2);
  EXPECT_EQ(body.toString(), "<23456>89");

  auto reader = body.open();
  char buffer[4];
  std::string first;
  while (const std::size_t got = reader.read(buffer, sizeof buffer)) first.append(buffer, got);
  reader.rewind();
  std::string second;
  while (const std::size_t got = reader.read(buffer, 3)) second.append(buffer, got);
  EXPECT_EQ(first, "<23456>89");
  EXPECT_EQ(second, first);

  EXPECT_THROW(body.appendFile(FileRange{.path = folder / "f", .offset = 8, .length = 3}),
               std::filesystem::filesystem_error);
  EXPECT_THROW(body.appendFile(FileRange{.path = folder / "missing"}),
               std::filesystem::filesystem_error);
  // A file cut short after it was measured fails the read instead of sending less.
  folder.write("f", "0123");
  auto shortened = body.open();
  EXPECT_THROW(
      {
        while (shortened.read(buffer, sizeof buffer) > 0) {
        }
      },
      std::filesystem::filesystem_error);
}

TEST(StreamedUploadTest, ARetryReadsTheFileAgainFromItsFirstByte) {
  TempFolder folder;
  const std::string content(300000, 'x');
  folder.write("clip.mp4", content);
  LocalHttpServer server;
  std::atomic<int> attempts{0};
  std::string lastBody;
  server.server().Put("/chunk", [&](const httplib::Request& request, httplib::Response& response) {
    lastBody = request.body;
    response.status = ++attempts == 1 ? 503 : 200;
  });
  server.start();
  HttpSettings settings{.logger = Logger("http")};
  settings.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  const TolvaraHttp http(settings);
  const auto answer = http.putFile(server.url("/chunk"), FileRange{.path = folder / "clip.mp4"},
                                   {{"Content-Type", "video/mp4"}});
  EXPECT_EQ(answer.statusCode, 200);
  EXPECT_EQ(attempts.load(), 2);
  EXPECT_EQ(lastBody, content);
}

TEST(StreamedUploadTest, AGigabyteFileInAMultipartBodyCostsFarLessMemoryThanItsSize) {
  constexpr std::int64_t kSize = std::int64_t{1} << 30;
  TempFolder folder;
  const std::filesystem::path path = folder / "video.mp4";
  const std::string expected = sparseFileHash(path, kSize);

  LocalHttpServer server;
  std::int64_t received = 0;
  std::string receivedHash;
  std::string description;
  server.server().Post("/media", [&](const httplib::Request& request, httplib::Response& response,
                                     const httplib::ContentReader& content) {
    Sha256 hash;
    std::string part;
    content(
        [&](const httplib::MultipartFormData& header) {
          part = header.name;
          return true;
        },
        [&](const char* data, std::size_t size) {
          if (part == "file") {
            hash.add(data, size);
            received += static_cast<std::int64_t>(size);
          } else {
            description.append(data, size);
          }
          return true;
        });
    receivedHash = hash.hex();
    response.status = request.is_multipart_form_data() ? 200 : 400;
  });
  server.start();

  const long before = peakRssKib();
  const TolvaraHttp http({.logger = Logger("http")});
  const auto answer = http.multipart(
      server.url("/media"),
      {.fields = {{"description", "A long film"}},
       .files = {HttpFilePart{
           .field = "file", .filename = "video.mp4", .contentType = "video/mp4", .file = path}}});
  const long grown = peakRssKib() - before;

  EXPECT_EQ(answer.statusCode, 200);
  EXPECT_EQ(received, kSize);
  EXPECT_EQ(receivedHash, expected);
  EXPECT_EQ(description, "A long film");
  // The whole file in memory once would be 1 GiB; the client and the server together grew by
  // a few megabytes of buffers.
  RecordProperty("peak_rss_growth_kib", std::to_string(grown));
  std::cout << "Peak RSS grew by " << grown << " KiB for a " << (kSize >> 20) << " MiB upload\n";
  EXPECT_LT(grown, kSize / 1024 / 16);
}

}  // namespace
}  // namespace tolvara

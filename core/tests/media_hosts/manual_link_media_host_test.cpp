#include "media_hosts/manual_link_media_host.h"

#include <gtest/gtest.h>

#include "media_host_test_kit.h"
#include "media_hosts/media_host_exception.h"

namespace tolvara {
namespace {

using testing::messageOf;

using testing::attachment;

TEST(ManualUrlMediaHost, PatternMustBeAnHttpsAddressWithName) {
  for (const std::string bad : {"https://example.com/media/", "http://example.com/{name}",
                                "https:///{name}", "example.com/{name}"}) {
    EXPECT_EQ(messageOf([&] {
                (void)ManualUrlMediaHost::fromConfig({{"urlTemplate", bad}});
              }),
              "\"Link pattern\" must be an https:// address containing {name}, e.g. "
              "https://example.com/media/{name} (got \"" +
                  bad + "\")");
  }
  EXPECT_EQ(ManualUrlMediaHost::fromConfig({{"urlTemplate", "  "}}).urlTemplate(), std::nullopt);
}

TEST(ManualUrlMediaHost, LinksNameTheFileEncoded) {
  const auto host =
      ManualUrlMediaHost::fromConfig({{"urlTemplate", " https://me.example/{name}?n={name} "}});
  struct Case {
    std::optional<std::string> fileName;
    std::string path;
    std::string link;
  };
  for (const auto& [fileName, path, link] : std::vector<Case>{
           {" IMG 1.jpg ", "x", "https://me.example/IMG%201.jpg?n=IMG%201.jpg"},
           {std::nullopt, "C:\\Users\\me\\clip #2.mp4",
            "https://me.example/clip%20%232.mp4?n=clip%20%232.mp4"},
           {"", "media/a/b.png", "https://me.example/b.png?n=b.png"},
       }) {
    auto media = host;
    const HostedMedia hosted = media.upload(attachment("image/jpeg", fileName, path), "ignored");
    EXPECT_EQ(hosted, (HostedMedia{.hostId = "manual", .url = link}));
    // Handed a file, it reads nothing: the file need not even be on this machine.
    EXPECT_EQ(media.uploadFile(attachment("image/jpeg", fileName, path), "/nowhere/file"), hosted);
  }
  EXPECT_EQ(host.verifiedMessage(),
            "The link pattern is valid: TOLVARA uploads nothing here, so open one of your links "
            "in a browser to check it.");
}

TEST(ManualUrlMediaHost, WithoutAPatternNothingCanBePosted) {
  auto host = ManualUrlMediaHost::fromConfig({});
  EXPECT_EQ(messageOf([&] { (void)host.upload(attachment("image/png", "p.png"), ""); }),
            "No public link for \"p.png\": your media host is \"My own links\", so TOLVARA does "
            "not upload files. Set a link pattern such as https://example.com/media/{name} in the "
            "media host settings");
  EXPECT_EQ(messageOf([&] { (void)host.upload(attachment("image/png"), ""); }).substr(0, 24),
            "No public link for \"a1\":");
  EXPECT_NO_THROW(host.verify());
  EXPECT_NO_THROW(host.delete_({.hostId = "manual", .url = "https://x"}));
  EXPECT_EQ(host.verifiedMessage().substr(0, 17), "Nothing to test: ");
}

}  // namespace
}  // namespace tolvara

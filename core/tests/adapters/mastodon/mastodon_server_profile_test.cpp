#include "adapters/mastodon/mastodon_server_profile.h"

#include <gtest/gtest.h>

#include "adapters/mastodon/mastodon_descriptor.h"

namespace tolvara {
namespace {

TEST(MastodonAddressTest, NormalisesTypedAddressesAndHandles) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"@Alice@Mastodon.Social", "https://mastodon.social"},
      {"alice@fosstodon.org", "https://fosstodon.org"},
      {"  mastodon.social/about?lang=de#top ", "https://mastodon.social"},
      {"http://localhost:3000/web", "http://localhost:3000"},
      {"http://social.test", "http://social.test"},
      {"http://example.com", "https://example.com"},
      {"HTTPS://Example.COM:8443/", "https://example.com:8443"},
      {"http://[::1]:8080", "http://[::1]:8080"},
  };
  for (const auto& [typed, expected] : cases) {
    EXPECT_EQ(MastodonInstanceProfile::normalizeInstance(typed), expected) << typed;
  }
}

TEST(MastodonAddressTest, RefusesWhatIsNoServerAddress) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"   ", "Enter the address of your server, e.g. mastodon.social"},
      {"", "Enter the address of your server, e.g. mastodon.social"},
      {"ftp://files.example", "\"ftp://files.example\" does not look like a server address"},
      {" https:// ", "\" https:// \" does not look like a server address"},
  };
  for (const auto& [typed, message] : cases) {
    try {
      (void)MastodonInstanceProfile::normalizeInstance(typed);
      ADD_FAILURE() << typed;
    } catch (const InstanceAddressError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(MastodonProfileTest, ReadsTheOlderVersionOneDocument) {
  const Json v1 = {{"uri", "https://gts.example/"},
                   {"version", "4.0.0"},
                   {"max_toot_chars", 5000},
                   {"upload_limit", 41943040}};
  const auto profile = MastodonInstanceProfile::fromInstanceJson(v1, "https://gts.example");
  EXPECT_EQ(profile.domain, "gts.example");
  EXPECT_EQ(profile.maxCharacters, 5000);
  EXPECT_EQ(profile.imageSizeLimit, 41943040);
  EXPECT_EQ(profile.videoSizeLimit, 41943040);
  EXPECT_EQ(profile.software, "mastodon");
  EXPECT_EQ(profile.softwareVersion, "4.0.0");
}

TEST(MastodonProfileTest, TellsTheSoftwareFromTheVersionText) {
  struct Case {
    Json document;
    std::string software;
    std::optional<std::string> version;
  };
  const std::vector<Case> cases = {
      {{{"version", "2.7.2 (compatible; Akkoma 3.10.2)"}}, "akkoma", "3.10.2"},
      {{{"version", "2.7.2 (compatible; Pleroma/2.5.0)"}}, "pleroma", "2.5.0"},
      {{{"version", "3.0.0 (compatible; Mitra)"}}, "mitra", std::nullopt},
      {{{"version", "0.19.1 git-abc"},
        {"source_url", "https://github.com/superseriousbusiness/GoToSocial"}},
       "gotosocial",
       "0.19.1 git-abc"},
      {{{"version", 42}}, "mastodon", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto profile = MastodonInstanceProfile::fromInstanceJson(c.document, "https://x.example");
    EXPECT_EQ(profile.software, c.software) << c.document.dump();
    EXPECT_EQ(profile.softwareVersion, c.version) << c.document.dump();
    EXPECT_EQ(profile.domain, "x.example");
  }
  const auto akkoma =
      MastodonInstanceProfile::fromInstanceJson(cases[0].document, "https://x.example");
  const auto friendica = akkoma.withSoftware("friendica", std::nullopt);
  EXPECT_EQ(friendica.software, "friendica");
  EXPECT_EQ(friendica.softwareVersion, "3.10.2");
  EXPECT_EQ(friendica.softwareLabel(), "Friendica 3.10.2");
}

TEST(MastodonProfileTest, HoldsScheduledPostsByVersionAndSoftware) {
  struct Case {
    std::string software;
    std::optional<std::string> version;
    bool holds;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"mastodon", std::nullopt, true, ""},
      {"friendica", "2024.08", true, ""},
      {"gotosocial", "0.20.0", true, ""},
      {"gotosocial", "v0.21", true, ""},
      {"gotosocial", "1.0", true, ""},
      {"gotosocial", "0.19.9", false, "GoToSocial before 0.20 cannot hold scheduled posts"},
      {"gotosocial", "0.2", false, "GoToSocial before 0.20 cannot hold scheduled posts"},
      {"gotosocial", "git-1234", false, "GoToSocial before 0.20 cannot hold scheduled posts"},
      {"pixelfed", "0.12.3", false, "Pixelfed 0.12.3 cannot hold scheduled posts"},
      {"mitra", std::nullopt, false, "Mitra cannot hold scheduled posts"},
      {"iceshrimp", "1.0", false, "iceshrimp 1.0 is not known to hold scheduled posts"},
  };
  for (const auto& c : cases) {
    MastodonInstanceProfile profile;
    profile.software = c.software;
    profile.softwareVersion = c.version;
    EXPECT_EQ(profile.supportsScheduling(), c.holds) << c.software << c.version.value_or("");
    if (!c.holds) {
      EXPECT_EQ(profile.schedulingUnsupportedReason(), c.reason);
    }
  }
}

TEST(MastodonProfileTest, ConfigKeepsItsKeyOrderAndReadsLeniently) {
  MastodonInstanceProfile profile;
  profile.instance = "https://m.example";
  profile.domain = "m.example";
  profile.softwareVersion = "4.3.2";
  profile.maxCharacters = 500;
  profile.supportedMimeTypes = {"image/png"};
  profile.apiVersion = 2;
  EXPECT_EQ(profile.toConfig().dump(),
            R"({"instance":"https://m.example","domain":"m.example","software":"mastodon",)"
            R"("softwareVersion":"4.3.2","maxCharacters":500,"supportedMimeTypes":["image/png"],)"
            R"("apiVersion":2})");
  EXPECT_EQ(MastodonInstanceProfile::fromConfig(profile.toConfig()), profile);

  const Json config = {{"instance", "https://m.example"},
                       {"maxCharacters", "5000"},
                       {"maxMediaAttachments", 6.7},
                       {"imageSizeLimit", "lots"},
                       {"software", 7},
                       {"supportedMimeTypes", {"image/png", 3, "video/mp4"}},
                       {"remoteAccountId", "109"}};
  const auto read = MastodonInstanceProfile::fromConfig(config);
  EXPECT_EQ(read.domain, "m.example");
  EXPECT_EQ(read.software, "mastodon");
  EXPECT_EQ(read.maxCharacters, 5000);
  EXPECT_EQ(read.maxMediaAttachments, 6);
  EXPECT_EQ(read.imageSizeLimit, std::nullopt);
  EXPECT_EQ(read.supportedMimeTypes, (std::vector<std::string>{"image/png", "video/mp4"}));
  EXPECT_EQ(mastodonDescriptorFor(MastodonInstanceProfile::fromConfig(
                                      {{"instance", "https://m.example"}, {"maxCharacters", "x"}}))
                .text.maxLength,
            500);
}

TEST(MastodonDescriptorTest, PutsTheServersTypesIn) {
  MastodonInstanceProfile listed;
  listed.instance = "https://gts.example";
  listed.software = "gotosocial";
  listed.softwareVersion = "0.19.1";
  listed.supportedMimeTypes = {"image/jpeg", "video/mp4"};
  listed.maxMediaAttachments = 6;
  listed.videoSizeLimit = 41943040;
  const auto d = mastodonDescriptorFor(listed);
  EXPECT_EQ(d.displayName, "Mastodon (GoToSocial 0.19.1)");
  EXPECT_EQ(d.media.imageTypes, std::set<std::string>{"image/jpeg"});
  EXPECT_EQ(d.media.videoTypes, std::set<std::string>{"video/mp4"});
  EXPECT_TRUE(d.media.audioTypes.empty());
  EXPECT_EQ(d.media.maxAudio, 0);
  EXPECT_TRUE(d.media.audioAsVideo);
  EXPECT_EQ(d.media.maxImages, 6);
  EXPECT_EQ(d.media.videoMaxBytes, 41943040);
  EXPECT_EQ(d.media.audioMaxBytes, 41943040);
  EXPECT_FALSE(d.supportsScheduling);

  MastodonInstanceProfile bare;
  bare.instance = "https://m.example";
  const auto plain = mastodonDescriptorFor(bare);
  EXPECT_EQ(plain.displayName, "Mastodon");
  EXPECT_EQ(plain.media.imageTypes.size(), 4u);
  EXPECT_EQ(plain.media.videoTypes.size(), 4u);
  EXPECT_EQ(plain.media.audioTypes.size(), 5u);
  EXPECT_EQ(plain.media.maxAudio, 1);
  EXPECT_FALSE(plain.media.audioAsVideo);
  EXPECT_EQ(plain.text.maxLength, 500);
  EXPECT_EQ(plain.text.urlWeight, 23);
  EXPECT_EQ(plain, mastodonDescriptor());

  MastodonInstanceProfile pixelfed;
  pixelfed.instance = "https://pix.example";
  pixelfed.software = "pixelfed";
  const auto p = mastodonDescriptorFor(pixelfed);
  EXPECT_TRUE(p.media.mediaRequired);
  EXPECT_TRUE(p.media.videoTypes.empty());
  EXPECT_TRUE(p.media.audioTypes.empty());
  EXPECT_FALSE(p.media.audioAsVideo);
  EXPECT_FALSE(p.media.mediaPerPart);
}

TEST(MastodonDescriptorTest, ConstantRules) {
  const auto d = mastodonDescriptor();
  EXPECT_EQ(d.id, "mastodon");
  EXPECT_EQ(d.text.counting, CountingRule::codePointsWithUrlWeight);
  EXPECT_FALSE(d.text.countFullMentions);
  EXPECT_TRUE(d.text.threads);
  EXPECT_TRUE(d.text.contentWarnings);
  ASSERT_EQ(d.quotas.size(), 2u);
  EXPECT_EQ(d.quotas[0].id, "mastodon.requests_per_5min");
  EXPECT_EQ(d.quotas[0].limit, 300);
  EXPECT_EQ(d.quotas[0].window, std::chrono::seconds(300));
  EXPECT_EQ(d.quotas[1].id, "mastodon.posts_per_day");
  EXPECT_EQ(d.quotas[1].window, std::chrono::seconds(86400));
  EXPECT_TRUE(d.supportsScheduling);
  EXPECT_EQ(d.apiFamily, "mastodon-api");
  EXPECT_EQ(d.media.imageMaxBytes, 16777216);
  EXPECT_EQ(d.media.videoMaxBytes, 103809024);
}

}  // namespace
}  // namespace tolvara

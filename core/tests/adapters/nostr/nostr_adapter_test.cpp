// The Nostr adapter without relays: the tags and text of a note, the checks of a post, the
// hand-off plan, and the description of the network.
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/nostr/nostr_descriptor.h"
#include "adapters/nostr/nostr_fixture.h"
#include "adapters/nostr/nostr_notes.h"
#include "handoff/handoff_plan.h"

namespace tolvara {
namespace {

class NostrAdapterTest : public NostrFixture {
 protected:
  static std::vector<std::string> tagsNamed(const NostrTags& tags, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& tag : tags)
      if (tag[0] == name) out.push_back(tag.size() > 1 ? tag[1] : "");
    return out;
  }
  static bool has(const std::vector<ValidationIssue>& issues, const std::string& code,
                  IssueSeverity severity) {
    return std::any_of(issues.begin(), issues.end(), [&](const ValidationIssue& issue) {
      return issue.code == code && issue.severity == severity;
    });
  }
  NostrAdapter adapter{NostrAdapterSettings{.connector = scriptedConnector()}};
};

TEST_F(NostrAdapterTest, HashtagsAndLinksOfAPart) {
  struct Case {
    std::string text;
    std::vector<std::string> hashtags;
    std::vector<std::string> links;
  };
  const std::vector<Case> cases{
      {"#Nostr and #nostr in 2024 #2024 and word# C#sharp a&#b x/#y", {"nostr"}, {}},
      {"Ünïcode #Ärger #日本語 #tag_1 ##double", {"ärger", "日本語", "tag_1"}, {}},
      {"see https://example.com/a?b=1, and example.org and http://x.org/.",
       {},
       {"https://example.com/a?b=1", "http://x.org/"}},
      {"https://example.com/#frag twice https://example.com/#frag",
       {},
       {"https://example.com/#frag"}},
  };
  const PostVariant plain = post("");
  for (const Case& c : cases) {
    const NostrTags tags = buildNostrTags(false, {}, {}, "pk", plain, c.text);
    EXPECT_EQ(tagsNamed(tags, "t"), c.hashtags) << c.text;
    EXPECT_EQ(tagsNamed(tags, "r"), c.links) << c.text;
  }
}

TEST_F(NostrAdapterTest, TheFirstPartCarriesThePostsTagsLinkMediaAndWarning) {
  PostVariant variant = post("#One text https://a.example/x");
  variant.tags = {" #Two ", "one", "  ", "#"};
  variant.link = " https://a.example/x ";
  variant.contentWarning = "  spoilers ";
  const std::vector<NostrUploadedMedia> uploads{
      {"https://m.test/1.png", {"imeta", "url https://m.test/1.png"}},
      {"https://m.test/2.png", {"imeta", "url https://m.test/2.png"}}};
  const NostrTags first = buildNostrTags(true, uploads, {}, "pk", variant, variant.text);
  EXPECT_EQ(first, (NostrTags{{"t", "one"},
                              {"t", "two"},
                              {"r", "https://a.example/x"},
                              {"imeta", "url https://m.test/1.png"},
                              {"imeta", "url https://m.test/2.png"},
                              {"content-warning", "spoilers"}}));
  variant.contentWarning.reset();
  variant.sensitive = true;
  const NostrTags later = buildNostrTags(
      false, {}, NostrNoteLinks{.rootId = "r1", .parentId = "r1", .relayHint = "wss://h"}, "pk",
      variant, "more");
  EXPECT_EQ(later,
            (NostrTags{{"e", "r1", "wss://h", "root", "pk"}, {"p", "pk"}, {"content-warning"}}));

  EXPECT_EQ(nostrNoteContent("Look", uploads),
            "Look\n\nhttps://m.test/1.png\nhttps://m.test/2.png");
  EXPECT_EQ(nostrNoteContent(" \n ", uploads), "https://m.test/1.png\nhttps://m.test/2.png");
  EXPECT_EQ(nostrNoteContent(" text ", {}), " text ");
}

TEST_F(NostrAdapterTest, ChecksOfAPost) {
  ConnectedAccount custom = account({"wss://a.test"}, "https://media.example");
  PostVariant variant = post("hello");
  MediaAttachment huge;
  huge.id = "huge";
  huge.mimeType = "image/png";
  huge.sizeBytes = 30'000'000;
  variant.media = {huge};
  variant.visibility = Visibility::followers;
  auto issues = adapter.validate(variant, custom);
  EXPECT_TRUE(has(issues, "media.image_too_large", IssueSeverity::warning));
  EXPECT_TRUE(has(issues, "nostr.public_only", IssueSeverity::warning));
  for (const auto& issue : issues) {
    if (issue.code == "media.image_too_large") {
      EXPECT_TRUE(issue.message.ends_with(" (nostr.build free plan; your server may allow more)"))
          << issue.message;
    }
  }

  ConnectedAccount standard = account({"wss://a.test"});
  standard.config["nip96Server"] = "https://nostr.build";
  EXPECT_TRUE(
      has(adapter.validate(variant, standard), "media.image_too_large", IssueSeverity::error));

  ConnectedAccount bare = account({}, "");
  issues = adapter.validate(variant, bare);
  EXPECT_TRUE(has(issues, "nostr.no_relays", IssueSeverity::error));
  // Whether media can go out without a server depends on the media host of the settings, which
  // the account does not know: it says it fetches media by link, and the check is made where the
  // settings are.
  for (const auto& issue : issues) EXPECT_NE(issue.code, "nostr.media_host");
  EXPECT_TRUE(adapter.descriptorForAccount(bare).media.needsPublicUrl);
  EXPECT_FALSE(adapter.descriptorForAccount(standard).media.needsPublicUrl);
  EXPECT_FALSE(adapter.descriptorForAccount(custom).media.needsPublicUrl);
  EXPECT_FALSE(adapter.descriptor().media.needsPublicUrl);

  const PostVariant longThread = thread({std::string(50000, 'a'), std::string(62000, 'b')});
  issues = adapter.validate(longThread, standard);
  EXPECT_EQ(std::count_if(issues.begin(), issues.end(),
                          [](const ValidationIssue& i) { return i.code == "nostr.event_large"; }),
            1);
  EXPECT_FALSE(has(adapter.validate(thread({std::string(61440, 'a'), "b"}), standard),
                   "nostr.event_large", IssueSeverity::warning));
}

TEST_F(NostrAdapterTest, HandOffAndDescription) {
  PostVariant variant = thread({"one", "two"});
  const auto plan = adapter.buildHandoff(variant, account({}));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->text, "one\n\ntwo");
  EXPECT_EQ(plan->clipboardText, "one\n\ntwo");
  EXPECT_EQ(plan->method, HandoffMethod::shareSheet);
  EXPECT_FALSE(plan->note);
  MediaAttachment photo;
  photo.id = "p";
  photo.mimeType = "image/png";
  variant.media = {photo};
  EXPECT_EQ(adapter.buildHandoff(variant, account({}))->note,
            "Most Nostr apps upload the shared photos to their own media server.");

  const PlatformDescriptor d = adapter.descriptor();
  EXPECT_EQ(d.id, "nostr");
  EXPECT_EQ(d.text.counting, CountingRule::utf8Bytes);
  EXPECT_FALSE(d.text.maxLength);
  EXPECT_EQ(d.media.imageMaxBytes, 20971520);
  EXPECT_TRUE(d.media.audioAsLink);
  const auto specs = adapter.connectSpecs();
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_TRUE(specs[0].fields[0].secret);
  EXPECT_EQ(parseRelays(specs[0].fields[1].defaultValue), nostrDefaultRelays());
  EXPECT_EQ(specs[0].fields[2].defaultValue, "https://nostr.build");

  PostVariant handoffPost = post("x");
  ConnectedAccount handoff = account({});
  handoff.tier = PlatformTier::handoff;
  auto context = makeContext();
  const PublishResult result = adapter.publish(handoffPost, handoff, {}, *context);
  EXPECT_EQ(result.error->kind, PublishErrorKind::unsupported);
  EXPECT_EQ(result.error->message,
            "This Nostr account uses hand-off: your Nostr app signs the note");
}

TEST_F(NostrAdapterTest, MediaServerAddressesAreNormalised) {
  EXPECT_EQ(normaliseNostrMediaServer("media.example.com/"), "https://media.example.com");
  EXPECT_EQ(normaliseNostrMediaServer(" http://127.0.0.1:8080/ "), "http://127.0.0.1:8080");
  EXPECT_EQ(normaliseNostrMediaServer("  "), "");
  EXPECT_EQ(normaliseNostrMediaServer(std::nullopt), "https://nostr.build");
  for (const std::string bad : {"ftp://media.example", "https://"}) {
    try {
      (void)normaliseNostrMediaServer(bad);
      ADD_FAILURE() << bad;
    } catch (const ConnectException& failure) {
      EXPECT_EQ(failure.message(), "\"" + bad + "\" is not a valid media server address.");
      EXPECT_EQ(failure.field(), "nip96Server");
    }
  }
  try {
    (void)normaliseNostrMediaServer(kNostrTestKey);
    ADD_FAILURE() << "took a key for a server";
  } catch (const ConnectException& failure) {
    EXPECT_EQ(failure.message(), "That is not a valid media server address.");
    expectKeyNeverShown({failure.message()});
  }
}

}  // namespace
}  // namespace tolvara

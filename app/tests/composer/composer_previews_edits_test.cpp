// Previews kept from one edit to the next (and all they reuse) against previews built afresh from
// the same post, over the built-in networks: whatever the kept ones show must be what a fresh
// build, and so the post sent, holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adapters/builtin/builtin_adapters.h"
#include "composer/composer_fixture.h"
#include "state/composer/composer_previews.h"
#include "text/text_splitter.h"

namespace tolvara {
namespace {

using namespace composer_testing;

const Timestamp kEditsNow = Timestamp{} + std::chrono::hours(24 * 20000);

// Two sentences with a link, a hashtag and a mention; long posts repeat them.
const std::string kSentences =
    "The quick brown fox jumps over the lazy dog near https://tolvara.app/notes #river @bank. "
    "Then it rests by the water, which is cold and clear, and @ada.bsky.social waves back. ";

std::string longPost(size_t length) {
  std::string text;
  int sentences = 0;
  while (text.size() < length) {
    text += kSentences;
    if (++sentences % 3 == 0) text += "\n\n";
  }
  text.resize(length);
  return text;
}

std::string inserted(std::string text, size_t at, const std::string& what) {
  return text.insert(std::min(at, text.size()), what);
}

std::string erased(std::string text, size_t at, size_t count) {
  return text.erase(std::min(at, text.size()), count);
}

// The place of the `nth` (0-based) occurrence of `what`, plus `offset`.
size_t placeOf(const std::string& text, const std::string& what, int nth = 0, size_t offset = 0) {
  size_t at = text.find(what);
  for (int i = 0; i < nth && at != std::string::npos; ++i) at = text.find(what, at + 1);
  EXPECT_NE(at, std::string::npos) << what;
  return at == std::string::npos ? text.size() : at + offset;
}

class ComposerPreviewsEditsTest : public ::testing::Test {
 protected:
  ComposerWorld world;
  std::unique_ptr<ComposerNotifier> composer;
  std::unique_ptr<ComposerPreviews> previews;

  ComposerPreviewsEditsTest() {
    world.registry = builtinRegistry();
    // The networks people post to, two accounts on one network among them, hand-off accounts
    // that get text cards, and networks that take no words or only titled posts.
    for (const std::string id :
         {"mastodon", "bluesky", "x", "threads", "instagram", "linkedin", "reddit", "telegram",
          "tiktok", "youtube_posts", "nostr", "tumblr", "discord", "pixelfed", "wordpress"}) {
      const auto descriptor = world.registry->descriptor(id);
      if (!descriptor) continue;
      const bool handoff = id == "instagram" || id == "tiktok" || id == "youtube_posts";
      world.accounts.push_back(
          account("a-" + id, id, true, handoff ? PlatformTier::handoff : descriptor->defaultTier));
    }
    world.accounts.push_back(account("a-mastodon-2", "mastodon"));
    world.settings.textCards = true;
  }

  ComposerPreviews::Inputs inputs() {
    ComposerPreviews::Inputs in;
    in.accounts = [this]() -> const std::vector<ConnectedAccount>& { return world.accounts; };
    in.settings = [this]() -> const AppSettings& { return world.settings; };
    in.registry = [this] { return std::shared_ptr<const AdapterRegistry>(world.registry); };
    in.demo = [] { return false; };
    in.mediaHostConfigured = [] { return true; };
    in.clock = [] { return kEditsNow; };
    return in;
  }

  void start() {
    composer = std::make_unique<ComposerNotifier>(world.inputs());
    previews = std::make_unique<ComposerPreviews>(*composer, inputs());
    std::vector<std::string> ids;
    for (const auto& a : world.accounts) ids.push_back(a.id);
    composer->selectAccounts(ids);
  }

  // What previews built from nothing but the post as it stands show (and the thread splits
  // made from the start).
  std::vector<TargetPreview> afresh() {
    TextSplitter::forgetRecentSplits();
    ComposerPreviews fresh(*composer, inputs());
    return fresh.previews();
  }
};

// One step: a change the user makes, typed into a field or not.
struct Edit {
  std::string name;
  std::function<void(ComposerNotifier&)> apply;
  bool typed = true;
};

struct Case {
  std::string name;
  std::function<void(ComposerNotifier&)> setUp;
  std::vector<Edit> edits;
};

// Sets the post's words to what `change` makes of them.
Edit words(std::string name, std::function<std::string(const std::string&)> change) {
  return {std::move(name), [change](ComposerNotifier& c) { c.setText(change(c.state().text)); }};
}

// Sets a written thread part's words to what `change` makes of them.
Edit partWords(std::string name, std::int64_t part,
               std::function<std::string(const std::string&)> change) {
  return {std::move(name), [part, change](ComposerNotifier& c) {
            c.setPart(part, change(c.state().additionalParts.at(static_cast<size_t>(part - 1))));
          }};
}

TEST_F(ComposerPreviewsEditsTest, PreviewsAfterEditsEqualPreviewsBuiltAfresh) {
  const std::string paste =
      "\n\nA pasted paragraph: see https://example.org/a?b=c and #pasted, thanks @eve.";
  const std::vector<Case> cases = {
      // The control: one key at the end of a short post, which every preview shows.
      {"a key at the end of a short post",
       [](ComposerNotifier& c) { c.setText("Hello there"); },
       {words("one key", [](const std::string& t) { return t + "!"; })}},
      {"typing into a long post",
       [](ComposerNotifier& c) { c.setText(longPost(2000)); },
       {
           words("a key at the end", [](const std::string& t) { return t + "a"; }),
           words("another key", [](const std::string& t) { return t + "b"; }),
           words("a space and a key", [](const std::string& t) { return t + " w"; }),
           words("a key in the middle", [](const std::string& t) { return inserted(t, 900, "x"); }),
           words("a key at the start", [](const std::string& t) { return "Q" + t; }),
           words("a deleted key", [](const std::string& t) { return erased(t, 901, 1); }),
           words("a deleted last key", [](const std::string& t) { return erased(t, t.size() - 1, 1); }),
           words("a paste", [paste](const std::string& t) { return inserted(t, 1200, paste); }),
           words("a paragraph break",
                 [](const std::string& t) { return inserted(t, 600, "\n\n"); }),
           words("a cut paragraph",
                 [](const std::string& t) { return erased(t, placeOf(t, "\n\n"), 40); }),
           words("inside a link",
                 [](const std::string& t) { return inserted(t, placeOf(t, "tolvara.app", 1, 4), "x"); }),
           words("a link broken",
                 [](const std::string& t) { return erased(t, placeOf(t, "https://", 2, 5), 1); }),
           words("inside a mention",
                 [](const std::string& t) { return inserted(t, placeOf(t, "@bank", 0, 3), "k"); }),
           words("inside a remote mention",
                 [](const std::string& t) { return erased(t, placeOf(t, "@ada.bsky", 1, 2), 1); }),
           words("inside a hashtag",
                 [](const std::string& t) { return inserted(t, placeOf(t, "#river", 2, 3), "v"); }),
           words("a hashtag ended",
                 [](const std::string& t) { return inserted(t, placeOf(t, "#river", 3, 4), " "); }),
           words("an emoji", [](const std::string& t) { return inserted(t, 300, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); }),
           words("all but a sentence", [](const std::string& t) { return t.substr(0, 80); }),
           words("the long post again", [](const std::string&) { return longPost(2000); }),
       }},
      {"across the boundary of a split thread",
       [](ComposerNotifier& c) { c.setText(longPost(700)); },
       {
           // X splits near 280: keys around there move words from one part to the next.
           words("a word before the cut", [](const std::string& t) { return inserted(t, 250, "longerword "); }),
           words("keys at the cut", [](const std::string& t) { return inserted(t, 276, "abcdefgh"); }),
           words("a key after the cut", [](const std::string& t) { return inserted(t, 300, "z"); }),
           words("the words before the cut taken out",
                 [](const std::string& t) { return erased(t, 240, 30); }),
           words("under the limit", [](const std::string& t) { return t.substr(0, 270); }),
           words("just over it", [](const std::string& t) { return t + " and more words to go"; }),
       }},
      {"in written thread parts",
       [](ComposerNotifier& c) {
         c.setText(longPost(250));
         c.addPart();
         c.setPart(1, longPost(320));
         c.addPart();
         c.setPart(2, "The last part.");
       },
       {
           partWords("a key in the second part", 1, [](const std::string& t) { return t + "x"; }),
           partWords("a key at the second part's start", 1,
                     [](const std::string& t) { return "Y" + t; }),
           words("a key in the first part", [](const std::string& t) { return t + "a"; }),
           partWords("the third part emptied", 2, [](const std::string&) { return ""; }),
           partWords("the third part written", 2, [](const std::string&) { return "Back again"; }),
           {"a part removed", [](ComposerNotifier& c) { c.removePart(1); }, false},
       }},
      {"with photos and their captions",
       [](ComposerNotifier& c) {
         c.setText(longPost(400));
         c.addMedia({medium("p1"), medium("p2")});
         c.setAltText("p1", "A fox by the river");
       },
       {
           words("a key in the caption's words", [](const std::string& t) { return t + "a"; }),
           words("a key inside a link", [](const std::string& t) { return inserted(t, placeOf(t, "https://", 0, 9), "w"); }),
           {"a key in a photo's description",
            [](ComposerNotifier& c) { c.setAltText("p1", "A fox by the river."); }},
           {"the photo's description cleared",
            [](ComposerNotifier& c) { c.setAltText("p1", ""); }},
           {"a photo removed", [](ComposerNotifier& c) { c.removeMedia("p1"); }, false},
           words("a key after", [](const std::string& t) { return t + "b"; }),
       }},
      {"with a version of its own on one network",
       [](ComposerNotifier& c) {
         c.setText(longPost(600));
         c.setVersionText("a-bluesky", "Bluesky's own words #river");
       },
       {
           words("a key in the shared words", [](const std::string& t) { return t + "a"; }),
           {"a key in the version",
            [](ComposerNotifier& c) {
              c.setVersionText("a-bluesky", "Bluesky's own words #rivers");
            }},
           {"the version dropped",
            [](ComposerNotifier& c) { c.setVersionText("a-bluesky", std::nullopt); }, false},
           words("a key after", [](const std::string& t) { return t + "b"; }),
       }},
      {"with text cards on every network",
       [](ComposerNotifier& c) {
         c.setTextCardEveryNetwork(true);
         c.setText("A short thought about *rivers* and https://tolvara.app");
       },
       {
           words("a key", [](const std::string& t) { return t + "s"; }),
           words("emphasis taken out",
                 [](const std::string& t) { return erased(erased(t, placeOf(t, "*rivers*", 0, 7), 1), placeOf(t, "*rivers*"), 1); }),
           words("emphasis put back", [](const std::string& t) { return inserted(t, 0, "**Now** "); }),
           words("long words", [](const std::string& t) { return t + " " + longPost(900); }),
           words("a key at the end", [](const std::string& t) { return t + "."; }),
       }},
      // Last: it changes the world's accounts, which the cases above share.
      {"with an account whose network description changes",
       [](ComposerNotifier& c) { c.setText(longPost(700)); },
       {
           words("a key", [](const std::string& t) { return t + "a"; }),
           {"the instance's limit raised",
            [this](ComposerNotifier&) {
              for (auto& a : world.accounts)
                if (a.id == "a-mastodon") a.config["maxCharacters"] = 1000;
              previews->inputsChanged();
            },
            false},
           words("a key after", [](const std::string& t) { return t + "b"; }),
           {"the limit lowered again",
            [this](ComposerNotifier&) {
              for (auto& a : world.accounts)
                if (a.id == "a-mastodon") a.config["maxCharacters"] = 300;
              previews->inputsChanged();
            },
            false},
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    c.setUp(*composer);
    std::vector<TargetPreview> before = previews->previews();
    ASSERT_TRUE(before == afresh());
    ASSERT_FALSE(before.empty());
    for (const Edit& edit : c.edits) {
      SCOPED_TRACE(edit.name);
      if (edit.typed) {
        previews->typed([&] { edit.apply(*composer); });
      } else {
        edit.apply(*composer);
      }
      // The kept previews first: they resume from what the step before left.
      const std::vector<TargetPreview> kept = previews->previews();
      const std::vector<TargetPreview> fresh = afresh();
      // Every step changes what some network gets: equal previews are no accident.
      EXPECT_FALSE(fresh == before) << "the edit changed nothing";
      ASSERT_EQ(kept.size(), fresh.size());
      for (size_t i = 0; i < kept.size(); ++i) {
        // Compared whole; the parts named say where they differ.
        if (kept[i] == fresh[i]) continue;
        ADD_FAILURE() << kept[i].account.id << " differs from a fresh build";
        EXPECT_EQ(kept[i].variant.text, fresh[i].variant.text);
        EXPECT_EQ(kept[i].variant.threadParts, fresh[i].variant.threadParts);
        EXPECT_EQ(kept[i].variant.media, fresh[i].variant.media);
        EXPECT_EQ(kept[i].issues, fresh[i].issues);
      }
      before = fresh;
    }
  }
}

}  // namespace
}  // namespace tolvara

// The media preparation in the running workspace: a due post goes out with the copies its
// networks take, publishing a stored post prepares it and then shrinks its videos, a save stores
// its renditions, and opening a stored post gives the composer the user's own media back.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "media/rendition_keys.h"
#include "scheduler_fixture.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/font_downloads.h"
#include "state/scheduler.h"

namespace tolvara::scheduler_tests {
namespace {

namespace fs = std::filesystem;

class RenditionRunsTest : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    // Fake steps: a fitted copy of every own photo, a card in place of a post without media.
    renditionSteps = [this](const RenditionServices& rs) {
      RenditionSteps steps;
      steps.attachFittedPhotos = [this, rs](const Post& post, const AppSettings&) {
        note("attachFittedPhotos");
        RenditionResult result{post, {}};
        std::vector<MediaAttachment> kept;
        for (const auto& m : post.media) {
          if (!isFittedCopy(m)) {
            kept.push_back(m);
          } else if (!m.path.empty()) {
            result.superseded.emplace_back(m.path);
          }
        }
        std::vector<std::string> ids;
        std::vector<MediaAttachment> copies;
        for (const auto& m : kept) {
          if (m.generated) continue;
          MediaAttachment copy = m;
          copy.id = "fitted-" + m.id;
          copy.path = (rs.storage->mediaFolder() / (copy.id + ".jpg")).string();
          std::ofstream(copy.path) << "fitted";
          copy.generated = true;
          copy.derivedFrom = m.id;
          copy.fitKey = "rule";
          copies.push_back(copy);
          ids.push_back(copy.id);
        }
        result.post.media = kept;
        result.post.media.insert(result.post.media.end(), copies.begin(), copies.end());
        if (!ids.empty()) {
          for (auto& t : result.post.targets) t.overrides.mediaIds = ids;
        }
        return result;
      };
      steps.attachTextCards = [this](const Post& post, const AppSettings&,
                                     const ComposerState* choices) {
        note(choices ? "attachTextCards composer" : "attachTextCards stored");
        Post out = post;
        if (out.media.empty()) {
          MediaAttachment card;
          card.id = "card";
          card.path = "/nowhere/card.jpg";
          card.mimeType = "image/jpeg";
          card.generated = true;
          card.renderParameters = Json{{"kind", "textCard"}};
          out.media.push_back(card);
          for (auto& t : out.targets) t.overrides.mediaIds = std::vector<std::string>{"card"};
        }
        return RenditionResult{out, {}};
      };
      steps.attachShrunkVideos = [this](const Post& post, const AppSettings&,
                                        const ShrinkRun& run) {
        note("attachShrunkVideos" + std::string(run.cancellation ? " cancellable" : ""));
        return RenditionResult{post, {}};
      };
      steps.withoutTextCards = [](const Post& post) {
        Post out = post;
        std::erase_if(out.media, [](const MediaAttachment& m) { return m.generated; });
        for (auto& t : out.targets) t.overrides.mediaIds.reset();
        return out;
      };
      return steps;
    };
    open();
    account("a1", "apinet");
    api->onPublish = [this](const PostVariant& variant, const ConnectedAccount&,
                            const AccountSecrets&, AdapterContext& context) {
      (void)variant;
      // What the post asks of this network when it goes out.
      const auto stored = services->postRepository()->all();
      std::vector<std::string> ids;
      for (const auto& p : stored) {
        if (p.targets.empty() || (p.id != "due" && p.id != "draft")) continue;
        ids = p.targets[0].overrides.mediaIds.value_or(std::vector<std::string>{});
      }
      {
        std::lock_guard lock(mutex);
        published.push_back(ids);
      }
      return PublishResult::ok("remote", {}, context.clock());
    };
  }

  void note(const std::string& step) {
    std::lock_guard lock(mutex);
    steps.push_back(step);
  }
  std::vector<std::string> stepsSoFar() {
    std::lock_guard lock(mutex);
    return steps;
  }

  MediaAttachment photo() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return services->media()->importBytes(bytes.toStdString(), "beach.jpg");
  }

  std::mutex mutex;
  std::vector<std::string> steps;
  std::vector<std::vector<std::string>> published;
};

TEST_F(RenditionRunsTest, ADuePostGoesOutWithTheCopiesItsNetworksTake) {
  Post due = post("due", {"a1"}, PostStatus::scheduled, clock.now() - std::chrono::minutes(1));
  const MediaAttachment own = photo();
  due.media = {own};
  store(due);

  std::optional<std::vector<Post>> ran;
  services->scheduler()->runDue(false, [&](std::vector<Post> posts) { ran = std::move(posts); });
  ASSERT_TRUE(waitUntil([&] { return ran.has_value(); }));
  ASSERT_EQ(ran->size(), 1u);
  std::lock_guard lock(mutex);
  EXPECT_EQ(published, (std::vector<std::vector<std::string>>{{"fitted-" + own.id}}));
  EXPECT_EQ(steps, (std::vector<std::string>{"attachFittedPhotos", "attachShrunkVideos"}));
}

TEST_F(RenditionRunsTest, PublishingAStoredPostPreparesItAndShrinksOnceTheRunStarted) {
  Post draft = post("draft", {"a1"}, PostStatus::draft);
  const MediaAttachment own = photo();
  draft.media = {own};
  // A copy an earlier run made under a rule no network has any more.
  const fs::path stale = services->storage()->mediaFolder() / "stale.jpg";
  std::ofstream(stale) << "old";
  MediaAttachment old = own;
  old.id = "stale";
  old.path = stale.string();
  old.generated = true;
  old.derivedFrom = own.id;
  old.fitKey = "old rule";
  draft.media.push_back(old);
  store(draft);

  std::optional<std::exception_ptr> outcome;
  services->composer()->actions()->publishExisting(
      "draft", {}, [&](std::optional<Post>, std::exception_ptr error) { outcome = error; });
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_FALSE(*outcome);
  EXPECT_EQ(stepsSoFar(), (std::vector<std::string>{"attachTextCards stored", "attachFittedPhotos",
                                                    "attachShrunkVideos cancellable"}));
  std::lock_guard lock(mutex);
  EXPECT_EQ(published, (std::vector<std::vector<std::string>>{{"fitted-" + own.id}}));
  EXPECT_FALSE(fs::exists(stale));
}

TEST_F(RenditionRunsTest, OpeningASavedPostGivesTheComposerItsOwnMediaBack) {
  ComposerNotifier& composer = *services->composer()->notifier();
  composer.setText("Words only");
  composer.selectAccounts({"a1"});
  std::optional<Post> saved;
  services->composer()->actions()->saveDraft(
      [&](std::optional<Post> post, std::exception_ptr) { saved = post.value_or(Post{}); });
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
  ASSERT_EQ(saved->media.size(), 1u);
  EXPECT_EQ(stored(saved->id)->targets[0].overrides.mediaIds, std::vector<std::string>{"card"});
  EXPECT_EQ(stepsSoFar(),
            (std::vector<std::string>{"attachTextCards composer", "attachFittedPhotos"}));

  composer.load(*stored(saved->id));
  EXPECT_TRUE(composer.state().media.empty());
  const auto o = composer.state().overrides.find("a1");
  EXPECT_TRUE(o == composer.state().overrides.end() || !o->second.mediaIds);
}

TEST_F(RenditionRunsTest, TheWorkspacesFontDownloadsRemakeWhatWasDrawnWithoutTheFont) {
  FontDownloadsNotifier& fonts = *services->fontDownloads();
  EXPECT_FALSE(fonts.allowed());
  fonts.setMode(FontDownloadMode::on);
  ASSERT_TRUE(waitUntil([&] { return fonts.allowed(); })) << "the consent is kept in the settings";

  Post draft = post("draft", {"a1"}, PostStatus::draft);
  MediaAttachment card;
  card.id = "card";
  card.path = "/nowhere/card.jpg";
  card.generated = true;
  card.renderParameters = Json{
      {"kind", "textCard"}, {"customFont", Json{{"family", "Lora"}}}, {"customFontFallback", true}};
  draft.media = {card};
  store(draft);
  store(post("other", {"a1"}, PostStatus::draft));

  QFuture<int> remade = fonts.remakePicturesDrawnWithout("LORA");
  ASSERT_TRUE(waitUntil([&] { return remade.isFinished(); }));
  EXPECT_EQ(remade.result(), 1);
  EXPECT_EQ(stepsSoFar(), std::vector<std::string>{"attachTextCards stored"});
}

}  // namespace
}  // namespace tolvara::scheduler_tests

#include "state/renditions/post_renditions.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "rendition_fixture.h"
#include "state/composer/composer_state.h"
#include "state/renditions/rendition_outputs.h"
#include "support/wait_until.h"

namespace tolvara::testing {
namespace {

namespace fs = std::filesystem;
using testing_support::waitUntil;

// A gate a step waits at until the test opens it.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Fake steps: each records its call ("<step> <post id> <arguments>") and adds an entry to the
// post, so a later sequence can see what an earlier one stored.
class PostRenditionsTest : public RenditionFixture {
 protected:
  PostRenditionsTest() { steps = recordingSteps(); }

  void record(const std::string& call) {
    std::lock_guard lock(callsMutex);
    calls.push_back(call);
  }
  [[nodiscard]] std::size_t callCount() {
    std::lock_guard lock(callsMutex);
    return calls.size();
  }
  std::vector<std::string> takeCalls() {
    std::lock_guard lock(callsMutex);
    return std::exchange(calls, {});
  }

  static Post marked(Post post, const std::string& step) {
    MediaAttachment entry;
    entry.id = step + "-" + std::to_string(post.media.size());
    entry.path = "/nowhere/" + entry.id;
    entry.generated = true;
    entry.derivedFrom = "photo";
    entry.fitKey = step;
    post.media.push_back(entry);
    return post;
  }
  RenditionResult result(const Post& post, const std::string& step) {
    RenditionResult r{marked(post, step), {}};
    if (auto found = supersede.find(step); found != supersede.end()) r.superseded = found->second;
    return r;
  }

  RenditionSteps recordingSteps() {
    RenditionSteps s;
    s.withTextCardChoices = [this](const Post& p, const ComposerState&, const AppSettings&) {
      record("withTextCardChoices " + p.id);
      return p;
    };
    s.withCardDesigns = [this](const Post& p, const ComposerState&, const AppSettings&) {
      record("withCardDesigns " + p.id);
      return p;
    };
    s.withoutAudioRenditions = [this](const Post& p, bool keepFiles) {
      record("withoutAudioRenditions " + p.id + (keepFiles ? " keepFiles" : " deleteFiles"));
      return RenditionResult{p, {}};
    };
    s.attachTextCards = [this](const Post& p, const AppSettings&, const ComposerState* choices) {
      record("attachTextCards " + p.id + (choices ? " composer" : " stored"));
      if (textCardGate) textCardGate->pass();
      if (throwIn == "attachTextCards") throw std::runtime_error("card painter crashed");
      return result(p, "card");
    };
    s.attachFittedPhotos = [this](const Post& p, const AppSettings&) {
      record("attachFittedPhotos " + p.id);
      return result(p, "fitted");
    };
    s.captionChoicesOfSavedPost = [this](const Post& p) {
      record("captionChoicesOfSavedPost " + p.id);
      return std::map<std::string, bool>{{"instagram", true}};
    };
    s.attachCaptionedPhotos = [this](const Post& p, const AppSettings&, const CaptionRun& run) {
      std::string choices = run.choices ? std::to_string(run.choices->size()) : "none";
      record("attachCaptionedPhotos " + p.id + " choices=" + choices +
             (run.composeVideos ? " videos" : " noVideos"));
      if (throwIn == "attachCaptionedPhotos") throw std::runtime_error("caption failed");
      return result(p, "caption");
    };
    s.attachAudioRenditions = [this](const Post& p, const AppSettings&, const AudioRun& run) {
      record("attachAudioRenditions " + p.id + (run.render ? " render" : " noRender"));
      return result(p, "audio");
    };
    s.attachShrunkVideos = [this](const Post& p, const AppSettings&, const ShrinkRun& run) {
      record("attachShrunkVideos " + p.id +
             (run.onlyAccountIds ? " accounts=" + std::to_string(run.onlyAccountIds->size())
                                 : std::string(" every")));
      return result(p, "shrunk");
    };
    s.withoutTextCards = [this](const Post& p) {
      record("withoutTextCards " + p.id);
      Post out = p;
      std::erase_if(out.media, [](const MediaAttachment& m) { return m.generated; });
      return out;
    };
    return s;
  }

  PostRenditions renditions() {
    return PostRenditions(
        services, steps, [] { return AppSettings{}; }, Logger("renditions"));
  }

  Post storedPost(const std::string& id, PostStatus status = PostStatus::draft) {
    Post post;
    post.id = id;
    post.text = "Hello";
    post.status = status;
    MediaAttachment photo;
    photo.id = "photo";
    photo.path = "/nowhere/photo.jpg";
    photo.mimeType = "image/jpeg";
    post.media.push_back(photo);
    post.targets.push_back(PostTarget{.accountId = "a1"});
    posts->upsert(post);
    return post;
  }

  // A file in the media folder, as a rendition's.
  fs::path mediaFile(const std::string& name) {
    const fs::path path = services.storage->mediaFolder() / name;
    std::ofstream(path) << "rendition";
    return path;
  }

  std::vector<std::string> mediaIds(const std::string& postId) {
    std::vector<std::string> ids;
    const auto post = posts->get(postId);
    for (const auto& m : post->media) ids.push_back(m.id);
    return ids;
  }

  RenditionSteps steps;
  std::mutex callsMutex;
  std::vector<std::string> calls;
  std::map<std::string, std::vector<fs::path>> supersede;  // by step marker
  std::string throwIn;
  std::shared_ptr<Gate> textCardGate;
  ComposerState composer;
};

TEST_F(PostRenditionsTest, EachSequenceRunsItsStepsInOrder) {
  auto r = renditions();
  const auto store = [this](const Post& p) {
    record("store " + p.id);
    posts->upsert(p);
  };
  Post fresh;
  fresh.id = "new";

  r.save(fresh, PostStatus::draft, composer, AppSettings{}, store);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{
                             "withTextCardChoices new", "withCardDesigns new",
                             "withoutAudioRenditions new keepFiles", "attachTextCards new composer",
                             "attachFittedPhotos new", "attachCaptionedPhotos new choices=0 videos",
                             "attachAudioRenditions new render", "store new"}));

  r.save(fresh, PostStatus::scheduled, composer, AppSettings{}, store);
  const auto scheduled = takeCalls();
  ASSERT_EQ(scheduled.size(), 9u);
  EXPECT_EQ(scheduled[7], "attachShrunkVideos new every");
  EXPECT_EQ(scheduled[8], "store new");

  storedPost("p");
  ASSERT_TRUE(r.prepareForPublish("p", store));
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{
                             "withoutAudioRenditions p keepFiles", "attachTextCards p stored",
                             "captionChoicesOfSavedPost p", "attachFittedPhotos p",
                             "attachCaptionedPhotos p choices=1 noVideos",
                             "attachAudioRenditions p render", "store p"}));

  ASSERT_TRUE(
      r.shrinkForRun("p", ShrinkRun{.onlyAccountIds = std::vector<std::string>{"a1"}}, store));
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"attachShrunkVideos p accounts=1", "store p"}));

  r.fitPhotosOfSavedPost("p");
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{
                             "captionChoicesOfSavedPost p", "withoutAudioRenditions p keepFiles",
                             "attachFittedPhotos p", "attachCaptionedPhotos p choices=1 noVideos",
                             "attachAudioRenditions p noRender", "attachShrunkVideos p every"}));

  const Post opened = r.withoutRenditions(*posts->get("p"));
  EXPECT_EQ(takeCalls(),
            (std::vector<std::string>{"withoutAudioRenditions p keepFiles", "withoutTextCards p"}));
  EXPECT_EQ(opened.media.size(), 1u);
}

TEST_F(PostRenditionsTest, MissingStepsLeaveThePostAsItIs) {
  steps = {};
  auto r = renditions();
  const Post stored = storedPost("p");
  const auto prepared = r.prepareForPublish("p", [this](const Post& p) { posts->upsert(p); });
  ASSERT_TRUE(prepared);
  EXPECT_EQ(*prepared, stored);
  EXPECT_EQ(r.withoutRenditions(stored), stored);
  EXPECT_FALSE(r.prepareForPublish("missing", [](const Post&) { FAIL(); }));
}

TEST_F(PostRenditionsTest, ASaveReusesTheRenditionsOfTheStoredDraftOnly) {
  auto r = renditions();
  Post stored = storedPost("p");
  stored.media.push_back(marked(stored, "old").media.back());
  posts->upsert(stored);
  Post composed = stored;
  composed.media.resize(1);  // the composer holds only the user's media

  const Post saved = r.save(composed, PostStatus::draft, composer, AppSettings{},
                            [this](const Post& p) { posts->upsert(p); });
  EXPECT_EQ(saved.media[1].id, "old-1");

  stored.status = PostStatus::published;
  posts->upsert(stored);
  const Post again = r.save(composed, PostStatus::draft, composer, AppSettings{},
                            [this](const Post& p) { posts->upsert(p); });
  EXPECT_EQ(again.media[1].id, "card-1");  // nothing of a published post is carried over
}

TEST_F(PostRenditionsTest, SupersededFilesAreDeletedOnlyOnceTheNewPostIsStored) {
  auto r = renditions();
  storedPost("p");
  const fs::path oldCard = mediaFile("old-card.jpg");
  const fs::path oldCaption = mediaFile("old-caption.jpg");
  supersede["card"] = {oldCard};
  supersede["caption"] = {oldCaption};

  bool presentAtStore = false;
  r.prepareForPublish("p", [&](const Post& p) {
    presentAtStore = fs::exists(oldCard) && fs::exists(oldCaption);
    posts->upsert(p);
  });
  EXPECT_TRUE(presentAtStore);
  EXPECT_FALSE(fs::exists(oldCard));
  EXPECT_FALSE(fs::exists(oldCaption));
}

TEST_F(PostRenditionsTest, AFailedStoreOrStepDeletesNothingAndLeavesTheStoredPost) {
  const fs::path oldCard = mediaFile("old-card.jpg");
  supersede["card"] = {oldCard};
  supersede["fitted"] = {mediaFile("old-fitted.jpg")};
  const Post stored = storedPost("p");
  auto r = renditions();

  EXPECT_THROW(
      r.prepareForPublish("p", [](const Post&) -> void { throw std::runtime_error("disk full"); }),
      std::runtime_error);
  EXPECT_THROW(r.save(stored, PostStatus::draft, composer, AppSettings{},
                      [](const Post&) -> void { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  EXPECT_EQ(*posts->get("p"), stored);
  EXPECT_EQ(mediaFiles(), (std::vector<std::string>{"old-card.jpg", "old-fitted.jpg"}));

  // A step that throws after an earlier one superseded a file: the re-preparation gives up
  // quietly, keeps the stored post and its files.
  throwIn = "attachCaptionedPhotos";
  r.fitPhotosOfSavedPost("p");
  EXPECT_EQ(*posts->get("p"), stored);
  EXPECT_EQ(mediaFiles(), (std::vector<std::string>{"old-card.jpg", "old-fitted.jpg"}));
}

TEST_F(PostRenditionsTest, AFileAStoredPostStillNamesIsKept) {
  auto r = renditions();
  storedPost("p");
  const fs::path shared = mediaFile("shared.jpg");
  const fs::path alone = mediaFile("alone.jpg");
  Post other = storedPost("other");
  other.media[0].path = shared.string();
  posts->upsert(other);
  supersede["fitted"] = {shared, alone, alone};

  r.fitPhotosOfSavedPost("p");
  EXPECT_TRUE(fs::exists(shared));
  EXPECT_FALSE(fs::exists(alone));
}

TEST_F(PostRenditionsTest, SequencesOfOnePostRunOneAfterTheOtherOnTheStoredResult) {
  auto r = renditions();
  storedPost("p");
  textCardGate = std::make_shared<Gate>();
  auto publish = std::async(std::launch::async, [&] {
    return r.prepareForPublish("p", [this](const Post& p) { posts->upsert(p); });
  });
  // Held at the gate of its card step, not merely started.
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(callsMutex);
    return r.queued("p") == 1 && !calls.empty() && calls.back() == "attachTextCards p stored";
  }));
  auto refit = std::async(std::launch::async, [&] { r.fitPhotosOfSavedPost("p"); });
  ASSERT_TRUE(waitUntil([&] { return r.queued("p") == 2; }));
  {
    std::lock_guard lock(callsMutex);
    EXPECT_EQ(calls.back(), "attachTextCards p stored");  // the second waits at the door
  }
  textCardGate->open();
  publish.get();
  refit.get();

  const auto order = takeCalls();
  ASSERT_EQ(order.size(), 12u);
  EXPECT_EQ(order[5], "attachAudioRenditions p render");
  EXPECT_EQ(order[6], "captionChoicesOfSavedPost p");
  // The re-preparation started from what the publish stored, and added to it.
  EXPECT_EQ(mediaIds("p"),
            (std::vector<std::string>{"photo", "card-1", "fitted-2", "caption-3", "audio-4",
                                      "fitted-5", "caption-6", "audio-7", "shrunk-8"}));
  EXPECT_EQ(r.queued("p"), 0);
}

TEST_F(PostRenditionsTest, APostHeldInItsSequenceDoesNotHoldAnother) {
  auto r = renditions();
  storedPost("a");
  storedPost("b");
  textCardGate = std::make_shared<Gate>();
  auto held = std::async(std::launch::async, [&] {
    return r.prepareForPublish("a", [this](const Post& p) { posts->upsert(p); });
  });
  ASSERT_TRUE(waitUntil([&] { return r.queued("a") == 1 && callCount() > 0; }));
  r.fitPhotosOfSavedPost("b");  // would hang here if the posts shared one queue
  EXPECT_EQ(posts->get("b")->media.size(), 5u);
  EXPECT_EQ(r.queued("a"), 1);
  textCardGate->open();
  EXPECT_TRUE(held.get());
}

TEST_F(PostRenditionsTest, ASavedPostWithoutMediaOfItsOwnIsNotPreparedAgain) {
  auto r = renditions();
  r.fitPhotosOfSavedPost("missing");
  Post cardOnly = storedPost("cards");
  cardOnly.media = {marked(cardOnly, "card").media.back()};
  cardOnly.media[0].derivedFrom.reset();
  posts->upsert(cardOnly);
  r.fitPhotosOfSavedPost("cards");
  EXPECT_TRUE(takeCalls().empty());
  EXPECT_EQ(*posts->get("cards"), cardOnly);
}

// A picture drawn without the font: a card carries "customFontFallback", a caption "fontFallback".
MediaAttachment drawnWithFallback(const std::string& id, bool card) {
  MediaAttachment m;
  m.id = id;
  m.path = "/nowhere/" + id;
  m.generated = true;
  if (card) {
    m.renderParameters = Json{{"kind", "textCard"}, {"customFontFallback", true}};
  } else {
    m.derivedFrom = "photo";
    m.fitKey = "caption|instagram|photo|1";
    m.renderParameters = Json{{"kind", "caption"}, {"fontFallback", true}};
  }
  return m;
}

TEST_F(PostRenditionsTest, AnArrivedFontRemakesTheCardsAndCaptionsOfDraftsAndScheduledPosts) {
  struct Case {
    std::string id;
    PostStatus status;
    bool card;
    bool caption;
    bool held;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"draft-card",
       PostStatus::draft,
       true,
       false,
       false,
       {"attachTextCards draft-card stored", "store"}},
      {"sched-both",
       PostStatus::scheduled,
       true,
       true,
       false,
       {"attachTextCards sched-both stored", "store", "captionChoicesOfSavedPost sched-both",
        "withoutAudioRenditions sched-both keepFiles", "attachFittedPhotos sched-both",
        "attachCaptionedPhotos sched-both choices=1 noVideos",
        "attachAudioRenditions sched-both noRender", "attachShrunkVideos sched-both every"}},
      {"draft-caption",
       PostStatus::draft,
       false,
       true,
       false,
       {"captionChoicesOfSavedPost draft-caption", "withoutAudioRenditions draft-caption keepFiles",
        "attachFittedPhotos draft-caption",
        "attachCaptionedPhotos draft-caption choices=1 noVideos",
        "attachAudioRenditions draft-caption noRender", "attachShrunkVideos draft-caption every"}},
      {"published", PostStatus::published, true, true, false, {}},
      {"held", PostStatus::scheduled, true, true, true, {}},
      {"plain", PostStatus::draft, false, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Post post = storedPost(c.id, c.status);
    if (c.card) post.media.push_back(drawnWithFallback("card", true));
    if (c.caption) post.media.push_back(drawnWithFallback("captioned", false));
    if (c.held) post.targets[0].status = TargetStatus::heldByPlatform;
    posts->upsert(post);
    auto r = renditions();
    const int count = r.remakePicturesDrawnWithout(
        "Lora", [](const MediaAttachment& m, const std::string& family) {
          return family == "Lora" && m.renderParameters &&
                 (m.renderParameters->contains("customFontFallback") ||
                  m.renderParameters->contains("fontFallback"));
        });
    EXPECT_EQ(count, c.expected.empty() ? 0 : 1);
    std::vector<std::string> expected = c.expected;
    // Store calls of the card remake go through the repository: no record of their own.
    std::erase(expected, "store");
    EXPECT_EQ(takeCalls(), expected);
    posts->delete_(c.id);
  }
}

TEST_F(PostRenditionsTest, AFailingPostDoesNotStopTheRemakeOfTheOthers) {
  Post first = storedPost("first");
  first.media.push_back(drawnWithFallback("card", true));
  posts->upsert(first);
  Post second = storedPost("second");
  second.media.push_back(drawnWithFallback("card", true));
  posts->upsert(second);
  throwIn = "attachTextCards";
  auto r = renditions();
  const int count = r.remakePicturesDrawnWithout(
      "Lora", [](const MediaAttachment& m, const std::string&) { return m.id == "card"; });
  EXPECT_EQ(count, 0);
  EXPECT_EQ(takeCalls().size(), 2u);  // both were tried
  EXPECT_EQ(*posts->get("first"), first);
}

// A step that makes a real file, as the drawing steps do.
RenditionResult withNewFile(const Post& post, const fs::path& folder, const std::string& id) {
  Post out = post;
  MediaAttachment copy;
  copy.id = id;
  copy.path = (folder / (id + ".jpg")).string();
  std::ofstream(copy.path) << "copy";
  copy.generated = true;
  copy.derivedFrom = "photo";
  copy.fitKey = id;
  out.media.push_back(copy);
  return RenditionResult{out, {}};
}

TEST_F(PostRenditionsTest, FilesARunMadeAreJournaledUntilStoredAndGoneWhenItFails) {
  const fs::path folder = services.storage->mediaFolder();
  const fs::path journal = fs::path(dir.path().toStdString()) / "rendition-journal.json";
  std::vector<std::string> journaledDuringStore;
  steps = {};
  steps.attachFittedPhotos = [&](const Post& p, const AppSettings&) {
    return withNewFile(p, folder, "fitted-" + p.id);
  };
  steps.attachCaptionedPhotos = [&](const Post& p, const AppSettings&, const CaptionRun&) {
    if (!throwIn.empty()) throw std::runtime_error("caption failed");
    return RenditionResult{p, {}};
  };
  auto r = renditions();
  storedPost("p");
  r.prepareForPublish("p", [&](const Post& p) {
    journaledDuringStore =
        Json::parse(std::ifstream(journal))["runs"].begin()->get<std::vector<std::string>>();
    posts->upsert(p);
  });
  EXPECT_EQ(journaledDuringStore, std::vector<std::string>{(folder / "fitted-p.jpg").string()});
  EXPECT_TRUE(fs::exists(folder / "fitted-p.jpg"));
  EXPECT_TRUE(Json::parse(std::ifstream(journal))["runs"].empty()) << "stored: nothing to undo";

  // A run that never stores leaves nothing of what it made.
  storedPost("q");
  EXPECT_THROW(r.prepareForPublish("q", [](const Post&) { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  EXPECT_FALSE(fs::exists(folder / "fitted-q.jpg"));
  throwIn = "attachCaptionedPhotos";
  r.fitPhotosOfSavedPost("q");
  EXPECT_FALSE(fs::exists(folder / "fitted-q.jpg"));
  EXPECT_TRUE(Json::parse(std::ifstream(journal))["runs"].empty());
}

// A step names what it will write before writing it, so a process killed in the middle of the
// step leaves a journaled file, and the run's end takes what the step wrote and let go.
TEST_F(PostRenditionsTest, FilesAStepWillWriteAreJournaledBeforeTheirFirstByte) {
  const fs::path folder = services.storage->mediaFolder();
  const fs::path journal = fs::path(dir.path().toStdString()) / "rendition-journal.json";
  std::vector<std::string> journaledBeforeWriting;
  steps = {};
  steps.attachShrunkVideos = [&](const Post& p, const AppSettings&, const ShrinkRun&) {
    const fs::path copy = folder / ("shrunk-" + p.id + ".mp4");
    const fs::path frame = folder / ("frame-" + p.id + ".png");
    noteRenditionOutputs({copy, frame});
    journaledBeforeWriting =
        Json::parse(std::ifstream(journal))["runs"].begin()->get<std::vector<std::string>>();
    std::ofstream(frame) << "frame";
    std::ofstream(fs::path(copy.string() + ".part")) << "half";
    if (throwIn == "attachShrunkVideos") throw std::runtime_error("the engine failed");
    fs::rename(copy.string() + ".part", copy);
    Post out = p;
    MediaAttachment made;
    made.id = "shrunk-" + p.id;
    made.path = copy.string();
    made.generated = true;
    made.derivedFrom = "photo";
    made.fitKey = "shrunk|photo|1";
    out.media.push_back(made);
    return RenditionResult{out, {}};
  };
  auto r = renditions();
  storedPost("p");
  r.fitPhotosOfSavedPost("p");
  EXPECT_EQ(journaledBeforeWriting, (std::vector<std::string>{(folder / "shrunk-p.mp4").string(),
                                                              (folder / "frame-p.png").string()}));
  EXPECT_TRUE(fs::exists(folder / "shrunk-p.mp4"));
  EXPECT_FALSE(fs::exists(folder / "frame-p.png")) << "written, let go and never stored";
  EXPECT_TRUE(Json::parse(std::ifstream(journal))["runs"].empty());

  storedPost("q");
  throwIn = "attachShrunkVideos";
  r.fitPhotosOfSavedPost("q");
  for (const char* name : {"shrunk-q.mp4", "shrunk-q.mp4.part", "frame-q.png"})
    EXPECT_FALSE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(Json::parse(std::ifstream(journal))["runs"].empty());

  // A step called outside any sequence notes nothing and does not fail.
  EXPECT_NO_THROW(noteRenditionOutput(folder / "alone.mp4"));
  EXPECT_FALSE(fs::exists(journal) && Json::parse(std::ifstream(journal))["runs"].dump().find(
                                          "alone") != std::string::npos);
}

TEST_F(PostRenditionsTest, TheNextStartDeletesWhatADeadProcessMadeAndNeverStored) {
  const fs::path folder = services.storage->mediaFolder();
  const fs::path orphan = mediaFile("orphan.jpg");
  // What the video engine was writing under a journaled name when the process died.
  const fs::path half = mediaFile("orphan.jpg.part");
  const fs::path kept = mediaFile("kept.jpg");
  const fs::path unlisted = mediaFile("unlisted.jpg");
  Post p = storedPost("p");
  p.media[0].path = kept.string();  // stored before the process died: it stays
  posts->upsert(p);
  services.storage->writeJson("rendition-journal.json",
                              Json{{"runs", {{"run-1", {orphan.string(), kept.string()}}}}});

  auto r = renditions();
  r.sweepOrphans();
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_FALSE(fs::exists(half));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(unlisted));
  EXPECT_TRUE(services.storage->readJson("rendition-journal.json")->at("runs").empty());
}

}  // namespace
}  // namespace tolvara::testing

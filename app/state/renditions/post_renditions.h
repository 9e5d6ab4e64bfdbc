// Runs the rendition steps in their fixed order for each occasion that prepares a post, one
// sequence per post at a time: each reads the post as stored at its turn, stores its result and
// only then deletes what its steps let go. Otherwise a save and a scheduled re-preparation of the
// same draft would delete each other's files.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/post.h"
#include "state/app_settings.h"
#include "state/renditions/rendition_result.h"
#include "state/renditions/rendition_services.h"
#include "util/cancellation_signal.h"
#include "util/logger.h"

namespace tolvara {

struct ComposerState;

// How the caption step runs. Absent choices or style: read back from the post.
struct CaptionRun {
  std::optional<std::map<std::string, bool>> choices{};  // by platform id
  std::optional<Json> style{};
  bool composeVideos = true;
};

struct AudioRun {
  bool render = true;
};

struct ShrinkRun {
  // Reports per account id (any thread); may be empty.
  std::function<void(const std::string& accountId, const std::string& message)> onProgress{};
  std::shared_ptr<CancellationSignal> cancellation{};
  // Only these accounts' targets; absent: every target.
  std::optional<std::vector<std::string>> onlyAccountIds{};
};

// The steps the sequences run, one member per operation. An unset member is skipped: the post
// passes unchanged, so a step that does not exist yet costs nothing.
struct RenditionSteps {
  // Choice keys a save writes into the targets; no files.
  std::function<Post(const Post&, const ComposerState&, const AppSettings&)> withTextCardChoices;
  std::function<Post(const Post&, const ComposerState&, const AppSettings&)> withCardDesigns;
  std::function<RenditionResult(const Post&, bool keepFiles)> withoutAudioRenditions;
  // Null choices: every choice is read back from the post.
  std::function<RenditionResult(const Post&, const AppSettings&, const ComposerState* choices)>
      attachTextCards;
  std::function<RenditionResult(const Post&, const AppSettings&)> attachFittedPhotos;
  std::function<std::map<std::string, bool>(const Post&)> captionChoicesOfSavedPost;
  std::function<RenditionResult(const Post&, const AppSettings&, const CaptionRun&)>
      attachCaptionedPhotos;
  std::function<RenditionResult(const Post&, const AppSettings&, const AudioRun&)>
      attachAudioRenditions;
  std::function<RenditionResult(const Post&, const AppSettings&, const ShrinkRun&)>
      attachShrunkVideos;
  // The undo at opening; deletes nothing.
  std::function<Post(const Post&)> withoutTextCards;
};

class PostRenditions {
 public:
  using Store = std::function<void(const Post&)>;

  // `settings` answers the settings in force (any thread).
  PostRenditions(RenditionServices services, RenditionSteps steps,
                 std::function<AppSettings()> settings, Logger log);

  // The composer's save. `post` is the composer's post with its mention defaults; the steps see
  // it followed by the renditions of the stored version while that is a draft or scheduled.
  // `store` stores the result (the caller's repository); answers the stored post. A failure of a
  // step or of `store` reaches the caller and deletes nothing.
  Post save(const Post& post, PostStatus status, const ComposerState& choices,
            const AppSettings& settings, const Store& store);

  // Before a stored post is published: every step but the shrinking, then `store`. Nothing when
  // no post has the id.
  std::optional<Post> prepareForPublish(const std::string& postId, const Store& store);
  // Once the run has started: the shrunk videos for the run's accounts, then `store`.
  std::optional<Post> shrinkForRun(const std::string& postId, const ShrinkRun& run,
                                   const Store& store);

  // Prepares a stored post again (the scheduler before a due run, an arrived font). Never fails:
  // a failure is logged and leaves the stored post as it was.
  void fitPhotosOfSavedPost(const std::string& postId);

  // Draws again, in the stored drafts and scheduled posts, the pictures drawn without `family`;
  // answers how many posts were handled. `drawnWithout` tells such a picture.
  int remakePicturesDrawnWithout(
      const std::string& family,
      const std::function<bool(const MediaAttachment&, const std::string& family)>& drawnWithout);

  // The post without any rendition, for the composer; no file is touched.
  [[nodiscard]] Post withoutRenditions(const Post& post) const;

  // How many sequences of the post are running or waiting (tests watch the queue with it).
  [[nodiscard]] int queued(const std::string& postId) const;

  // Deletes the files that sequences of an earlier process made and never stored, because the
  // process died in between: the journal names them. A file a stored post names stays. Run
  // once at start, on a worker.
  void sweepOrphans();

 private:
  class Turn;
  struct Lane {
    bool busy = false;
    int users = 0;
  };
  struct Collected;

  [[nodiscard]] Turn enter(const std::string& postId);
  void leave(const std::string& postId);
  // Stores the post, then deletes the superseded files no stored post refers to.
  void finish(Collected& run, const Store& store);
  void deleteUnreferenced(const std::vector<std::filesystem::path>& superseded);
  void storeWithRepository(const Post& post) const;
  // The journal of files made by sequences that have not stored yet, by run id:
  // "rendition-journal.json" in the data folder.
  void journal(const std::string& runId, const std::vector<std::filesystem::path>& created);
  void forget(const std::string& runId);
  void loadJournal();   // journalMutex_ held
  void writeJournal();  // journalMutex_ held

  RenditionServices services_;
  RenditionSteps steps_;
  std::function<AppSettings()> settings_;
  Logger log_;

  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::map<std::string, Lane> lanes_;

  std::mutex journalMutex_;
  bool journalLoaded_ = false;
  std::map<std::string, std::vector<std::string>> ownRuns_;        // this process's
  std::map<std::string, std::vector<std::string>> inheritedRuns_;  // an earlier process's
};

}  // namespace tolvara

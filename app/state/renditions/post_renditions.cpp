#include "state/renditions/post_renditions.h"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>

#include "http/safe_details.h"
#include "media/rendition_keys.h"
#include "state/composer/composer_state.h"
#include "state/renditions/rendition_outputs.h"
#include "util/clock.h"
#include "util/uuid.h"

namespace tolvara {

namespace {

// The video engine writes a file under its name with ".part" appended and renames it once it is
// whole: a process killed while it wrote leaves that file.
std::vector<std::filesystem::path> withEnginePartials(std::vector<std::filesystem::path> paths) {
  const std::size_t count = paths.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::filesystem::path partial = paths[i];
    partial += ".part";
    paths.push_back(std::move(partial));
  }
  return paths;
}

std::string errorText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return safeDetails(e.what());
  } catch (...) {
  }
  return "unknown error";
}

bool preparedAgainAfterFont(const Post& post) {
  if (post.status != PostStatus::draft && post.status != PostStatus::scheduled) return false;
  return std::none_of(post.targets.begin(), post.targets.end(), [](const PostTarget& target) {
    return target.status == TargetStatus::heldByPlatform;
  });
}

}  // namespace

// Holds the post's lane for one sequence; the next sequence of the post waits until it ends.
class PostRenditions::Turn {
 public:
  Turn(PostRenditions& owner, std::string postId) : owner_(&owner), postId_(std::move(postId)) {}
  Turn(Turn&& other) noexcept : owner_(other.owner_), postId_(std::move(other.postId_)) {
    other.owner_ = nullptr;
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  Turn& operator=(Turn&&) = delete;
  ~Turn() {
    if (owner_) owner_->leave(postId_);
  }

 private:
  PostRenditions* owner_;
  std::string postId_;
};

// The post as the steps leave it, every file they superseded on the way, and the files they
// made. Those are journaled until the post is stored, each as soon as a step says it will write
// it; a run that ends without storing deletes them again (unless a stored post names them).
struct PostRenditions::Collected : RenditionOutputs {
  Collected(PostRenditions& owner, Post start)
      : post(std::move(start)), owner_(owner), hearing_(*this) {
    for (const MediaAttachment& m : post.media) known_.insert(m.path);
  }
  Collected(const Collected&) = delete;
  Collected& operator=(const Collected&) = delete;
  ~Collected() override {
    if (created_.empty() && written_.empty()) return;
    try {
      // Stored, only what a step wrote and then let go is left; the stored post keeps the rest.
      if (!stored_) {
        owner_.deleteUnreferenced(withEnginePartials(journaled()));
      } else if (auto leftovers = existing(withEnginePartials(writtenOnly())); !leftovers.empty()) {
        owner_.deleteUnreferenced(leftovers);
      }
      owner_.forget(runId_);
    } catch (const std::exception& error) {
      owner_.log_.warn("Could not clean up after preparing " + post.id + ": " +
                       safeDetails(error.what()));
    }
  }

  // A step's jobs announce their files from the workers they run on.
  void willWrite(const std::vector<std::filesystem::path>& paths) override {
    std::lock_guard lock(notes_);
    written_.insert(written_.end(), paths.begin(), paths.end());
    if (runId_.empty()) runId_ = uuidV7(systemClock());
    owner_.journal(runId_, journaled());
  }

  void take(RenditionResult result) {
    post = std::move(result.post);
    superseded.insert(superseded.end(), result.superseded.begin(), result.superseded.end());
    std::lock_guard lock(notes_);
    bool more = false;
    for (const MediaAttachment& m : post.media) {
      // A background copy is the user's own photo under another record: never ours to delete.
      if (!m.generated || m.path.empty() || isTextCardBackground(m)) continue;
      if (!known_.insert(m.path).second) continue;
      created_.emplace_back(m.path);
      more = true;
    }
    if (!more) return;
    if (runId_.empty()) runId_ = uuidV7(systemClock());
    owner_.journal(runId_, journaled());
  }
  void stored() { stored_ = true; }
  // An entry taken over from the stored post: not made by this run.
  void carry(const MediaAttachment& media) {
    known_.insert(media.path);
    post.media.push_back(media);
  }

  Post post;
  std::vector<std::filesystem::path> superseded{};

 private:
  std::vector<std::filesystem::path> journaled() const {
    std::vector<std::filesystem::path> paths = created_;
    for (const auto& path : written_) {
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    return paths;
  }

  // Announced but never found in the post: a frame, a failed attempt, a copy a step let go.
  std::vector<std::filesystem::path> writtenOnly() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& path : written_) {
      if (std::find(created_.begin(), created_.end(), path) == created_.end())
        paths.push_back(path);
    }
    return paths;
  }

  static std::vector<std::filesystem::path> existing(std::vector<std::filesystem::path> paths) {
    std::erase_if(paths, [](const std::filesystem::path& path) {
      std::error_code error;
      return !std::filesystem::exists(path, error);
    });
    return paths;
  }

  PostRenditions& owner_;
  std::set<std::string> known_;
  std::vector<std::filesystem::path> created_;  // found in the post after a step
  std::vector<std::filesystem::path> written_;  // announced by a step before writing
  std::mutex notes_;  // written_ and runId_, which the step's jobs reach from their workers
  std::string runId_;
  bool stored_ = false;
  RenditionOutputsScope hearing_;
};

namespace {
constexpr const char* kJournalName = "rendition-journal.json";
}  // namespace

void PostRenditions::loadJournal() {
  if (journalLoaded_) return;
  journalLoaded_ = true;
  const auto json = services_.storage->readJson(kJournalName);
  if (!json) return;
  const auto runs = json->find("runs");
  if (runs == json->end() || !runs->is_object()) return;
  for (const auto& [id, files] : runs->items()) {
    if (!files.is_array()) continue;
    std::vector<std::string>& paths = inheritedRuns_[id];
    for (const Json& file : files) {
      if (file.is_string()) paths.push_back(file.get<std::string>());
    }
  }
}

void PostRenditions::writeJournal() {
  Json runs = Json::object();
  for (const auto* source : {&inheritedRuns_, &ownRuns_}) {
    for (const auto& [id, paths] : *source) runs[id] = paths;
  }
  services_.storage->writeJson(kJournalName, Json{{"runs", runs}});
}

void PostRenditions::journal(const std::string& runId,
                             const std::vector<std::filesystem::path>& created) {
  std::lock_guard lock(journalMutex_);
  loadJournal();
  std::vector<std::string>& paths = ownRuns_[runId];
  paths.clear();
  for (const auto& path : created) paths.push_back(path.string());
  writeJournal();
}

void PostRenditions::forget(const std::string& runId) {
  std::lock_guard lock(journalMutex_);
  if (ownRuns_.erase(runId) == 0) return;
  writeJournal();
}

void PostRenditions::sweepOrphans() {
  std::lock_guard lock(journalMutex_);
  try {
    loadJournal();
    if (inheritedRuns_.empty()) return;
    std::vector<std::filesystem::path> orphans;
    for (const auto& [id, paths] : inheritedRuns_)
      orphans.insert(orphans.end(), paths.begin(), paths.end());
    deleteUnreferenced(withEnginePartials(std::move(orphans)));
    inheritedRuns_.clear();
    writeJournal();
  } catch (const std::exception& error) {
    log_.warn("Could not clean up after an earlier preparation: " + safeDetails(error.what()));
  }
}

PostRenditions::PostRenditions(RenditionServices services, RenditionSteps steps,
                               std::function<AppSettings()> settings, Logger log)
    : services_(std::move(services)),
      steps_(std::move(steps)),
      settings_(std::move(settings)),
      log_(std::move(log)) {}

PostRenditions::Turn PostRenditions::enter(const std::string& postId) {
  std::unique_lock lock(mutex_);
  Lane& lane = lanes_[postId];
  ++lane.users;
  freed_.wait(lock, [&lane] { return !lane.busy; });
  lane.busy = true;
  return Turn(*this, postId);
}

void PostRenditions::leave(const std::string& postId) {
  {
    std::lock_guard lock(mutex_);
    auto found = lanes_.find(postId);
    if (found == lanes_.end()) return;
    found->second.busy = false;
    if (--found->second.users == 0) lanes_.erase(found);
  }
  freed_.notify_all();
}

int PostRenditions::queued(const std::string& postId) const {
  std::lock_guard lock(mutex_);
  const auto found = lanes_.find(postId);
  return found == lanes_.end() ? 0 : found->second.users;
}

void PostRenditions::storeWithRepository(const Post& post) const {
  services_.posts->upsert(post);
}

void PostRenditions::finish(Collected& run, const Store& store) {
  store(run.post);
  run.stored();
  deleteUnreferenced(run.superseded);
}

void PostRenditions::deleteUnreferenced(const std::vector<std::filesystem::path>& superseded) {
  if (superseded.empty()) return;
  // A file another stored post (or this one, again) still names stays: posts may share a file,
  // and a later step of the same run may have taken up what an earlier one let go.
  std::set<std::string> referenced;
  try {
    for (const Post& post : services_.posts->all()) {
      for (const MediaAttachment& media : post.media) {
        referenced.insert(std::filesystem::path(media.path).filename().string());
      }
    }
  } catch (const std::exception& error) {
    log_.warn("Could not look through the saved posts: " + safeDetails(error.what()));
    return;
  }
  std::set<std::filesystem::path> done;
  for (const auto& path : superseded) {
    if (path.empty() || !done.insert(path).second) continue;
    if (referenced.contains(path.filename().string())) continue;
    try {
      services_.storage->deleteMedia(path);
    } catch (const std::exception& error) {
      log_.warn("Could not delete " + path.filename().string() + ": " + safeDetails(error.what()));
    }
  }
}

Post PostRenditions::save(const Post& post, PostStatus status, const ComposerState& choices,
                          const AppSettings& settings, const Store& store) {
  Collected run(*this, post);
  if (steps_.withTextCardChoices)
    run.post = steps_.withTextCardChoices(run.post, choices, settings);
  if (steps_.withCardDesigns) run.post = steps_.withCardDesigns(run.post, choices, settings);

  const Turn turn = enter(post.id);
  // Read inside the turn: an earlier sequence of this post may just have replaced them.
  if (const auto stored = services_.posts->get(post.id);
      stored && (stored->status == PostStatus::draft || stored->status == PostStatus::scheduled)) {
    for (const MediaAttachment& media : stored->media) {
      if (media.generated) run.carry(media);
    }
  }
  if (steps_.withoutAudioRenditions) run.take(steps_.withoutAudioRenditions(run.post, true));
  if (steps_.attachTextCards) run.take(steps_.attachTextCards(run.post, settings, &choices));
  if (steps_.attachFittedPhotos) run.take(steps_.attachFittedPhotos(run.post, settings));
  if (steps_.attachCaptionedPhotos) {
    run.take(steps_.attachCaptionedPhotos(
        run.post, settings, CaptionRun{choices.captionOnPhoto, choices.captionStyle, true}));
  }
  if (steps_.attachAudioRenditions) {
    run.take(steps_.attachAudioRenditions(run.post, settings, AudioRun{}));
  }
  if (status == PostStatus::scheduled && steps_.attachShrunkVideos) {
    run.take(steps_.attachShrunkVideos(run.post, settings, ShrinkRun{}));
  }
  finish(run, store);
  return run.post;
}

std::optional<Post> PostRenditions::prepareForPublish(const std::string& postId,
                                                      const Store& store) {
  const Turn turn = enter(postId);
  auto stored = services_.posts->get(postId);
  if (!stored) return std::nullopt;
  const AppSettings settings = settings_();
  Collected run(*this, *stored);
  if (steps_.withoutAudioRenditions) run.take(steps_.withoutAudioRenditions(run.post, true));
  if (steps_.attachTextCards) run.take(steps_.attachTextCards(run.post, settings, nullptr));
  CaptionRun captions{.composeVideos = false};
  if (steps_.captionChoicesOfSavedPost)
    captions.choices = steps_.captionChoicesOfSavedPost(run.post);
  if (steps_.attachFittedPhotos) run.take(steps_.attachFittedPhotos(run.post, settings));
  if (steps_.attachCaptionedPhotos) {
    run.take(steps_.attachCaptionedPhotos(run.post, settings, captions));
  }
  if (steps_.attachAudioRenditions) {
    run.take(steps_.attachAudioRenditions(run.post, settings, AudioRun{}));
  }
  finish(run, store);
  return run.post;
}

std::optional<Post> PostRenditions::shrinkForRun(const std::string& postId, const ShrinkRun& shrink,
                                                 const Store& store) {
  const Turn turn = enter(postId);
  auto stored = services_.posts->get(postId);
  if (!stored) return std::nullopt;
  if (!steps_.attachShrunkVideos) return stored;
  Collected run(*this, *stored);
  run.take(steps_.attachShrunkVideos(run.post, settings_(), shrink));
  finish(run, store);
  return run.post;
}

void PostRenditions::fitPhotosOfSavedPost(const std::string& postId) {
  try {
    const Turn turn = enter(postId);
    const auto stored = services_.posts->get(postId);
    if (!stored) return;
    const bool ownMedia = std::any_of(stored->media.begin(), stored->media.end(),
                                      [](const MediaAttachment& m) { return !m.generated; });
    if (!ownMedia) return;
    const AppSettings settings = settings_();
    Collected run(*this, *stored);
    CaptionRun captions{.composeVideos = false};
    if (steps_.captionChoicesOfSavedPost) {
      captions.choices = steps_.captionChoicesOfSavedPost(run.post);
    }
    if (steps_.withoutAudioRenditions) run.take(steps_.withoutAudioRenditions(run.post, true));
    if (steps_.attachFittedPhotos) run.take(steps_.attachFittedPhotos(run.post, settings));
    if (steps_.attachCaptionedPhotos) {
      run.take(steps_.attachCaptionedPhotos(run.post, settings, captions));
    }
    if (steps_.attachAudioRenditions) {
      run.take(steps_.attachAudioRenditions(run.post, settings, AudioRun{.render = false}));
    }
    if (steps_.attachShrunkVideos) {
      run.take(steps_.attachShrunkVideos(run.post, settings, ShrinkRun{}));
    }
    finish(run, [this](const Post& post) { storeWithRepository(post); });
  } catch (...) {
    log_.warn("Could not fit the photos of " + postId + ": " + errorText(std::current_exception()));
  }
}

int PostRenditions::remakePicturesDrawnWithout(
    const std::string& family,
    const std::function<bool(const MediaAttachment&, const std::string&)>& drawnWithout) {
  std::vector<Post> posts;
  try {
    posts = services_.posts->all();
  } catch (const std::exception& error) {
    log_.warn("Could not look through the saved posts: " + safeDetails(error.what()));
    return 0;
  }
  int count = 0;
  for (const Post& listed : posts) {
    if (!preparedAgainAfterFont(listed)) continue;
    const auto without = [&](bool (*kind)(const MediaAttachment&)) {
      return std::any_of(listed.media.begin(), listed.media.end(), [&](const MediaAttachment& m) {
        return kind(m) && drawnWithout(m, family);
      });
    };
    const bool cards = without(isRenderedTextCard);
    const bool captions = without(isCaptionedCopy);
    const bool any = std::any_of(listed.media.begin(), listed.media.end(),
                                 [&](const MediaAttachment& m) { return drawnWithout(m, family); });
    if (!any) continue;
    try {
      if (cards && steps_.attachTextCards) {
        const Turn turn = enter(listed.id);
        // The post as stored now: a save may have replaced it since the list was read.
        const auto stored = services_.posts->get(listed.id);
        if (!stored || !preparedAgainAfterFont(*stored)) continue;
        Collected run(*this, *stored);
        run.take(steps_.attachTextCards(run.post, settings_(), nullptr));
        finish(run, [this](const Post& post) { storeWithRepository(post); });
      }
      if (captions) fitPhotosOfSavedPost(listed.id);
      ++count;
    } catch (...) {
      log_.warn("Could not make the pictures of " + listed.id +
                " again: " + errorText(std::current_exception()));
    }
  }
  return count;
}

Post PostRenditions::withoutRenditions(const Post& post) const {
  Post result = post;
  if (steps_.withoutAudioRenditions) result = steps_.withoutAudioRenditions(result, true).post;
  if (steps_.withoutTextCards) result = steps_.withoutTextCards(result);
  return result;
}

}  // namespace tolvara

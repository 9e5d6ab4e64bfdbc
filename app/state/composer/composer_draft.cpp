#include "state/composer/composer_draft.h"

#include <QTimer>

#include <filesystem>
#include <future>

#include "platform/app_storage.h"
#include "platform/desktop_integration.h"
#include "state/background.h"
#include "state/composer/composer_notifier.h"
#include "util/timestamp.h"

namespace tolvara {

namespace {

class QtDraftTimer : public ComposerDraftKeeper::Timer {
 public:
  QtDraftTimer() { timer_.setSingleShot(true); }
  void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    QObject::disconnect(connection_);
    connection_ = QObject::connect(&timer_, &QTimer::timeout, std::move(fire));
    timer_.start(delay);
  }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
  QMetaObject::Connection connection_;
};

Json draftFlagMap(const ChoiceMap& map) {
  Json json = Json::object();
  for (const auto& [key, on] : map) json[key] = on;
  return json;
}

ChoiceMap draftReadFlagMap(const Json& json, const char* key) {
  ChoiceMap map;
  const auto found = json.find(key);
  if (found == json.end() || !found->is_object()) return map;
  for (const auto& [name, value] : found->items()) {
    map[name] = value.is_boolean() && value.get<bool>();
  }
  return map;
}

std::optional<Json> draftReadObject(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_object()) return std::nullopt;
  return *found;
}

bool draftExactlyTrue(const Json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && found->is_boolean() && found->get<bool>();
}

template <typename E>
std::optional<E> draftReadName(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_string()) return std::nullopt;
  return enumFromName<E>(found->get_ref<const std::string&>());
}

// Keeps the damaged draft as "composer.json.bad"; an earlier damaged copy first moves to the next
// free "composer.json.bad.<n>", so none is overwritten. Answers whether the copy was made.
bool keepDamagedDraft(const AppStorage& storage) {
  namespace fs = std::filesystem;
  const std::string bad = std::string(kComposerDraftFile) + ".bad";
  const fs::path earlier = storage.root() / bad;
  std::error_code error;
  if (fs::exists(fs::symlink_status(earlier, error))) {
    for (int n = 1;; ++n) {
      const fs::path numbered = storage.root() / (bad + "." + std::to_string(n));
      if (fs::exists(fs::symlink_status(numbered, error))) continue;
      fs::rename(earlier, numbered, error);
      if (error) return false;  // never over the earlier copy
      break;
    }
  }
  return storage.keepDamagedCopy(kComposerDraftFile);
}

}  // namespace

bool isComposerBlank(const ComposerState& state) {
  return state.isEmpty() && !state.poll && !state.editingPostId && !state.article;
}

Json composerDraftToJson(const ComposerState& s, Timestamp now) {
  Json json = Json::object();
  json["v"] = 1;
  json["post"] = s.toPost(s.editingPostId.value_or("composer"), now, PostStatus::draft).toJson();
  if (s.editingPostId) json["editingPostId"] = *s.editingPostId;
  if (s.textCardTheme) json["textCardTheme"] = enumName(*s.textCardTheme);
  if (s.textCardFont) json["textCardFont"] = enumName(*s.textCardFont);
  if (!s.textCardBranded.empty()) json["textCardBranded"] = draftFlagMap(s.textCardBranded);
  if (!s.captionOnPhoto.empty()) json["captionOnPhoto"] = draftFlagMap(s.captionOnPhoto);
  if (s.differentiate) json["differentiate"] = true;
  if (!s.additionalParts.empty()) json["additionalParts"] = s.additionalParts;
  if (!s.mediaParts.empty()) {
    Json parts = Json::object();
    for (const auto& [id, part] : s.mediaParts) parts[id] = part;
    json["mediaParts"] = parts;
  }
  if (s.textCardAlignment) json["textCardAlignment"] = enumName(*s.textCardAlignment);
  if (!s.textCardHandle.empty()) json["textCardHandle"] = draftFlagMap(s.textCardHandle);
  if (s.captionStyle) json["captionStyle"] = *s.captionStyle;
  if (s.textCardBackground) json["textCardBackground"] = *s.textCardBackground;
  if (s.textCardEveryNetwork) json["textCardEveryNetwork"] = *s.textCardEveryNetwork;
  if (!s.textCardWithText.empty()) json["textCardWithText"] = draftFlagMap(s.textCardWithText);
  if (s.textCardCustomFont) json["textCardCustomFont"] = *s.textCardCustomFont;
  if (s.textCardDesign) json["textCardDesign"] = *s.textCardDesign;
  if (s.audioCardDesign) json["audioCardDesign"] = *s.audioCardDesign;
  if (!(s.textCardStyle == TextCardStyle{})) json["textCardStyle"] = s.textCardStyle.toJson();
  if (s.textCardDesignBeforeEdits) json["textCardDesignBeforeEdits"] = *s.textCardDesignBeforeEdits;
  if (s.automaticTargets) json["automaticTargets"] = true;
  if (!s.targetChoices.empty()) {
    Json choices = Json::object();
    for (const auto& [id, choice] : s.targetChoices) choices[id] = enumName(choice);
    json["targetChoices"] = choices;
  }
  // The post above is what a save would store: its targets take the post's time and only the
  // ticked accounts appear. The composer's own choices are kept as they are, beside it.
  json["selected"] = s.selected;
  if (!s.overrides.empty()) {
    Json versions = Json::object();
    for (const auto& [id, overrides] : s.overrides) versions[id] = overrides.toJson();
    json["overrides"] = versions;
  }
  if (s.scheduledAt) json["scheduledAt"] = formatTimestamp(*s.scheduledAt);
  return json;
}

std::optional<ComposerState> composerDraftFromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto postJson = json.find("post");
  if (postJson == json.end() || !postJson->is_object()) return std::nullopt;
  std::int64_t version = 0;
  if (const auto v = json.find("v"); v != json.end()) {
    if (!v->is_number_integer()) throw JsonReadError("\"v\" is not an integer");
    version = v->get<std::int64_t>();
  }
  if (version > 1) return std::nullopt;  // written by a newer version
  const Post post = Post::fromJson(*postJson);

  ComposerState s;
  if (const auto id = json.find("editingPostId"); id != json.end() && id->is_string()) {
    s.editingPostId = id->get<std::string>();
  }
  s.text = post.text;
  s.title = post.title;
  s.link = post.link;
  s.media = post.media;
  s.contentWarning = post.contentWarning;
  s.sensitive = post.sensitive;
  s.visibility = post.visibility;
  s.tags = post.tags;
  s.scheduledAt = post.scheduledAt;
  s.poll = post.poll;
  s.artwork = post.artwork;
  s.audioQuality = post.audioQuality;
  s.audioDetails = post.audioDetails;
  s.paragraphMedia = post.paragraphMedia;
  s.blockStyles = post.blockStyles;
  s.article = post.article;
  if (const auto selected = json.find("selected"); selected != json.end() && selected->is_array()) {
    for (const auto& id : *selected) {
      if (id.is_string() && !isSelected(s, id.get_ref<const std::string&>()))
        s.selected.push_back(id.get<std::string>());
    }
    if (const auto versions = json.find("overrides");
        versions != json.end() && versions->is_object()) {
      for (const auto& [id, value] : versions->items()) {
        if (!value.is_object()) continue;
        auto overrides = PostOverrides::fromJson(value);
        if (!overrides.isEmpty()) s.overrides[id] = std::move(overrides);
      }
    }
    s.scheduledAt.reset();
    if (const auto at = json.find("scheduledAt"); at != json.end() && at->is_string()) {
      s.scheduledAt = parseTimestamp(at->get_ref<const std::string&>());
    }
  } else {
    // Drafts from before the composer's own choices were kept beside the post.
    for (const auto& target : post.targets) {
      if (!isSelected(s, target.accountId)) s.selected.push_back(target.accountId);
      if (!target.overrides.isEmpty()) s.overrides[target.accountId] = target.overrides;
    }
  }
  s.textCardTheme = draftReadName<TextCardTheme>(json, "textCardTheme");
  s.textCardFont = draftReadName<TextCardFont>(json, "textCardFont");
  s.textCardAlignment = draftReadName<TextCardAlignment>(json, "textCardAlignment");
  s.textCardBranded = draftReadFlagMap(json, "textCardBranded");
  s.captionOnPhoto = draftReadFlagMap(json, "captionOnPhoto");
  s.textCardHandle = draftReadFlagMap(json, "textCardHandle");
  s.textCardWithText = draftReadFlagMap(json, "textCardWithText");
  s.differentiate = draftExactlyTrue(json, "differentiate");
  s.automaticTargets = draftExactlyTrue(json, "automaticTargets");
  if (const auto parts = json.find("additionalParts"); parts != json.end() && parts->is_array()) {
    for (const auto& part : *parts)
      s.additionalParts.push_back(part.is_string() ? part.get<std::string>() : part.dump());
  } else {
    s.additionalParts = post.additionalParts;
  }
  s.captionStyle = draftReadObject(json, "captionStyle");
  s.textCardBackground = draftReadObject(json, "textCardBackground");
  s.textCardCustomFont = draftReadObject(json, "textCardCustomFont");
  s.textCardDesign = draftReadObject(json, "textCardDesign");
  s.audioCardDesign = draftReadObject(json, "audioCardDesign");
  s.textCardDesignBeforeEdits = draftReadObject(json, "textCardDesignBeforeEdits");
  if (const auto every = json.find("textCardEveryNetwork");
      every != json.end() && every->is_boolean()) {
    s.textCardEveryNetwork = every->get<bool>();
  }
  s.textCardStyle =
      TextCardStyle::fromJson(json.contains("textCardStyle") ? json["textCardStyle"] : Json());
  if (const auto parts = json.find("mediaParts"); parts != json.end() && parts->is_object()) {
    for (const auto& [id, part] : parts->items()) {
      if (part.is_number_integer()) s.mediaParts[id] = part.get<std::int64_t>();
    }
  } else {
    s.mediaParts = post.mediaParts;
  }
  if (const auto choices = json.find("targetChoices");
      choices != json.end() && choices->is_object()) {
    for (const auto& [id, name] : choices->items()) {
      if (!name.is_string()) continue;
      if (auto choice = enumFromName<TargetChoice>(name.get_ref<const std::string&>())) {
        s.targetChoices[id] = *choice;
      }
    }
  }
  return s;
}

ComposerDraftKeeper::ComposerDraftKeeper(std::shared_ptr<AppStorage> storage,
                                         ComposerNotifier& composer, Logger log, Clock clock,
                                         std::unique_ptr<Timer> timer, QObject* parent)
    : QObject(parent),
      storage_(std::move(storage)),
      composer_(composer),
      log_(std::move(log)),
      clock_(std::move(clock)),
      timer_(timer ? std::move(timer) : std::make_unique<QtDraftTimer>()) {
  connect(&composer_, &ComposerNotifier::changed, this, [this] { changed(composer_.value()); });
  restoreAtStart();
}

ComposerDraftKeeper::~ComposerDraftKeeper() {
  timer_->stop();
  // Completion callbacks die with the keeper, so nothing would start a write that waits behind
  // the running one: the newest state goes out on its own worker once that write is done.
  std::optional<Json> newest = std::exchange(queued_, std::nullopt);
  if (pending_) newest = draftFileContent(*pending_);
  if (!newest) return;
  QThreadPool::globalInstance()->start(
      [storage = storage_, log = log_, before = lastWrite_, value = std::move(*newest)] {
        if (before.valid()) before.wait();
        try {
          storage->writeJson(kComposerDraftFile, value);
        } catch (const std::exception& error) {
          log.warn("Could not keep the post being written: " + std::string(error.what()));
        }
      });
}

Json ComposerDraftKeeper::draftFileContent(const ComposerState& state) const {
  return isComposerBlank(state) ? Json::object() : composerDraftToJson(state, clock_());
}

void ComposerDraftKeeper::restoreAtStart() {
  struct Read {
    std::optional<ComposerState> state;
    std::optional<std::string> problem;
    bool keptAside = false;
  };
  auto storage = storage_;
  runInBackground(
      this,
      [storage]() {
        Read read;
        const auto path = storage->root() / kComposerDraftFile;
        std::error_code ignored;
        const bool exists = std::filesystem::exists(path, ignored);
        try {
          const auto json = storage->readJson(kComposerDraftFile);
          if (json) {
            read.state = composerDraftFromJson(*json);
            const auto v = json->find("v");
            if (!read.state && v != json->end() && v->is_number_integer() &&
                v->get<std::int64_t>() > 1) {
              read.problem = "it was written by a newer version";
            }
          } else if (exists) {
            read.problem = "it is not a JSON object";
          }
        } catch (const std::exception& error) {
          read.problem = error.what();
        }
        // A draft that cannot be restored is kept beside the file before an edit replaces it.
        if (read.problem && exists) {
          try {
            read.keptAside = keepDamagedDraft(*storage);
          } catch (const std::exception&) {
            read.keptAside = false;
          }
        }
        return read;
      },
      [this](Read read) {
        if (read.problem) {
          log_.warn(
              "Could not restore the post being written: " + *read.problem +
              (read.keptAside ? " (kept as " + std::string(kComposerDraftFile) + ".bad)" : ""));
        }
        // Someone who started writing before the file was read keeps what they wrote, and it is
        // kept like any edit: the edits made before now were not followed.
        const bool typedFirst = !isComposerBlank(composer_.state());
        if (read.state && !typedFirst) composer_.restore(*read.state);
        ready_ = true;
        if (typedFirst) changed(composer_.value());
        Q_EMIT restoreFinished();
      },
      [this](std::exception_ptr error) {
        log_.warn("Could not restore the post being written: " + describeError(error));
        ready_ = true;
        Q_EMIT restoreFinished();
      });
}

void ComposerDraftKeeper::changed(std::shared_ptr<const ComposerState> state) {
  if (!ready_) return;  // the empty start-up state must not overwrite the file being restored
  pending_ = std::move(state);
  timer_->stop();
  if (isComposerBlank(*pending_)) {
    flush();
    return;
  }
  timer_->start(kDelay, [this] { flush(); });
}

void ComposerDraftKeeper::keep(std::shared_ptr<const ComposerState> state, Done done) {
  if (!ready_) {
    flush(std::move(done));
    return;
  }
  pending_ = std::move(state);
  flush(std::move(done));
}

void ComposerDraftKeeper::flush(Done done) {
  timer_->stop();
  if (pending_) {
    write(*std::exchange(pending_, nullptr), std::move(done));
    return;
  }
  if (!done) return;
  if (queued_) {
    queuedWaiters_.push_back(std::move(done));
  } else if (writing_) {
    runningWaiters_.push_back(std::move(done));
  } else {
    done();
  }
}

void ComposerDraftKeeper::write(const ComposerState& state, Done done) {
  queued_ = draftFileContent(state);
  if (done) queuedWaiters_.push_back(std::move(done));
  if (!writing_) startWrite();
}

void ComposerDraftKeeper::startWrite() {
  writing_ = true;
  Json value = std::move(*queued_);
  queued_.reset();
  runningWaiters_ = std::exchange(queuedWaiters_, {});
  auto storage = storage_;
  auto written = std::make_shared<std::promise<void>>();
  lastWrite_ = written->get_future().share();
  auto finished = [this](std::optional<std::string> error) {
    if (error) log_.warn("Could not keep the post being written: " + *error);
    writing_ = false;
    for (auto& waiter : std::exchange(runningWaiters_, {})) waiter();
    if (queued_) startWrite();
  };
  runInBackground(
      this,
      [storage, written, value = std::move(value)] {
        // Told before the result travels to the UI thread: a keeper that is going away waits
        // for this write, not for its callback.
        struct Told {
          std::shared_ptr<std::promise<void>> promise;
          ~Told() { promise->set_value(); }
        } told{written};
        storage->writeJson(kComposerDraftFile, value);
      },
      [finished] { finished(std::nullopt); },
      [finished](std::exception_ptr error) { finished(describeError(error)); });
}

void keepDraftAtQuit(DesktopIntegration& desktop, std::function<ComposerDraftKeeper*()> keeper) {
  desktop.addQuitFlush([keeper] {
    if (auto* k = keeper()) k->flush();
  });
  desktop.addPendingWork([keeper] {
    const auto* k = keeper();
    return k && k->busy();
  });
}

}  // namespace tolvara

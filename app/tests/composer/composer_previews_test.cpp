#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
#include <fstream>

#include "adapters/nostr/nostr_adapter.h"
#include "composer/composer_fixture.h"
#include "media/text_card.h"
#include "state/background.h"
#include "state/composer/composer_previews.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace composer_testing;
using testing_support::waitUntil;

const Timestamp kPreviewNow = Timestamp{} + std::chrono::hours(24 * 20000);

class ComposerPreviewsTest : public ::testing::Test {
 protected:
  ComposerWorld world;
  bool mediaHost = true;
  ComposerDeviceAnswers device{};
  Timestamp now = kPreviewNow;
  std::unique_ptr<ComposerNotifier> composer;
  std::unique_ptr<ComposerPreviews> previews;

  void start() {
    composer = std::make_unique<ComposerNotifier>(world.inputs());
    ComposerPreviews::Inputs in;
    in.accounts = [this]() -> const std::vector<ConnectedAccount>& { return world.accounts; };
    in.settings = [this]() -> const AppSettings& { return world.settings; };
    in.registry = [this] { return std::shared_ptr<const AdapterRegistry>(world.registry); };
    in.demo = [] { return false; };
    in.mediaHostConfigured = [this] { return mediaHost; };
    in.clock = [this] { return now; };
    in.device = device;
    previews = std::make_unique<ComposerPreviews>(*composer, std::move(in));
  }
  const TargetPreview& previewOf(const std::string& accountId) {
    for (const auto& p : previews->previews()) {
      if (p.account.id == accountId) return p;
    }
    throw std::runtime_error("no preview for " + accountId);
  }
  static std::vector<std::string> codes(const TargetPreview& preview) {
    std::vector<std::string> out;
    for (const auto& issue : preview.issues) out.push_back(issue.code);
    return out;
  }
  static const ValidationIssue* issue(const TargetPreview& preview, const std::string& code) {
    for (const auto& i : preview.issues) {
      if (i.code == code) return &i;
    }
    return nullptr;
  }
  FakeNetwork& network(const std::string& id) {
    return static_cast<FakeNetwork&>(*world.registry->lookup(id));
  }
};

TEST_F(ComposerPreviewsTest, TextOnlyPostGoesAsACardWhereAPictureIsNeeded) {
  struct Case {
    bool cards;
    std::vector<std::string> plain;
    std::optional<std::string> words;  // the card sentence, none when no card
  } cases[] = {
      {true, {}, "Picsy needs an image, so your words go out as a TOLVARA text card"},
      {true, {"picsy"}, "Picsy needs an image, so your words go out as a plain text card"},
      {false, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    world.accounts = {account("p", "picsy"), account("f", "feedy")};
    world.settings.textCards = c.cards;
    world.settings.textCardPlainPlatforms = c.plain;
    start();
    composer->setText("Just words");
    const auto& picsy = previewOf("p");
    const auto* card = issue(picsy, "media.text_card");
    EXPECT_EQ(card != nullptr, c.words.has_value());
    if (card) {
      EXPECT_EQ(card->message, *c.words);
      ASSERT_EQ(picsy.variant.media.size(), 1u);
      EXPECT_TRUE(picsy.variant.media[0].generated);
      EXPECT_EQ(picsy.variant.media[0].path.rfind("textcard:dark", 0), 0u);
      EXPECT_FALSE(hasErrors(picsy.issues));
    } else {
      EXPECT_TRUE(hasErrors(picsy.issues)) << "no picture: the network refuses the post";
    }
    EXPECT_EQ(issue(previewOf("f"), "media.text_card"), nullptr) << "feedy takes text";
  }
}

TEST_F(ComposerPreviewsTest, BlankComposerShowsNoEmptyOrRequiredErrors) {
  world.accounts = {account("f", "feedy"), account("v", "vidsy")};
  world.settings.textCards = false;
  start();
  for (const auto& preview : previews->previews()) {
    for (const auto& code : codes(preview)) {
      EXPECT_EQ(code.find(".empty"), std::string::npos) << code;
      EXPECT_EQ(code.find("required"), std::string::npos) << code;
    }
  }
}

TEST_F(ComposerPreviewsTest, RepeatedIssuesShowOnceAndMissingMediaHostIsAnError) {
  world.accounts = {account("f", "feedy")};
  network("feedy").extraIssues = [](const PostVariant&) {
    return std::vector<ValidationIssue>{ValidationIssue::warning("x.twice", "Said twice"),
                                        ValidationIssue::warning("x.twice", "Said twice")};
  };
  auto needsHost = *world.registry->descriptor("chatty");
  needsHost.id = "hosty";
  needsHost.displayName = "Hosty";
  needsHost.media.needsPublicUrl = true;
  world.registry->add(std::make_shared<FakeNetwork>(needsHost, false));
  world.accounts.push_back(account("h", "hosty"));
  mediaHost = false;
  start();
  composer->setText("Photo post");
  composer->addMedia({medium("m")});
  const auto found = codes(previewOf("f"));
  EXPECT_EQ(std::count(found.begin(), found.end(), "x.twice"), 1);
  const auto* missing = issue(previewOf("h"), "media.host_missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->message, "Hosty needs a public media host (Settings → Media hosting)");
  EXPECT_EQ(missing->severity, IssueSeverity::error);
}

// A Nostr account without a NIP-96 server puts media on the media host: with one set it is
// ready and warned about nothing, without one it cannot post the photo.
TEST_F(ComposerPreviewsTest, NostrWithoutAMediaServerAsksForAMediaHostOnlyWhenThereIsNone) {
  world.registry->add(std::make_shared<NostrAdapter>());
  auto nostr = account("n", "nostr");
  nostr.config = Json{{"pubkey", std::string(64, 'a')},
                      {"relays", Json::array({"wss://relay.test"})},
                      {"nip96Server", ""}};
  auto withServer = account("s", "nostr");
  withServer.config = nostr.config;
  withServer.config["nip96Server"] = "https://media.example";
  world.accounts = {nostr, withServer};
  for (const bool host : {true, false}) {
    mediaHost = host;
    start();
    composer->selectAccounts({"n", "s"});
    composer->setText("A photo from the hills");
    composer->addMedia({medium("m")});
    const auto found = codes(previewOf("n"));
    EXPECT_EQ(std::count(found.begin(), found.end(), "nostr.media_host"), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), "media.host_missing"), host ? 0 : 1);
    const auto served = codes(previewOf("s"));
    EXPECT_EQ(std::count(served.begin(), served.end(), "media.host_missing"), 0);
    EXPECT_EQ(previews->readiness().blocked, host ? 0 : 1);
  }
}

// A Nostr note keeps its links: a host whose links run out is said before posting, with what to
// fill in, and a host with lasting links (the control) or the account's own server is ready.
TEST_F(ComposerPreviewsTest, NostrOnAHostWithTemporaryLinksSaysWhatToFillIn) {
  world.registry->add(std::make_shared<NostrAdapter>());
  auto nostr = account("n", "nostr");
  nostr.config = Json{{"pubkey", std::string(64, 'a')},
                      {"relays", Json::array({"wss://relay.test"})},
                      {"nip96Server", ""}};
  auto withServer = account("s", "nostr");
  withServer.config = nostr.config;
  withServer.config["nip96Server"] = "https://media.example";
  world.accounts = {nostr, withServer};
  const struct {
    const char* name;
    std::string kind;
    AppSettings::TextMap fields;
    std::string message;  // empty: ready
  } cases[] = {
      {"bucket with a public base URL",
       "s3",
       {{"endpoint", "https://s3.test"}, {"publicBaseUrl", "https://media.test"}},
       ""},
      {"bucket without one",
       "s3",
       {{"endpoint", "https://s3.test"}, {"publicBaseUrl", " "}},
       "Nostr notes are permanent, but S3-compatible bucket only makes temporary links: fill in "
       "its Public base URL in Settings > Media hosting."},
      {"temporary host",
       "litterbox",
       {},
       "Nostr notes are permanent, but Litterbox only makes temporary links: choose a host with "
       "lasting links in Settings > Media hosting."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.settings.mediaHostId = c.kind;
    world.settings.mediaHostConfig = c.fields;
    start();
    composer->selectAccounts({"n", "s"});
    composer->setText("A photo from the hills");
    composer->addMedia({medium("m")});
    const auto* temporary = issue(previewOf("n"), "media.host_temporary");
    if (c.message.empty()) {
      EXPECT_EQ(temporary, nullptr);
    } else {
      ASSERT_NE(temporary, nullptr);
      EXPECT_EQ(temporary->message, c.message);
      EXPECT_EQ(temporary->severity, IssueSeverity::error);
    }
    EXPECT_EQ(issue(previewOf("s"), "media.host_temporary"), nullptr);
    EXPECT_EQ(previews->readiness().blocked, c.message.empty() ? 0 : 1);
  }
}

TEST_F(ComposerPreviewsTest, ReadinessCountsEnabledAccountsOnly) {
  world.settings.textCards = false;
  world.accounts = {account("f", "feedy"), account("p", "picsy"),
                    account("h", "chatty", true, PlatformTier::handoff),
                    account("off", "picsy", false)};
  start();
  composer->selectAccounts({"f", "p", "h", "off"});
  composer->setText("Words only");
  EXPECT_EQ(previews->readiness(), (ComposerReadiness{.ready = 1, .blocked = 1, .handoff = 1}));
}

// What a network that can post leaves out of the post is gathered for the line where the user
// decides to post; a network that takes all of it (the control) adds nothing.
TEST_F(ComposerPreviewsTest, ReadinessSaysWhatTheNetworksLeaveOut) {
  world.settings.textCards = false;
  auto noVideo = *world.registry->descriptor("chatty");
  noVideo.id = "stilly";
  noVideo.displayName = "Stilly";
  noVideo.media.maxVideos = 0;
  world.registry->add(std::make_shared<FakeNetwork>(noVideo, false));
  world.accounts = {account("f", "feedy"), account("c", "stilly")};
  start();
  composer->selectAccounts({"f", "c"});
  composer->setText("A clip from the hills");
  EXPECT_EQ(previews->readiness(), (ComposerReadiness{.ready = 2}));
  composer->addMedia({medium("clip", "video/mp4")});
  const ComposerReadiness readiness = previews->readiness();
  EXPECT_EQ(readiness.ready, 2);
  EXPECT_EQ(readiness.leavingOut, 1);
  EXPECT_EQ(readiness.leftOut,
            std::vector<std::string>{"1 file(s) dropped: Stilly takes no videos"});
}

TEST_F(ComposerPreviewsTest, SkipReasonsOnlyWithAutomaticTargets) {
  world.settings.textCards = false;
  world.accounts = {account("f", "feedy"), account("p", "picsy"), account("v", "vidsy")};
  start();
  composer->setText("Words");
  EXPECT_TRUE(previews->skipReasons().empty());
  composer->selectAutomatic();
  EXPECT_EQ(previews->skipReasons(),
            (std::map<std::string, std::string>{{"p", "Needs a photo"}, {"v", "Needs a video"}}));
}

TEST_F(ComposerPreviewsTest, AVersionEditResolvesOnlyThatAccountAndABurstRebuildsOnce) {
  world.accounts = {account("f", "feedy"), account("c", "chatty")};
  start();
  composer->setText("Shared words");
  (void)previews->previews();
  const int feedy = network("feedy").validations;
  const int chatty = network("chatty").validations;
  composer->setVersionText("c", "Chatty's own words");
  EXPECT_EQ(previewOf("c").variant.text, "Chatty's own words");
  EXPECT_EQ(network("feedy").validations, feedy) << "feedy's preview is reused";
  EXPECT_EQ(network("chatty").validations, chatty + 1);

  int signals = 0;
  QObject::connect(previews.get(), &ComposerPreviews::changed, [&] { ++signals; });
  composer->setText("a");
  composer->setText("ab");
  composer->setText("abc");
  ASSERT_TRUE(waitUntil([&] { return signals > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(network("feedy").validations, feedy + 1);
  EXPECT_EQ(previewOf("f").variant.text, "abc");
}

TEST_F(ComposerPreviewsTest, AnAccountsNetworkDescriptionIsKeptWhileTypingUntilItMayHaveChanged) {
  world.accounts = {account("f", "feedy")};
  std::atomic<long> limit = 10;
  FakeNetwork& feedy = network("feedy");
  feedy.forAccount = [&feedy, &limit](const ConnectedAccount&) {
    PlatformDescriptor own = feedy.descriptor();
    own.text.maxLength = limit.load();
    return own;
  };
  start();
  const auto typed = [&](const std::string& text) {
    composer->setText(text);
    return previewOf("f").descriptor.text.maxLength;
  };
  EXPECT_EQ(typed("a"), 10);
  EXPECT_EQ(typed("ab"), 10);
  // The account changed (its server's limits were read again): the accounts' change says so.
  limit = 20;
  previews->inputsChanged();
  EXPECT_EQ(typed("abc"), 20);
  // A description may follow the clock: after a minute it is asked for again.
  limit = 30;
  EXPECT_EQ(typed("abcd"), 20);
  now += std::chrono::seconds(61);
  EXPECT_EQ(typed("abcde"), 30);
}

TEST_F(ComposerPreviewsTest, AReadBeforeTheQueuedRebuildStillSignalsOnce) {
  world.accounts = {account("f", "feedy")};
  start();
  composer->setText("first");
  (void)previews->previews();
  QCoreApplication::processEvents();
  int signals = 0;
  QObject::connect(previews.get(), &ComposerPreviews::changed, [&] { ++signals; });
  const int validations = network("feedy").validations;
  composer->setText("second");
  EXPECT_EQ(previewOf("f").variant.text, "second");  // the read rebuilds at once
  ASSERT_TRUE(waitUntil([&] { return signals > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(network("feedy").validations, validations + 1) << "built once for the edit";
  (void)previews->previews();
  QCoreApplication::processEvents();
  EXPECT_EQ(signals, 1) << "a read with nothing new neither rebuilds nor signals";
}

// Keys typed in a burst reach the previews once typing pauses, as one rebuild of the last words;
// any other change, or a read, brings them up to date at once.
TEST_F(ComposerPreviewsTest, TypedWordsWaitForThePauseAndAnythingElseShowsAtOnce) {
  world.accounts = {account("f", "feedy")};
  start();
  composer->setText("a");
  (void)previews->previews();
  QCoreApplication::processEvents();
  int signals = 0;
  QObject::connect(previews.get(), &ComposerPreviews::changed, [&] { ++signals; });
  const int validations = network("feedy").validations;
  const auto type = [&](const std::string& text) {
    previews->typed([&] { composer->setText(text); });
  };

  type("ab");
  type("abc");
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(previews->typing());
  EXPECT_FALSE(previews->current());
  EXPECT_EQ(signals, 0) << "a keystroke rebuilt the previews";
  EXPECT_EQ(network("feedy").validations, validations);
  ASSERT_TRUE(waitUntil([&] { return signals > 0; }));
  EXPECT_FALSE(previews->typing());
  EXPECT_TRUE(previews->current());
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(network("feedy").validations, validations + 1) << "one rebuild for the burst";
  EXPECT_EQ(previewOf("f").variant.text, "abc");

  // A change that is not a keystroke takes the waiting keys along at the next turn.
  type("abcd");
  composer->setTitle("Title");
  QCoreApplication::processEvents();
  EXPECT_EQ(signals, 2);
  EXPECT_TRUE(previews->current());
  EXPECT_EQ(previewOf("f").variant.text, "abcd");
  ASSERT_TRUE(waitUntil([&] { return !previews->typing(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(signals, 2) << "the pause found nothing left to show";

  // A read while keys wait answers the words typed so far; the pause still tells the listeners.
  type("abcde");
  EXPECT_EQ(previewOf("f").variant.text, "abcde");
  ASSERT_TRUE(waitUntil([&] { return signals > 2; }));
  EXPECT_EQ(signals, 3);
}

// Keys that never pause for long still reach the previews now and then.
TEST_F(ComposerPreviewsTest, ALongRunOfKeysIsFollowedWithoutAPause) {
  world.accounts = {account("f", "feedy")};
  start();
  (void)previews->previews();
  QCoreApplication::processEvents();
  int signals = 0;
  std::string seen;
  QObject::connect(previews.get(), &ComposerPreviews::changed, [&] {
    ++signals;
    seen = previewOf("f").variant.text;
  });
  std::string text;
  QElapsedTimer run;
  run.start();
  // A key every 20 ms, well inside the pause, until the previews follow (or 20 s pass).
  while (signals == 0 && run.elapsed() < 20000) {
    text += "x";
    previews->typed([&] { composer->setText(text); });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(20);
  }
  ASSERT_EQ(signals, 1);
  EXPECT_EQ(seen, text) << "the previews show the words typed up to then";
}

TEST_F(ComposerPreviewsTest, MarkedCardWordsAreKeptWhereTheCardDrawsThem) {
  struct Case {
    const char* name;
    const char* platform;
    bool cards;
    std::string text;
    std::optional<Json> design;
    bool chooseCard;  // the target asks for a card itself
    bool kept;
  } cases[] = {
      {"card with marks", "picsy", true, "Some *bold* words", std::nullopt, false, true},
      {"no marks", "picsy", true, "Plain words", std::nullopt, false, false},
      {"cards off", "picsy", false, "Some *bold* words", std::nullopt, false, false},
      {"design without words", "picsy", true, "Some *bold* words",
       Json{{"kind", "text"}, {"blocks", {{{"role", "handle"}}}}}, false, false},
      {"design hiding the words", "picsy", true, "Some *bold* words",
       Json{{"kind", "text"}, {"blocks", {{{"role", "postText"}, {"visible", false}}}}}, false,
       false},
      {"design with words", "picsy", true, "Some *bold* words",
       Json{{"kind", "text"}, {"blocks", {{{"role", "postText"}}}}}, false, true},
      {"no card anywhere", "feedy", true, "Some *bold* words", std::nullopt, false, false},
      {"card asked for", "feedy", true, "Some *bold* words", std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    world.accounts = {account("a", c.platform)};
    world.settings.textCards = c.cards;
    world.settings.textCardDesign = c.design.value_or(Json::object());
    start();
    composer->setText(c.text);
    if (c.chooseCard) {
      PostOverrides own;
      own.extra["textCardChoice"] = "card";
      composer->setOverride("a", own);
    }
    const auto& preview = previewOf("a");
    EXPECT_EQ(preview.target.overrides.extra.value("emphasisMarkup", false), c.kept) << c.name;
    // Marked, the networks get the words without the marks the card draws.
    EXPECT_EQ(preview.variant.text, c.kept ? "Some bold words" : c.text) << c.name;
  }
}

TEST_F(ComposerPreviewsTest, OversizedVideosAreAdvisedByWhatShrinkingWillDo) {
  struct Case {
    bool canShrink;
    bool setting;
    const char* sizeSuffix;  // none: no size error
    bool shrinkNote;
  } cases[] = {
      {false, false, "", false},
      {false, true, "", false},
      {true, false, ". Settings > Posting can shrink it for that network.", false},
      {true, true, nullptr, true},
  };
  auto clippy = *world.registry->descriptor("chatty");
  clippy.id = "clippy";
  clippy.displayName = "Clippy";
  clippy.media.maxVideos = 1;
  clippy.media.videoTypes = {"video/mp4"};
  clippy.media.videoMaxBytes = 10'000'000;
  clippy.media.maxVideoSeconds = 60;
  world.registry->add(std::make_shared<FakeNetwork>(clippy, false));
  for (const auto& c : cases) {
    const std::string name = std::string(c.canShrink ? "can" : "cannot") + " shrink, setting " +
                             (c.setting ? "on" : "off");
    world.accounts = {account("c", "clippy")};
    world.settings.textCards = false;
    world.settings.shrinkOversizedVideos = c.setting;
    device.canShrinkVideos = [can = c.canShrink] { return can; };
    start();
    composer->setText("A clip");
    MediaAttachment big = medium("big", "video/mp4");
    big.fileName = "big.mp4";
    big.sizeBytes = 25'000'000;
    MediaAttachment longer = medium("long", "video/mp4");
    longer.fileName = "long.mp4";
    longer.sizeBytes = 1'000;
    longer.durationMs = 120'000;
    composer->addMedia({big});
    auto preview = previewOf("c");
    const auto* size = issue(preview, "media.video_too_large");
    ASSERT_EQ(size != nullptr, c.sizeSuffix != nullptr) << name;
    if (size) {
      EXPECT_EQ(size->severity, IssueSeverity::error) << name;
      EXPECT_TRUE(size->message.starts_with("big.mp4 is ")) << size->message;
      EXPECT_TRUE(size->message.ends_with(std::string(" for Clippy") + c.sizeSuffix))
          << size->message;
    }
    const auto* shrink = issue(preview, "media.video_shrink");
    ASSERT_EQ(shrink != nullptr, c.shrinkNote) << name;
    if (shrink) {
      EXPECT_EQ(shrink->severity, IssueSeverity::info);
      // Sizes on screen are in binary units, like the media tray's.
      EXPECT_EQ(shrink->message, "big.mp4 (23.8 MB) will be shrunk to fit 9.5 MB for Clippy");
    }
    EXPECT_EQ(previews->readiness().blocked, c.shrinkNote ? 0 : 1) << name;

    // Shrinking cannot shorten: a long video stays an error with advice to trim it.
    composer->removeMedia("big");
    composer->addMedia({longer});
    preview = previewOf("c");
    const auto* length = issue(preview, "media.video_too_long");
    ASSERT_NE(length, nullptr) << name;
    EXPECT_EQ(length->severity, IssueSeverity::error);
    EXPECT_TRUE(
        length->message.ends_with(". Shrinking cannot shorten a video: trim it to post it there."))
        << length->message;
    EXPECT_EQ(issue(preview, "media.video_shrink"), nullptr) << name;
  }
}

TEST_F(ComposerPreviewsTest, SoundShowsAsTheNetworkWillGetIt) {
  struct Case {
    const char* name;
    bool asVideo;  // else the network takes MP3 files (and FLAC when `flac`)
    bool flac;
    AudioQuality quality;
    std::vector<std::string> formats;
    bool canMakeVideo;
    std::vector<std::string> mediaAfter;  // ids
    const char* code;                     // none: no note
    const char* message;
  } cases[] = {
      {"standard copy",
       false,
       false,
       AudioQuality::standard,
       {"m4a", "mp3"},
       false,
       {"photo", "audio-standard-song"},
       "media.audio_standard",
       "Soundy gets the MP3 TOLVARA makes when you save"},
      {"no converter",
       false,
       false,
       AudioQuality::standard,
       {},
       false,
       {"photo", "song"},
       "media.audio_no_convert",
       "This device cannot convert sound, so Soundy gets the original FLAC file"},
      {"lossless original",
       false,
       true,
       AudioQuality::lossless,
       {"mp3"},
       false,
       {"photo", "song"},
       "media.audio_original",
       "Soundy gets your original FLAC file and makes its own copy to play"},
      {"as a video",
       true,
       false,
       AudioQuality::standard,
       {"mp3"},
       true,
       {"audio-video-song"},
       "media.audio_video",
       "Soundy takes sound only as a video: TOLVARA makes one with your first photo when you "
       "save"},
      {"no video maker",
       true,
       false,
       AudioQuality::standard,
       {"mp3"},
       false,
       {"photo", "song"},
       nullptr,
       nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto soundy = *world.registry->descriptor("chatty");
    soundy.id = "soundy" + std::to_string(n++);  // one network per case
    soundy.displayName = "Soundy";
    soundy.media.maxImages = 4;
    soundy.media.imageTypes = {"image/jpeg"};
    soundy.media.mixedMedia = true;
    soundy.media.audioWithMedia = true;
    soundy.media.maxAudio = c.asVideo ? 0 : 1;
    soundy.media.audioAsVideo = c.asVideo;
    soundy.media.audioTypes = {"audio/mpeg"};
    if (c.flac) soundy.media.audioTypes.insert("audio/flac");
    world.registry->add(std::make_shared<FakeNetwork>(soundy, false));
    world.accounts = {account("s", soundy.id)};
    world.settings.textCards = false;
    world.settings.photoFit = PhotoFitMode::off;
    device.audioFormats = [formats = c.formats] { return formats; };
    device.videoCaptionsSupported = [can = c.canMakeVideo] { return can; };
    start();
    composer->setText("A song");
    composer->setAudioQuality(c.quality);
    MediaAttachment song = medium("song", "audio/flac");
    song.fileName = "song.flac";
    song.durationMs = 10'000;
    composer->addMedia({medium("photo"), song});
    const auto& preview = previewOf("s");
    std::vector<std::string> ids;
    for (const auto& m : preview.variant.media) ids.push_back(m.id);
    EXPECT_EQ(ids, c.mediaAfter) << c.name;
    const ValidationIssue* note = nullptr;
    for (const auto& i : preview.issues) {
      for (const char* code : {"media.audio_standard", "media.audio_no_convert",
                               "media.audio_original", "media.audio_video"}) {
        if (i.code == code) note = &i;
      }
    }
    ASSERT_EQ(note != nullptr, c.code != nullptr) << c.name;
    if (!note) continue;
    EXPECT_EQ(note->code, c.code) << c.name;
    EXPECT_EQ(note->message, c.message) << c.name;
    EXPECT_EQ(note->field, "media") << c.name;
  }
}

TEST_F(ComposerPreviewsTest, StoriesShowTheWordsOnAStoryCard) {
  // Feedy takes stories; a feed placement gets no card (it takes text), a story gets one.
  struct Case {
    PostPlacement placement;
    bool feedCard;
    bool storyCard;
    const char* words;
  } cases[] = {
      {PostPlacement::feed, false, false, nullptr},
      {PostPlacement::story, false, true,
       "Your Feedy story shows your words on a TOLVARA text card"},
      {PostPlacement::feedAndStory, false, true,
       "Your Feedy story shows your words on a TOLVARA text card"},
  };
  for (const auto& c : cases) {
    world.accounts = {account("f", "feedy")};
    start();
    composer->setText("Words for the story");
    composer->setPlacement("f", c.placement);
    const auto& feedy = previewOf("f");
    const auto* card = issue(feedy, "media.text_card");
    ASSERT_EQ(card != nullptr, c.words != nullptr) << enumName(c.placement);
    if (card) {
      EXPECT_EQ(card->message, c.words);
    }
    const auto& frames =
        c.placement == PostPlacement::story ? feedy.variant.media : feedy.variant.storyMedia;
    if (c.storyCard) {
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].id, "textcard-feedy-story");
      EXPECT_TRUE(isTextCardPlaceholder(frames[0]));
      EXPECT_EQ(frames[0].width, 1080);
      EXPECT_EQ(frames[0].height, 1920);
      EXPECT_EQ(frames[0].altText, "Words for the story");
    }
    if (c.placement == PostPlacement::feedAndStory) {
      EXPECT_TRUE(feedy.variant.media.empty());
    }
  }
}

TEST_F(ComposerPreviewsTest, CardWithoutWordsIsResolvedAsTheCardOnlyPost) {
  world.accounts = {account("p", "picsy"), account("f", "feedy")};
  start();
  ComposerState state = composer->state();
  state.text = "Words that go out as a picture only";
  state.selected = {"p", "f"};
  state.textCardWithText = {{"picsy", false}};
  composer->restore(state);
  const auto& picsy = previewOf("p");
  ASSERT_EQ(picsy.variant.media.size(), 1u);
  EXPECT_EQ(picsy.variant.media[0].id, "textcard-picsy");
  EXPECT_EQ(picsy.variant.extra.value("textCardOnly", false), true);
  EXPECT_NE(issue(picsy, "media.text_card"), nullptr);
  EXPECT_FALSE(previewOf("f").variant.extra.contains("textCardOnly")) << "only that network";
}

TEST_F(ComposerPreviewsTest, CardsEverywhereAndWhereNoPictureGoes) {
  world.accounts = {account("c", "chatty"), account("v", "vidsy")};
  start();
  composer->setText("Words");
  composer->setTextCardEveryNetwork(true);
  EXPECT_EQ(issue(previewOf("c"), "media.text_card")->message,
            "Chatty gets your words as a TOLVARA text card");
  EXPECT_EQ(previewOf("c").variant.media.at(0).id, "textcard-chatty");
  EXPECT_EQ(issue(previewOf("v"), "media.text_card_unsupported")->message,
            "Vidsy takes no images, so it gets your words as plain text");
}

TEST_F(ComposerPreviewsTest, MissingCustomFontIsNamedWithAdvice) {
  struct Case {
    Json font;
    FontDownloadMode downloads;
    std::optional<bool> ready;
    const char* message;
  } cases[] = {
      {Json{{"family", "Lora"}, {"source", "catalog"}}, FontDownloadMode::ask, false,
       "The font Lora is not on this device, so the card uses TOLVARA (Inter). Choose More fonts "
       "to download Lora."},
      {Json{{"family", "Lora"}, {"source", "catalog"}}, FontDownloadMode::off, false,
       "The font Lora is not on this device, so the card uses TOLVARA (Inter). Install or import "
       "Lora here to use it."},
      {Json{{"family", "Mine"}, {"path", "/fonts/mine.ttf"}}, FontDownloadMode::ask, false,
       "The font Mine is not on this device, so the card uses TOLVARA (Inter). Install or import "
       "Mine here to use it."},
      {Json{{"family", "Lora"}, {"source", "catalog"}}, FontDownloadMode::ask, true, nullptr},
      {Json{{"family", "Lora"}, {"source", "catalog"}}, FontDownloadMode::ask, std::nullopt,
       nullptr},
  };
  for (const auto& c : cases) {
    world.accounts = {account("p", "picsy")};
    world.settings.fontDownloads = c.downloads;
    device.fontReady = [ready = c.ready](const Json&) { return ready; };
    start();
    composer->setText("Words");
    composer->setTextCardCustomFont(c.font);
    const auto* missing = issue(previewOf("p"), "media.text_card_font_missing");
    ASSERT_EQ(missing != nullptr, c.message != nullptr) << c.font.dump();
    if (missing) {
      EXPECT_EQ(missing->message, c.message);
    }
  }
}

TEST_F(ComposerPreviewsTest, PhotosOutOfFrameAndGifsShowWhatTheyWillBecome) {
  PhotoFit squareJpegOnly;
  squareJpegOnly.minAspect = 0.8;
  squareJpegOnly.maxAspect = 1.25;
  squareJpegOnly.mimeTypes = std::set<std::string>{"image/jpeg"};
  squareJpegOnly.includeGifs = true;  // the network takes no GIF
  squareJpegOnly.label = "Framey";
  struct Case {
    std::string mime;
    std::optional<std::string> fileName;
    std::optional<int> frames;
    bool canMakeVideos;
    PhotoFitMode mode;
    const char* code;  // none: the medium stays as it is
    const char* message;
    const char* mime_after;
  } cases[] = {
      {"image/jpeg", "tall.jpg", std::nullopt, false, PhotoFitMode::pad, "media.photo_fit",
       "tall.jpg will be ", "image/jpeg"},
      {"image/jpeg", std::nullopt, std::nullopt, false, PhotoFitMode::pad, "media.photo_fit",
       "A photo will be ", "image/jpeg"},
      {"image/jpeg", "tall.jpg", std::nullopt, false, PhotoFitMode::off, nullptr, nullptr,
       "image/jpeg"},
      {"image/gif", "cat.gif", 12, true, PhotoFitMode::pad, "media.gif_video",
       "cat.gif plays as a video on Framey: TOLVARA makes an MP4 of it when you save", "video/mp4"},
      {"image/gif", std::nullopt, 12, false, PhotoFitMode::pad, "media.gif_still",
       "A GIF goes to Framey as a still picture (its first frame): Framey takes no GIF, and "
       "this device cannot make videos",
       "image/jpeg"},
  };
  // Framey takes no GIF: the resolver keeps GIFs for it, to go as videos.
  auto framey = *world.registry->descriptor("chatty");
  framey.id = "framey";
  framey.displayName = "Framey";
  framey.media.gifsAsVideo = true;
  world.registry->add(std::make_shared<FakeNetwork>(framey, false));
  network("framey").fit = squareJpegOnly;
  for (const auto& c : cases) {
    world.accounts = {account("c", "framey")};
    world.settings.textCards = false;
    world.settings.photoFit = c.mode;
    device.gifAnimation = [frames = c.frames](const MediaAttachment&) {
      return frames ? std::optional(GifAnimation{1000, 3000, std::vector<int>(*frames, 100)})
                    : std::nullopt;
    };
    device.canMakeVideos = [can = c.canMakeVideos] { return can; };
    start();
    composer->setText("A picture");
    MediaAttachment picture = medium("m", c.mime);
    picture.fileName = c.fileName;
    picture.width = 1000;
    picture.height = 3000;
    composer->addMedia({picture});
    const auto& preview = previewOf("c");
    ASSERT_EQ(preview.variant.media.size(), 1u) << c.mime;
    EXPECT_EQ(preview.variant.media[0].mimeType, c.mime_after) << c.mime;
    if (std::string(c.mime_after) == "video/mp4") {
      // The video the save will make, under the GIF's own id and path: it is never stored.
      const MediaAttachment& shown = preview.variant.media[0];
      EXPECT_EQ(shown.id, picture.id);
      EXPECT_EQ(shown.path, picture.path);
      EXPECT_FALSE(shown.generated);
      EXPECT_EQ(shown.derivedFrom, picture.id);
      EXPECT_EQ(shown.durationMs, gifVideoTimeline(std::vector<int>(12, 100)).durationMs());
      EXPECT_EQ(shown.fileName, "cat (video).mp4");
    }
    const ValidationIssue* found = nullptr;
    for (const char* code : {"media.photo_fit", "media.gif_video", "media.gif_still"}) {
      if (const auto* i = issue(preview, code)) found = i;
    }
    ASSERT_EQ(found != nullptr, c.code != nullptr) << c.mime;
    if (!found) continue;
    EXPECT_EQ(found->code, c.code);
    EXPECT_EQ(found->message.rfind(c.message, 0), 0u) << found->message;
    if (found->code == "media.photo_fit") {
      EXPECT_TRUE(found->message.ends_with(" for Framey"));
    }
    EXPECT_EQ(found->severity,
              found->code == "media.gif_still" ? IssueSeverity::warning : IssueSeverity::info);
  }
}

TEST_F(ComposerPreviewsTest, PhotosAreShownFittedToTheWholeFrameWhereTheUserFillsIt) {
  auto tiktok = *world.registry->descriptor("picsy");
  tiktok.id = "tiktok";
  tiktok.displayName = "TikTok";
  world.registry->add(std::make_shared<FakeNetwork>(tiktok, false));
  for (const bool fill : {true, false}) {
    SCOPED_TRACE(fill ? "filled" : "not filled");
    world.accounts = {account("t", "tiktok")};
    world.settings.textCards = false;
    world.settings.fillFramePlatforms =
        fill ? std::vector<std::string>{"tiktok"} : std::vector<std::string>{};
    start();
    composer->setText("A picture");
    MediaAttachment picture = medium("m", "image/jpeg");
    picture.width = 1000;
    picture.height = 1000;
    composer->addMedia({picture});
    const auto& preview = previewOf("t");
    ASSERT_EQ(preview.variant.media.size(), 1u);
    EXPECT_EQ(issue(preview, "media.photo_fit") != nullptr, fill);
    EXPECT_EQ(preview.variant.media[0].height, fill ? 1777 : 1000);  // 9:16 when filled
  }
}

// Threads under the name Qt's pools give their workers, from the kernel's list of this process's.
int pooledThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "Thread (pooled)") ++count;
  }
  return count;
}

TEST_F(ComposerPreviewsTest, TheWorkersOfARebuildAreJoinedWhenTheApplicationEnds) {
  for (int i = 0; i < 6; ++i)
    world.accounts.push_back(account("a" + std::to_string(i), i % 2 ? "feedy" : "chatty"));
  start();
  // Idle workers of every pool go first, so that only the ones this rebuild starts are counted.
  const auto finish = [] {
    finishBackgroundWork();
    finishComposerPreviews();
  };
  finish();
  const int before = pooledThreads();
  composer->setText("Words for every account");
  ASSERT_EQ(previews->previews().size(), 6u);
  ASSERT_GT(pooledThreads(), before) << "the rebuild resolved its accounts on workers";
  finish();
  // Joined workers are gone from the kernel's list a moment after they are waited for.
  EXPECT_TRUE(waitUntil([&] { return pooledThreads() <= before; }, 10000))
      << pooledThreads() << " pooled threads left, " << before << " before the rebuild";
}

}  // namespace
}  // namespace tolvara

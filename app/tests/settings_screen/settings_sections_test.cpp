// The sections: a setting changed on the page is in "settings.json" at the next start, and the
// part of TOLVARA that reads it behaves accordingly.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "media/video_compositor_client.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_registry.h"
#include "platform/desktop_integration.h"
#include "platform/platform_channel.h"
#include "settings_fixture.h"
#include "state/app_services_core.h"
#include "state/media_host_config.h"
#include "state/notification_access_state.h"
#include "state/update_checks.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "support/screenshots.h"
#include "ui/posts/activity_screen.h"
#include "ui/settings/settings_links.h"
#include "ui/shell/first_start_prompts.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/page_layout.h"
#include "widgets/setting_rows.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara::settings_tests {
namespace {

Post publishedPost(const std::string& id, Timestamp updatedAt) {
  Post p;
  p.id = id;
  p.text = "Out everywhere " + id;
  p.createdAt = updatedAt;
  p.updatedAt = updatedAt;
  p.status = PostStatus::published;
  PostTarget target;
  target.accountId = "a1";
  target.status = TargetStatus::published;
  p.targets.push_back(target);
  return p;
}

TEST(PostingSections, SwitchesAndChoicesReachTheNextStartAndThePublishOptions) {
  struct Case {
    const char* control;
    std::function<bool(const AppSettings&)> changed;
  };
  const std::vector<Case> cases{
      {"threadNumbering",
       [](const AppSettings& s) { return !s.resolverOptions().threadNumbering; }},
      {"appendHashtags", [](const AppSettings& s) { return !s.appendHashtags; }},
      {"confirmBeforePosting", [](const AppSettings& s) { return s.confirmBeforePosting; }},
      {"delegateSchedules", [](const AppSettings& s) { return !s.delegateSchedules; }},
      {"artworkDisallowAiTraining",
       [](const AppSettings& s) { return !s.artworkDisallowAiTraining; }},
      {"overflow-truncate",
       [](const AppSettings& s) {
         return s.resolverOptions().overflow == OverflowStrategy::truncate;
       }},
      {"photoFit-crop", [](const AppSettings& s) { return s.photoFit == PhotoFitMode::crop; }},
      {"thread-media-layout-singleTray",
       [](const AppSettings& s) { return s.threadMediaLayout == ThreadMediaLayout::singleTray; }},
      {"artworkMaturity-adult",
       [](const AppSettings& s) { return s.artworkMaturity == ArtworkMaturity::adult; }},
      {"clockFormat-twentyFourHour",
       [](const AppSettings& s) { return s.clockFormat == ClockFormat::twentyFourHour; }},
      {"notifyOnPublish", [](const AppSettings& s) { return !s.notifyOnPublish; }},
      {"advanceHandoffOnReturn", [](const AppSettings& s) { return !s.advanceHandoffOnReturn; }},
      {"fill-frame-instagram", [](const AppSettings& s) { return !s.fillsFrame("instagram"); }},
      {"caption-photo-tiktok", [](const AppSettings& s) { return s.captionOnPhoto("tiktok"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    SettingsFixture f;
    f.open();
    EXPECT_FALSE(c.changed(f.services->settings()));
    f.click(c.control);
    f.saved();
    EXPECT_TRUE(c.changed(f.services->settings()));
    EXPECT_TRUE(c.changed(f.restart()));
  }
}

// The row sums up the order the runs follow, follows the account list, and opens the editor.
TEST(PostingSections, PublishingOrderSumsUpTheSequenceAndOpensTheEditor) {
  SettingsFixture f;
  f.open();
  auto* row = f.find<SettingRow>("settings-publishing-order");
  ASSERT_NE(row, nullptr);
  const QString intro =
      "TOLVARA posts to your accounts one after another, in this order. Accounts that post "
      "automatically go first, then hand-offs, which wait for you. New accounts go to the end.";
  EXPECT_EQ(row->helpLabel()->text(), intro);
  EXPECT_FALSE(f.find<QWidget>("settings-publishing-order-change")->isEnabled());

  const std::vector<std::pair<std::string, std::string>> networks{
      {"mastodon", "Mastodon"}, {"bluesky", "Bluesky"},     {"nostr", "Nostr"},
      {"ghost", "Ghost"},       {"wordpress", "WordPress"}, {"misskey", "Misskey"}};
  const Timestamp first =
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  for (size_t i = 0; i < networks.size(); ++i) {
    ConnectedAccount a;
    a.id = "acc-" + std::to_string(i);
    a.platformId = networks[i].first;
    a.tier = PlatformTier::openApi;
    a.displayName = "Ada " + std::to_string(i);
    a.createdAt = first + std::chrono::seconds(static_cast<int>(i));
    f.services->accountRepository()->upsert(a);
  }
  ASSERT_TRUE(waitUntil([&] { return f.services->accounts()->items().size() == 6; }));
  ASSERT_TRUE(waitUntil([&] { return row->helpLabel()->text() != intro; }));
  EXPECT_EQ(row->helpLabel()->text(),
            intro + " Now: 1. Mastodon, 2. Bluesky, 3. Nostr, 4. Ghost, and 2 more.");
  // The editor is a modal dialog: look for it while it runs, then close it. The look's timers end
  // with the test.
  QObject watch;
  bool shown = false;
  std::function<void()> closeEditor = [&] {
    for (auto* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (dialog && dialog->isVisible() && dialog->findChild<QWidget*>("publishing-order")) {
        shown = true;
        dialog->reject();
        return;
      }
    }
    QTimer::singleShot(20, &watch, closeEditor);
  };
  QTimer::singleShot(0, &watch, closeEditor);
  f.click("settings-publishing-order-change");
  ASSERT_TRUE(waitUntil([&] { return shown; }));
  EXPECT_TRUE(shown);
}

TEST(PostingSections, NeverChangingPhotosDisablesTheFrameChipsButKeepsTheirChoice) {
  SettingsFixture f;
  f.open();
  ASSERT_TRUE(f.find<QWidget>("fill-frame-tiktok")->isEnabled());
  f.click("photoFit-off");
  EXPECT_FALSE(f.find<QWidget>("fill-frame-tiktok")->isEnabled());
  EXPECT_EQ(f.restart().fillFramePlatforms, (std::vector<std::string>{"tiktok", "instagram"}));
}

// The shrink switch follows the video engine: disabled with the reason while the engine says
// this device makes no video copies, working (and stored) once it says it does.
TEST(PostingSections, ShrinkingVideosWorksWhereTheVideoEngineCanMakeCopies) {
  for (const bool engineCan : {false, true}) {
    SCOPED_TRACE(engineCan);
    PlatformChannels channels;
    channels.installAsync(
        PlatformChannels::kVideo,
        [engineCan](const QString& method, const QVariant&, ChannelAnswer answer) {
          if (method == "isSupported") return answer(ChannelReply::of(engineCan));
          answer(ChannelReply::notImplemented());
        });
    VideoCompositor compositor(channels);
    SettingsFixture f(1180, 900, [&](AppServicesOptions& o) { o.videoCompositor = &compositor; });
    f.open();
    auto* shrink = f.find<SettingRow>("shrinkOversizedVideos");
    ASSERT_NE(shrink, nullptr);
    if (!engineCan) {
      f.settle();
      EXPECT_FALSE(shrink->isEnabled());
      EXPECT_TRUE(shrink->helpLabel()->text().startsWith("This device cannot make video copies"));
      continue;
    }
    ASSERT_TRUE(waitUntil([&] { return shrink->isEnabled(); }));
    EXPECT_TRUE(shrink->helpLabel()->text().startsWith("When a video is over a network's size"));
    EXPECT_FALSE(f.services->settings().shrinkOversizedVideos);
    f.click("shrinkOversizedVideos");
    f.saved();
    EXPECT_TRUE(f.services->settings().shrinkOversizedVideos);
    EXPECT_TRUE(f.restart().shrinkOversizedVideos);
  }
}

TEST(ActivitySection, KeepingPublishedPostsIsStoredAndRetentionRunsWithTheNewChoice) {
  SettingsFixture f;
  const Timestamp now =
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  auto posts = f.services->postRepository();
  posts->upsert(publishedPost("old", now - std::chrono::hours(24 * 8)));
  posts->upsert(publishedPost("new", now - std::chrono::hours(24)));
  f.open();
  EXPECT_TRUE(f.find<QRadioButton>("publishedPostRetention-discardOnCompletion")->isChecked());

  f.click("publishedPostRetention-retainSevenDays");
  ASSERT_TRUE(waitUntil([&] { return !posts->get("old").has_value(); }));
  EXPECT_TRUE(posts->get("new").has_value());
  EXPECT_EQ(f.restart().publishedPostRetention, PublishedPostRetention::retainSevenDays);

  // "Keep it" keeps a post that would be deleted on completion.
  f.click("publishedPostRetention-retainIndefinitely");
  f.saved();
  bool discarded = true;
  bool answered = false;
  f.services->discardIfComplete("new", {}, [&](bool d, std::exception_ptr) {
    discarded = d;
    answered = true;
  });
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  EXPECT_FALSE(discarded);
  EXPECT_EQ(f.restart().publishedPostRetention, PublishedPostRetention::retainIndefinitely);
}

TEST(ActivitySection, TheActivityPagePointerLeadsToTheRetentionRow) {
  SettingsFixture f;
  QString went;
  ActivityScreenHooks hooks;
  hooks.menu.go = [&](const QString& location) { went = location; };
  f.show(new ActivityScreen(*f.services, hooks));
  QLabel* pointer = nullptr;
  for (auto* label : f.window.findChildren<QLabel*>())
    if (label->text().contains("Settings &gt; Activity and history")) pointer = label;
  ASSERT_NE(pointer, nullptr);
  const QString href = pointer->text().section("href=\"", 1).section('"', 0, 0);
  Q_EMIT pointer->linkActivated(href);
  EXPECT_EQ(went, settingsSectionLocation("Activity and history"));
}

class MediaHostSectionTest : public ::testing::Test {
 protected:
  void storeHost(SettingsFixture& f, const std::string& kind, const MediaHostValues& values,
                 MediaHostSlot slot) {
    AppSettings next =
        storeMediaHost(f.services->settings(), *f.services->secrets(), kind, values, slot);
    bool done = false;
    f.services->settingsNotifier()->update([next](const AppSettings&) { return next; },
                                           [&](const std::optional<QString>&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  // Types a new password into the open section and saves it, as a person would.
  void savePassword(SettingsFixture& f, const QString& password) {
    ASSERT_TRUE(
        f.waitShown([&] { return f.find<QLineEdit>("media-host-field-password") != nullptr; }));
    f.find<QLineEdit>("media-host-field-password")->setText(password);
    f.click("media-host-save");
    ASSERT_TRUE(f.waitShown([&] {
      auto* message = f.find<QLabel>("media-host-message");
      return message && message->text() == "Saved";
    }));
  }
  const MediaHostValues dav{{"webdavUrl", "https://dav.example/remote.php/dav/files/ada/tolvara"},
                            {"username", "ada"},
                            {"password", "app-secret-1"}};
};

TEST_F(MediaHostSectionTest, RemoveAsksFirstAndKeepsTheHostAndItsSecretWhenDeclined) {
  SettingsFixture f;
  storeHost(f, "webdav", dav, MediaHostSlot::main);
  f.open();
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("media-host-remove") != nullptr; }));

  f.answer = false;
  f.click("media-host-remove");
  ASSERT_EQ(f.asked.size(), 1u);
  EXPECT_TRUE(f.asked[0].startsWith("Remove Nextcloud / WebDAV"));
  EXPECT_EQ(f.restart().mediaHostId, std::optional<std::string>("webdav"));
  EXPECT_EQ(mediaHostValues(f.services->settings(), *f.services->secrets(), MediaHostSlot::main)
                .at("password"),
            "app-secret-1");

  f.answer = true;
  f.click("media-host-remove");
  ASSERT_TRUE(f.waitShown([&] { return !f.services->settings().mediaHostId.has_value(); }));
  EXPECT_FALSE(f.restart().mediaHostId.has_value());
  const auto secret = f.services->secrets()->read(mediaHostSecretId(MediaHostSlot::main));
  EXPECT_TRUE(!secret || secret->empty());
  EXPECT_EQ(f.services->mediaHost(), nullptr);
}

TEST_F(MediaHostSectionTest, RemovingTheMainHostPromotesTheFallbackAndSaysSo) {
  SettingsFixture f;
  storeHost(f, "webdav", dav, MediaHostSlot::main);
  storeHost(f, "catbox", {}, MediaHostSlot::fallback);
  f.open();
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("media-host-remove") != nullptr; }));
  f.click("media-host-remove");
  ASSERT_TRUE(f.waitShown([&] {
    auto* message = f.find<QLabel>("media-host-message");
    return message && message->text().contains("the fallback, is now the main host");
  }));
  EXPECT_EQ(f.find<QLabel>("media-host-message")->text(),
            QString("Removed. Catbox, the fallback, is now the main host."));
  const AppSettings& next = f.restart();
  EXPECT_EQ(next.mediaHostId, std::optional<std::string>("catbox"));
  EXPECT_FALSE(next.fallbackMediaHostId.has_value());
}

// The section names the networks that use the host, as their adapters say: among them a Nostr
// account that has no media server of its own, and the networks that link sound files.
TEST_F(MediaHostSectionTest, SaysWhichNetworksUseTheHost) {
  SettingsFixture f;
  ConnectedAccount nostr;
  nostr.id = "nostr-" + std::string(64, 'a');
  nostr.platformId = "nostr";
  nostr.displayName = "Nostr (npub1aaa)";
  nostr.tier = PlatformTier::openApi;
  nostr.config = Json{{"pubkey", std::string(64, 'a')},
                      {"relays", Json::array({"wss://relay.test"})},
                      {"nip96Server", ""}};
  f.services->accountRepository()->upsert(nostr);
  f.services->accounts()->reload();
  ASSERT_TRUE(waitUntil([&] { return f.services->accounts()->state().items.size() == 1; }));
  f.open({}, QString("Media hosting"));
  QString help;
  for (auto* label : f.window.findChildren<QLabel*>("settings-section-help"))
    if (label->text().startsWith("Needed for photos")) help = label->text();
  EXPECT_EQ(help.toStdString(),
            "Needed for photos and videos on DEV Community, Instagram, Nostr, Threads and "
            "Write.as / WriteFreely, and for sound files on the networks that take them as a "
            "link.");
  auto* why = f.find<QWidget>("media-host-status");
  ASSERT_NE(why, nullptr);
  QString reason;
  for (auto* label : why->findChildren<QLabel*>())
    if (label->text().contains("cannot receive uploads")) reason = label->text();
  EXPECT_TRUE(
      reason.startsWith("DEV Community, Instagram, Nostr, Threads and Write.as / "
                        "WriteFreely cannot receive uploads"))
      << reason.toStdString();
  EXPECT_TRUE(reason.contains("Reddit")) << reason.toStdString();
  EXPECT_TRUE(reason.contains(" take sound files only as a link")) << reason.toStdString();
  // As a person sees it, light and dark.
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings theme;
    theme.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(theme);
    f.settle();
    const QString name =
        QString("%1/settings-media-hosting-%2.png").arg(folder, dark ? "dark" : "light");
    // The section (built again for the theme): the nearest widget holding both its help line
    // and its first row.
    QWidget* row = f.find<QWidget>("media-host-status");
    QWidget* section = nullptr;
    for (auto* label : f.window.findChildren<QLabel*>("settings-section-help"))
      if (label->text() == help) section = label;
    while (section && row && !section->isAncestorOf(row)) section = section->parentWidget();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->grab().save(name)) << name.toStdString();
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// A bucket without a public base URL gets links that run out, which Nostr notes cannot keep: with
// a Nostr account that uses the host, the section does not say "ready" but what to fill in; once
// the field is filled in and saved it does, and "Saved" goes as soon as a field changes again.
TEST_F(MediaHostSectionTest, ABucketWithoutAPublicAddressIsNotReadyForNostr) {
  SettingsFixture f;
  ConnectedAccount nostr;
  nostr.id = "nostr-" + std::string(64, 'a');
  nostr.platformId = "nostr";
  nostr.displayName = "Nostr (npub1aaa)";
  nostr.tier = PlatformTier::openApi;
  nostr.config = Json{{"pubkey", std::string(64, 'a')},
                      {"relays", Json::array({"wss://relay.test"})},
                      {"nip96Server", ""}};
  f.services->accountRepository()->upsert(nostr);
  f.services->accounts()->reload();
  ASSERT_TRUE(waitUntil([&] { return f.services->accounts()->state().items.size() == 1; }));
  const MediaHostValues bucket = {{"endpoint", "https://s3.example"},
                                  {"bucket", "pics"},
                                  {"accessKeyId", "AKIA1"},
                                  {"secretAccessKey", "secret-1"}};
  storeHost(f, "s3", bucket, MediaHostSlot::main);
  f.open({}, QString("Media hosting"));
  const auto rowSays = [&](const QString& words) {
    auto* why = f.find<QWidget>("media-host-status");
    if (!why) return false;
    for (auto* label : why->findChildren<QLabel*>())
      if (label->text().contains(words)) return true;
    return false;
  };
  auto* pill = f.find<StatusPill>("media-host-status-pill");
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(pill->label(), QString("S3-compatible bucket \u00b7 temporary links"));
  EXPECT_TRUE(
      rowSays("Nostr notes are permanent, but S3-compatible bucket only makes temporary "
              "links: fill in its Public base URL in Settings > Media hosting."));
  EXPECT_TRUE(f.window.grab().save(testing_support::screenshotFolder() +
                                   "/settings-media-hosting-temporary-links.png"));

  auto* base = f.find<QLineEdit>("media-host-field-publicBaseUrl");
  ASSERT_NE(base, nullptr);
  base->setFocus();
  QTest::keyClicks(base, "https://media.example");
  f.click("media-host-save");
  ASSERT_TRUE(f.waitShown([&] {
    auto* message = f.find<QLabel>("media-host-message");
    return message && message->isVisible() && message->text() == "Saved";
  }));
  ASSERT_TRUE(f.waitShown([&] {
    auto* now = f.find<StatusPill>("media-host-status-pill");
    return now && now->label() == QString("S3-compatible bucket \u00b7 ready");
  }));
  EXPECT_FALSE(rowSays("only makes temporary links"));
  // A change after saving: the fields are no longer what was saved.
  auto* folder = f.find<QLineEdit>("media-host-field-pathPrefix");
  ASSERT_NE(folder, nullptr);
  folder->setFocus();
  QTest::keyClicks(folder, "t");
  f.settle();
  auto* message = f.find<QLabel>("media-host-message");
  EXPECT_TRUE(!message || !message->isVisible());
  EXPECT_EQ(folder->text(), QString("t"));
  EXPECT_TRUE(folder->hasFocus());
}

// The S3 fields' hints show every word, "<region>" and "<account-id>" too, and wrap inside the
// section: no address in them is wider than the narrow window's column.
TEST_F(MediaHostSectionTest, S3HintsShowWholeAndWrap) {
  SettingsFixture f;
  f.open();
  f.click("media-host-s3");
  const MediaHostDescriptor* s3 = mediaHostRegistry().descriptor("s3");
  ASSERT_NE(s3, nullptr);
  int hints = 0;
  for (const auto& field : s3->fields) {
    if (!field.help) continue;
    SCOPED_TRACE(field.key);
    auto* hint = f.find<QLabel>(QString::fromStdString("media-host-hint-" + field.key));
    ASSERT_NE(hint, nullptr);
    ++hints;
    QTextDocument shown;
    shown.setMarkdown(hint->text());
    QString plain = shown.toPlainText();
    plain.remove(QChar(0x200B));
    EXPECT_EQ(plain.simplified(), QString::fromStdString(*field.help).simplified());
    EXPECT_LE(hint->minimumSizeHint().width(), 300);
    EXPECT_EQ(hint->accessibleName(), QString::fromStdString(*field.help));
  }
  EXPECT_GE(hints, 5);
}

TEST_F(MediaHostSectionTest, SavingWithRequiredFieldsEmptyNamesThemAndStoresNothing) {
  SettingsFixture f;
  f.open();
  f.click("media-host-s3");
  f.find<QLineEdit>("media-host-field-endpoint")->setText("https://s3.example");
  f.click("media-host-save");
  auto* message = f.find<QLabel>("media-host-message");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QString("Fill in Bucket, Access key ID, Secret access key"));
  EXPECT_FALSE(f.restart().mediaHostId.has_value());
}

TEST_F(MediaHostSectionTest, SavingAHostStoresItsSecretInTheKeychainAndBuildsTheHost) {
  SettingsFixture f;
  f.open();
  f.click("media-host-webdav");
  f.find<QLineEdit>("media-host-field-webdavUrl")
      ->setText(QString::fromStdString(dav.at("webdavUrl")));
  f.find<QLineEdit>("media-host-field-username")->setText("ada");
  f.find<QLineEdit>("media-host-field-password")->setText("app-secret-1");
  f.click("media-host-save");
  ASSERT_TRUE(f.waitShown([&] {
    auto* message = f.find<QLabel>("media-host-message");
    return message && message->text() == "Saved";
  }));
  const AppSettings& next = f.restart();
  EXPECT_EQ(next.mediaHostId, std::optional<std::string>("webdav"));
  EXPECT_EQ(next.mediaHostConfig.count("password"), 0u);
  EXPECT_EQ(mediaHostValues(next, *f.services->secrets(), MediaHostSlot::main).at("password"),
            "app-secret-1");
  ASSERT_TRUE(f.waitShown([&] { return f.services->mediaHost() != nullptr; }));
}

// A changed password lives only in the keychain, so the record does not change: the running host
// is built again all the same, and "Saved" shows once it is.
TEST_F(MediaHostSectionTest, SavingAChangedPasswordRebuildsTheRunningHostBeforeSayingSaved) {
  SettingsFixture f;
  storeHost(f, "webdav", dav, MediaHostSlot::main);
  ASSERT_TRUE(f.waitShown([&] { return f.services->mediaHost() != nullptr; }));
  const std::shared_ptr<MediaHost> before = f.services->mediaHost();
  f.open();
  savePassword(f, "app-secret-2");
  if (HasFatalFailure()) return;
  EXPECT_NE(f.services->mediaHost(), nullptr);
  EXPECT_NE(f.services->mediaHost(), before);
  EXPECT_EQ(mediaHostValues(f.services->settings(), *f.services->secrets(), MediaHostSlot::main)
                .at("password"),
            "app-secret-2");
}

// The host set in "settings.json" could not be built at start (the keyring was locked, or its
// password was never stored): once a working password is saved, the running host is built from it
// at once, without a restart, and is the one the workspace hands to whatever uploads.
TEST_F(MediaHostSectionTest, AHostThatFailedAtStartIsBuiltOnceAWorkingPasswordIsSaved) {
  struct Case {
    const char* name;
    bool lockedAtStart;
  };
  for (const Case& c : {Case{"keyring locked at start", true}, Case{"password missing", false}}) {
    SCOPED_TRACE(c.name);
    auto keychain = std::make_shared<InMemoryKeychainBackend>();
    SettingsFixture f(1180, 900, [&](AppServicesOptions& options) {
      AppSettings stored;
      stored.mediaHostId = "webdav";
      stored.mediaHostConfig = {{"webdavUrl", dav.at("webdavUrl")}, {"username", "ada"}};
      openAppStorage()->writeJson("settings.json", stored.toJson());
      if (c.lockedAtStart) keychain->failWith("The keyring is locked.");
      options.keychain = keychain;
    });
    ASSERT_EQ(f.services->settings().mediaHostId, std::optional<std::string>("webdav"));
    f.settle();
    EXPECT_EQ(f.services->mediaHost(), nullptr);
    keychain->failWith(std::nullopt);

    f.open();
    savePassword(f, "app-secret-2");
    if (HasFatalFailure()) return;
    const std::shared_ptr<MediaHost> host = f.services->mediaHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->id(), "webdav");
    EXPECT_EQ(f.services->core()->currentMediaHost(), host);
    EXPECT_EQ(mediaHostValues(f.services->settings(), *f.services->secrets(), MediaHostSlot::main)
                  .at("password"),
              "app-secret-2");
  }
}

TEST(DesktopSection, StartAtSignInWritesTheAutostartEntryOrSaysItCouldNot) {
  QTemporaryDir home;
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable);
    DesktopOptions options;
    options.autostartFolder = std::filesystem::path(home.path().toStdString()) /
                              (writable ? "autostart" : "blocked") / "inner";
    if (!writable) {
      std::ofstream(std::filesystem::path(home.path().toStdString()) / "blocked") << "file";
    }
    options.executable = "/usr/bin/tolvara";
    options.trayAvailable = [] { return false; };
    DesktopIntegration desktop(options);
    SettingsFixture f;
    SettingsScreenHooks hooks;
    hooks.desktop = &desktop;
    f.open(hooks);
    f.click("startAtLogin");
    f.saved();
    EXPECT_EQ(std::filesystem::exists(desktop.autostartFile()), writable);
    EXPECT_EQ(f.restart().startAtLogin, writable);
    EXPECT_EQ(f.toast(), writable ? QString() : QString("Could not change the startup setting"));
    // Without a tray, closing quits: the tray switch is off and cannot be turned on.
    auto* tray = f.find<SettingSwitch>("minimizeToTray");
    EXPECT_FALSE(tray->isEnabled());
    EXPECT_FALSE(tray->value());
  }
}

// The button on the Notifications row opens the desktop's notification settings, whether it reads
// "Open settings" (the state could not be read) or "Manage" (notifications are on), and says so
// when this desktop has none TOLVARA can open.
TEST(NotificationSection, ItsButtonOpensTheDesktopsNotificationSettings) {
  struct Case {
    const char* what;
    NotificationFacts facts;
    QString button;
  };
  const std::vector<Case> cases{
      {"unreadable", NoPromptFacts{true}, QStringLiteral("Open settings")},
      {"on without asking", NoPromptFacts{false}, QStringLiteral("Manage")},
      {"allowed", DarwinNotificationFacts{"authorized"}, QStringLiteral("Manage")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsFixture f;
    auto& access = NotificationAccessNotifier::instance();
    const NotificationFacts facts = c.facts;
    access.setPlatform([facts] { return facts; }, [] { return false; });
    access.refresh();
    auto env = std::make_shared<FirstStartEnv>();
    env->access = &access;
    int opened = 0;
    bool desktopHasThem = true;
    env->openSystemNotificationSettings = [&] {
      ++opened;
      return desktopHasThem;
    };
    SettingsScreenHooks hooks;
    hooks.turnOnNotifications = [env](QWidget* context) { turnOnNotifications(context, env); };
    f.open(hooks, QString("Notifications"));
    auto* button = f.find<QPushButton>("notifications-turn-on");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), c.button);
    QTest::mouseClick(button, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(f.toasts->showing());
    desktopHasThem = false;
    QTest::mouseClick(f.find<QPushButton>("notifications-turn-on"), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(f.toasts->message().startsWith(
        "TOLVARA could not open the notification settings of this desktop."));
    access.setPlatform({}, {});
    access.refresh();
  }
}

TEST(UpdateSection, AutomaticChecksAreStoredAndTheVersionRowSaysWhatIsKnown) {
  SettingsFixture f;
  f.open();
  auto* version = f.find<SettingRow>("update-version");
  EXPECT_EQ(version->titleLabel()->text(), QString("Version 1.4.4"));
  EXPECT_EQ(version->helpLabel()->text(), QString("Never checked."));
  EXPECT_EQ(f.find<QWidget>("update-download"), nullptr);
  f.click("updateCheck");
  f.saved();
  EXPECT_EQ(f.restart().updateCheck, UpdateCheckMode::automatic);
  EXPECT_TRUE(f.services->updateCheck()->plannedDelay().has_value());
  f.click("updateCheck");
  f.saved();
  EXPECT_EQ(f.restart().updateCheck, UpdateCheckMode::off);
  EXPECT_FALSE(f.services->updateCheck()->plannedDelay().has_value());
}

TEST(AboutSection, PagesOpenInTheBrowserByRole) {
  SettingsFixture f;
  QStringList opened;
  SettingsScreenHooks hooks;
  hooks.openWebPage = [&](const QString& address) {
    opened << address;
    return true;
  };
  f.open(hooks);
  for (const char* key : {"about-source", "about-report", "about-terms", "about-privacy"})
    f.click(key);
  ASSERT_EQ(opened.size(), 4);
  for (const auto& address : opened)
    EXPECT_TRUE(address.startsWith("https://")) << address.toStdString();
  EXPECT_EQ(f.find<QLabel>("about-version")->text(), QString("Version 1.4.4 \u00b7 Linux"));
}

}  // namespace
}  // namespace tolvara::settings_tests

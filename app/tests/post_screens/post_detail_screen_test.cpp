// The post detail page on screen: one row per destination with its state, sentences and
// actions; web addresses only; failures told as "Could not …"; the technical details as plain,
// cleaned text with a copy action; and the page of a post that is gone.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

#include "post_screens_fixture.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "storage/post_repository.h"
#include "ui/posts/post_detail_screen.h"
#include "ui/settings/settings_links.h"
#include "ui/shell/tolvara_app.h"
#include "util/cancellation_signal.h"
#include "widgets/page_layout.h"
#include "widgets/status_pill.h"

namespace tolvara {
namespace {

using testing_support::PostScreensFixture;
using testing_support::waitUntil;

// A post that reached four demo accounts in four ways, and one account that is gone.
Post variedPost(const std::vector<ConnectedAccount>& accounts) {
  const Timestamp at = Timestamp(std::chrono::seconds(1'780'000'000));
  Post post;
  post.id = "detail-post";
  post.text =
      "Spring release is out! Read more at https://tolvara.app/blog/spring #release "
      "thanks @ada@social.example <b>not bold</b>";
  post.title = "Spring release";
  post.contentWarning = "long read";
  post.link = "https://tolvara.app/blog/spring";
  post.tags = {"release", "opensource"};
  post.status = PostStatus::partial;
  post.createdAt = at;
  post.updatedAt = at;
  PublishResult live = PublishResult{.success = true,
                                     .remoteId = "1",
                                     .remoteUrl = "https://social.example/@ada/1",
                                     .threadRemoteIds = {"1", "2", "3", "4", "5"},
                                     .publishedAt = at};
  PublishResult failed;
  failed.error = PublishError{.kind = PublishErrorKind::platform,
                              .message = "The server at 10.0.0.7:8443 had a problem (502).",
                              .retryable = true,
                              .statusCode = 502,
                              .raw =
                                  "<html><b>Bad gateway</b> https://api.example.com/v1/"
                                  "statuses?access_token=secret-token</html>"};
  PublishResult resumable;
  resumable.remoteId = "9";
  resumable.threadRemoteIds = {"9"};
  resumable.resumable = true;
  resumable.error = PublishError{.kind = PublishErrorKind::network,
                                 .message = "Part 2 of 3 failed: the connection dropped."};
  post.targets = {
      PostTarget{.accountId = accounts[0].id,
                 .status = TargetStatus::published,
                 .result = live,
                 .attempts = 1,
                 .lastAttemptAt = at},
      PostTarget{.accountId = accounts[1].id,
                 .status = TargetStatus::failed,
                 .result = failed,
                 .attempts = 3,
                 .lastAttemptAt = at},
      PostTarget{.accountId = accounts[2].id,
                 .status = TargetStatus::awaitingHandoff,
                 .handoffNote = "Filled in on the page, but not posted."},
      PostTarget{.accountId = accounts[3].id,
                 .status = TargetStatus::handedOff,
                 .result = PublishResult::handedOffResult(),
                 .lastAttemptAt = at},
      PostTarget{.accountId = "gone-account",
                 .status = TargetStatus::failed,
                 .result = resumable,
                 .attempts = 2,
                 .lastAttemptAt = at},
  };
  return post;
}

class PostDetailScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    accounts = f.services->accounts()->state().items;
    ASSERT_GE(accounts.size(), 4u);
    post = variedPost(accounts);
    store(post);
  }
  void store(const Post& p) {
    f.services->postRepository()->upsert(p);
    f.services->posts()->reload();
    waitUntil([&] {
      const auto stored = f.services->posts()->byId(p.id);
      return stored && *stored == f.services->postRepository()->get(p.id);
    });
  }
  PostDetailScreen* open(const QString& id = "detail-post") {
    PostDetailHooks hooks;
    hooks.stepBackTo = [this](const QString& location) { steps << location; };
    hooks.openAddress = [this](const QString& address) {
      opened << address;
      return address.startsWith("https://");
    };
    screen = new PostDetailScreen(*f.services, id, hooks);
    f.layout->addWidget(screen);
    QApplication::processEvents();
    return screen;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  QString text(const QString& name) {
    auto* label = f.find<QLabel>(name);
    return label ? label->text() : QString("<missing " + name + ">");
  }
  QString pill(const std::string& accountId) {
    auto* p = f.find<StatusPill>("post-detail-status-" + QString::fromStdString(accountId));
    return p ? p->label() : QString("<missing>");
  }
  QString id(int i) const { return QString::fromStdString(accounts[i].id); }

  PostScreensFixture f{WorkspaceMode::demo};
  std::vector<ConnectedAccount> accounts;
  Post post;
  PostDetailScreen* screen = nullptr;
  QStringList steps;
  QStringList opened;
};

TEST_F(PostDetailScreenTest, EachDestinationTellsWhatHappenedThere) {
  open();
  EXPECT_EQ(text("post-detail-title"), "Spring release");
  EXPECT_EQ(f.find<StatusPill>("post-detail-cw")->label(), "CW: long read");
  EXPECT_EQ(f.find<StatusPill>("post-detail-link")->label(), "https://tolvara.app/blog/spring");
  EXPECT_NE(f.find<StatusPill>("post-detail-tag-release"), nullptr);
  // The text is escaped: markup in a post shows as written.
  auto* body = f.find<QLabel>("post-detail-text");
  EXPECT_TRUE(body->text().contains("&lt;b&gt;not bold&lt;/b&gt;"));
  EXPECT_EQ(f.find<SectionHeader>("post-detail-networks")->subtitleLabel()->text(),
            "5 destinations");

  EXPECT_EQ(pill(accounts[0].id), "Live");
  EXPECT_EQ(pill(accounts[1].id), "Failed");
  EXPECT_EQ(pill(accounts[2].id), "Click to post");
  EXPECT_EQ(pill(accounts[3].id), "Handed off");
  EXPECT_EQ(pill("gone-account"), "Failed");
  EXPECT_EQ(text("post-detail-network-gone-account"), "Removed account");
  EXPECT_EQ(f.find<QLabel>("post-detail-handle-gone-account"), nullptr);

  EXPECT_EQ(text("post-detail-thread-" + id(0)), "Posted as a 5-part thread");
  EXPECT_TRUE(text("post-detail-time-" + id(0)).startsWith("Posted "));
  // The line is cleaned of the machine's address; "Copy" below keeps the message as it came.
  EXPECT_EQ(text("post-detail-error-" + id(1)),
            "The server at (address removed) had a problem (502).");
  EXPECT_EQ(text("post-detail-attempts-" + id(1)), "3 attempts");
  EXPECT_EQ(text("post-detail-handoff-note-" + id(2)), "Filled in on the page, but not posted.");
  EXPECT_EQ(text("post-detail-resume-gone-account"),
            "The first part of the thread is already live on the network. Retry posts only the "
            "rest.");

  // The actions each state allows.
  EXPECT_NE(f.find<QPushButton>("post-detail-open-" + id(0)), nullptr);
  EXPECT_NE(f.find<QPushButton>("post-detail-retry-" + id(1)), nullptr);
  EXPECT_NE(f.find<QPushButton>("post-detail-handoff-" + id(2)), nullptr);
  EXPECT_NE(f.find<QPushButton>("post-detail-mark-posted-" + id(2)), nullptr);
  EXPECT_NE(f.find<QPushButton>("post-detail-mark-not-posted-" + id(3)), nullptr);
  EXPECT_NE(f.find<QPushButton>("post-detail-retry-gone-account"), nullptr);
  EXPECT_EQ(f.find<QPushButton>("post-detail-retry-" + id(0)), nullptr);
  EXPECT_NE(f.find<QPushButton>("post-detail-delete"), nullptr);

  QTest::mouseClick(f.find<QPushButton>("post-detail-open-" + id(0)), Qt::LeftButton);
  EXPECT_EQ(opened, QStringList{"https://social.example/@ada/1"});
  QTest::mouseClick(f.find<QPushButton>("post-detail-back"), Qt::LeftButton);
  EXPECT_EQ(steps, QStringList{"/activity"});
}

TEST_F(PostDetailScreenTest, OnlyWebAddressesOpen) {
  post.targets[0].result->remoteUrl = "javascript:alert(document.cookie)";
  store(post);
  open();
  QTest::mouseClick(f.find<QPushButton>("post-detail-open-" + id(0)), Qt::LeftButton);
  EXPECT_EQ(f.toasts->message(), "Could not open javascript:alert(document.cookie)");
}

TEST_F(PostDetailScreenTest, TechnicalDetailsArePlainCleanedAndCopied) {
  open();
  EXPECT_EQ(f.find<QLabel>("post-detail-details-text-" + id(1)), nullptr);
  QTest::mouseClick(f.find<QPushButton>("post-detail-details-" + id(1)), Qt::LeftButton);
  settle();
  auto* details = f.find<QLabel>("post-detail-details-text-" + id(1));
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->textFormat(), Qt::PlainText);
  EXPECT_TRUE(details->text().startsWith("kind: platform\nretryable: true\nHTTP 502\n\n<html>"));
  EXPECT_FALSE(details->text().contains("secret-token"));
  QTest::mouseClick(f.find<QAbstractButton>("post-detail-copy-details-" + id(1)), Qt::LeftButton);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
      "The server at 10.0.0.7:8443 had a problem (502).\nplatform 502\n<html>"));
  // The row keeps its details open when the page is built again.
  f.services->posts()->reload();
  settle();
  QTest::qWait(50);
  settle();
  EXPECT_NE(f.find<QLabel>("post-detail-details-text-" + id(1)), nullptr);
}

TEST_F(PostDetailScreenTest, RetryIsHiddenWhileThePostIsPublishing) {
  f.services->activePublishing()->begin(post.id, std::make_shared<CancellationSignal>());
  open();
  EXPECT_EQ(f.find<QPushButton>("post-detail-retry-" + id(1)), nullptr);
  EXPECT_EQ(f.find<QPushButton>("post-detail-delete"), nullptr);
  auto* cancel = f.find<QPushButton>("post-detail-cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancel publishing");
  QTest::mouseClick(cancel, Qt::LeftButton);
  settle();
  QTest::qWait(20);
  settle();
  const auto& active = f.services->activePublishing()->state();
  if (active.contains(post.id)) {
    EXPECT_EQ(f.find<QPushButton>("post-detail-cancel")->text(), "Cancelling…");
    EXPECT_FALSE(f.find<QPushButton>("post-detail-cancel")->isEnabled());
  }
}

TEST_F(PostDetailScreenTest, MarkingAsPostedGoesThroughThePostActions) {
  open();
  QTest::mouseClick(f.find<QPushButton>("post-detail-mark-posted-" + id(2)), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return pill(accounts[2].id) == "Handed off"; }));
  EXPECT_EQ(f.services->postRepository()->get(post.id)->targetFor(accounts[2].id)->status,
            TargetStatus::handedOff);
  QTest::mouseClick(f.find<QPushButton>("post-detail-mark-not-posted-" + id(2)), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return pill(accounts[2].id) == "Click to post"; }));
}

TEST_F(PostDetailScreenTest, AFailedActionIsTold) {
  open();
  // The post went away behind the page's back: the action fails in the engine, and the page
  // then shows the post as gone instead of an error.
  f.services->postRepository()->delete_(post.id);
  QTest::mouseClick(f.find<QPushButton>("post-detail-mark-posted-" + id(2)), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return f.toasts->message().startsWith("Could not do that: "); }));
  ASSERT_TRUE(waitUntil([&] { return f.find<EmptyState>("post-detail-gone") != nullptr; }));
}

TEST_F(PostDetailScreenTest, APostThatIsGoneShowsSo) {
  open("no-such-post");
  auto* gone = f.find<EmptyState>("post-detail-gone");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->titleLabel()->text(), "This post is no longer in TOLVARA");
  // The words read as before; the pointer to the settings is a link to that section.
  const QString shown = gone->messageLabel()->text();
  EXPECT_EQ(QTextDocumentFragment::fromHtml(shown).toPlainText(),
            "It was deleted, by you or because every network has it (Settings > Activity and "
            "history).");
  EXPECT_TRUE(shown.contains("href=\"" + settingsSectionLocation("Activity and history")));
}

// Screenshots of the page for a person to look at.
TEST(PostDetailScreens, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const int width : {720, 1180}) {
      PostScreensFixture f(WorkspaceMode::demo, width, 1300);
      Post post = variedPost(f.services->accounts()->state().items);
      post.media = {f.importPhoto("beach.png", QColor("#7D00FF"))};
      f.services->postRepository()->upsert(post);
      f.services->posts()->reload();
      waitUntil([&] { return f.services->posts()->byId(post.id).has_value(); });
      auto* screen = new PostDetailScreen(*f.services, QString::fromStdString(post.id));
      f.layout->addWidget(screen);
      QApplication::processEvents();
      if (auto* toggle = f.find<QPushButton>(
              "post-detail-details-" +
              QString::fromStdString(f.services->accounts()->state().items[1].id))) {
        QTest::mouseClick(toggle, Qt::LeftButton);
      }
      // Rebuilt pages lay themselves out on the next turns of the event loop.
      QTest::qWait(400);
      QApplication::processEvents();
      const QString name =
          QString("%1/post-detail-%2-%3.png").arg(folder, dark ? "dark" : "light").arg(width);
      EXPECT_TRUE(f.window.grab().save(name)) << name.toStdString();
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara

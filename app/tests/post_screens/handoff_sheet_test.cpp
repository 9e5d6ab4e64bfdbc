// The hand-off sheet on screen: copying the text, snippets and photos one after another,
// advancing when the user comes back, opening pages (web addresses only), the browser
// extension's reports, saving the media without overwriting, and the three answers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "platform/platform_channel.h"
#include "post_screens_fixture.h"
#include "state/app_settings.h"
#include "ui/handoff/handoff_sheet.h"
#include "ui/sheets/guide_sheet.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/buttons.h"

namespace tolvara {
namespace {

using testing_support::PostScreensFixture;
using testing_support::waitUntil;

// A bridge whose extension is always paired; tests send its reports by hand.
class FakeBrowserBridge : public BrowserBridge {
 public:
  void start() override {}
  void stop() override {}
  void dispose() override {}
  bool running() const override { return true; }
  bool canFill() const override { return true; }
  std::optional<BrowserJob> currentJob() const override { return std::nullopt; }
  void dropJob() override {}
  std::optional<BrowserJob> createJob(const BrowserJobRequest& request) override {
    requests.push_back(request);
    return BrowserJob{.id = "job-" + std::to_string(requests.size())};
  }
  void clearJob(const std::string& jobId) override { cleared.push_back(jobId); }
  void endAutomaticPosting(const std::string& jobId) override { ended.push_back(jobId); }
  std::optional<std::string> firstChoice() const override { return std::nullopt; }
  void openInBrowser(const std::string&, const std::string&,
                     std::function<void(bool)> done) override {
    done(false);
  }
  int addListener(BrowserJobListener listener) override {
    listeners.push_back(std::move(listener));
    return static_cast<int>(listeners.size());
  }
  void removeListener(int id) override { listeners[id - 1] = {}; }
  void report(const BrowserFillResult& result) {
    for (const auto& listener : listeners) {
      if (listener.result) listener.result(result);
    }
  }

  std::vector<BrowserJobRequest> requests;
  std::vector<std::string> cleared;
  std::vector<std::string> ended;
  std::vector<BrowserJobListener> listeners;
};

// Stands in for the host's clipboard channel: pictures and formatted text reach the system
// clipboard as the host puts them there.
class TestClipboardChannel {
 public:
  TestClipboardChannel() {
    PlatformChannels::instance().install(
        PlatformChannels::kClipboard, [](const QString& method, const QVariant& arguments) {
          const QVariantMap map = arguments.toMap();
          auto* data = new QMimeData;
          if (method == "copyImage") {
            data->setImageData(QImage::fromData(map.value("png").toByteArray()));
          } else if (method == "copyHtml") {
            data->setHtml(map.value("html").toString());
            data->setText(map.value("text").toString());
          } else {
            delete data;
            return ChannelReply::notImplemented();
          }
          QGuiApplication::clipboard()->setMimeData(data);
          return ChannelReply::of(true);
        });
  }
  ~TestClipboardChannel() { PlatformChannels::instance().remove(PlatformChannels::kClipboard); }
};

class HandoffSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    account = f.services->accounts()->state().items.front();
    photos = {f.importPhoto("beach.png", QColor("#7D00FF")),
              f.importPhoto("pier.png", QColor("#0F9F6E"))};
    plan.platformId = account.platformId;
    plan.text = "Sunset at the pier tonight https://example.com/p";
    plan.steps = "1. Open the composer\n2) Paste the text\n\u2022 Add **tags**\nStep 3";
    plan.snippets = {{"Title", "Golden hour"}};
    plan.media = photos;
    plan.intentUri = "https://example.com/share";
    plan.webAddress = "https://example.com";
    post.id = "post-1";
    post.text = *plan.text;
    hooks.openPage = [this](const QString& page) {
      opened << page;
      return true;
    };
    hooks.exportOptions.downloads = std::filesystem::path(downloads.path().toStdString());
    hooks.exportOptions.reveal = [](const std::filesystem::path&) { return true; };
    hooks.now = [] { return QDateTime(QDate(2026, 3, 3), QTime(14, 5)); };
    hooks.extensionFills = false;
  }

  HandoffSheet* open() {
    sheet = new HandoffSheet(*f.services, account, plan, post, variant, hooks);
    f.layout->addWidget(sheet);
    connect();
    QApplication::processEvents();
    return sheet;
  }
  void connect() {
    QObject::connect(sheet, &HandoffSheet::finished, sheet,
                     [this](HandoffChoice choice) { answers.push_back(choice); });
  }
  void click(const QString& name) {
    auto* button = f.find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QString label(const QString& name) {
    auto* l = f.find<QLabel>(name);
    return l ? l->text() : QString("<missing " + name + ">");
  }
  QString clipboardText() { return QGuiApplication::clipboard()->text(); }

  TestClipboardChannel channel;
  PostScreensFixture f{WorkspaceMode::demo};
  ConnectedAccount account;
  std::vector<MediaAttachment> photos;
  HandoffPlan plan;
  Post post;
  PostVariant variant;
  HandoffSheetHooks hooks;
  QTemporaryDir downloads;
  QStringList opened;
  HandoffSheet* sheet = nullptr;
  std::vector<HandoffChoice> answers;
};

TEST_F(HandoffSheetTest, ShowsTheTextSnippetsAndSteps) {
  open();
  EXPECT_TRUE(label("handoff-title").startsWith("Finish on "));
  EXPECT_EQ(label("handoff-text"), QString::fromStdString(*plan.text));
  EXPECT_EQ(label("handoff-snippet-0-text"), "Golden hour");
  EXPECT_EQ(sheet->steps(),
            (QStringList{"Open the composer", "Paste the text", "Add **tags**", "Step 3"}));
  EXPECT_EQ(label("handoff-step-3-text"), "Add tags");
  EXPECT_NE(f.find<QWidget>("handoff-copy-photo-1"), nullptr);
  EXPECT_EQ(f.find<QWidget>("handoff-copy-photo-1")->toolTip(), "Copy photo 1");
  EXPECT_TRUE(label("handoff-photo-hint").contains("Ctrl+V"));
  EXPECT_EQ(f.find<QPushButton>("handoff-open-composer")->text(),
            "Open " + sheet->networkName() + " composer");
  // With a composer link as well, the network's own page is the outlined choice.
  EXPECT_EQ(f.find<QPushButton>("handoff-open-web")->property("tlRole").toString(), "outlined");
  EXPECT_NE(f.find<QCheckBox>("handoff-advance-on-return"), nullptr);
}

TEST_F(HandoffSheetTest, CopiesEachPartInTurnThenStartsAgain) {
  open();
  waitUntil([&] { return f.find<QWidget>("handoff-copy-photo-1") != nullptr; });
  auto* next = f.find<QPushButton>("handoff-copy-next");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->text(), "Copy next: Text");

  click("handoff-copy-text");
  EXPECT_EQ(clipboardText(), QString::fromStdString(*plan.text));
  EXPECT_EQ(f.toasts->message(), "Text copied. Paste it when the composer opens.");
  EXPECT_EQ(next->text(), "Copy next: Title");

  click("handoff-copy-next");
  EXPECT_EQ(clipboardText(), "Golden hour");
  EXPECT_EQ(f.toasts->message(), "Title copied. Press Ctrl+V.");
  // The photos' bytes are read in the background first.
  QTest::qWait(50);
  ASSERT_TRUE(waitUntil([&] {
    click("handoff-copy-next");
    return QGuiApplication::clipboard()->mimeData()->hasImage();
  }));
  EXPECT_EQ(f.toasts->message(), "Photo copied. Press Ctrl+V in the composer.");
  click("handoff-copy-next");
  EXPECT_EQ(next->text(), "All copied. Start again with the text");
  click("handoff-copy-next");
  EXPECT_EQ(clipboardText(), QString::fromStdString(*plan.text));
  EXPECT_EQ(next->text(), "Copy next: Title");
}

TEST_F(HandoffSheetTest, ComingBackCopiesTheNextPart) {
  open();
  click("handoff-open-composer");
  EXPECT_EQ(opened, QStringList{"https://example.com/share"});
  EXPECT_EQ(clipboardText(), QString::fromStdString(*plan.text));
  EXPECT_EQ(sheet->notice(),
            "Text copied. Press Ctrl+V, then come back here: the next part is copied for you.");
  sheet->applicationStateChanged(AppLifecycleState::hidden);
  sheet->applicationStateChanged(AppLifecycleState::resumed);
  EXPECT_EQ(clipboardText(), "Golden hour");
  EXPECT_EQ(sheet->notice(), "Title copied. Press Ctrl+V.");
  EXPECT_EQ(f.find<QPushButton>("handoff-notice-next")->text(), "Copy next: Photo 1 of 2");
  // Coming back without having left changes nothing.
  sheet->applicationStateChanged(AppLifecycleState::resumed);
  EXPECT_EQ(clipboardText(), "Golden hour");
}

TEST_F(HandoffSheetTest, AdvancingPastTheEndSaysSoAndSkipsWhatCannotBeCopied) {
  plan.media = {photos[0]};
  plan.media[0].path = "/nowhere/missing.png";  // cannot be read, so cannot be copied
  open();
  click("handoff-copy-text");
  sheet->advance();
  EXPECT_EQ(sheet->notice(), "Title copied. Press Ctrl+V.");
  sheet->advance();
  EXPECT_EQ(sheet->notice(),
            "Photo could not be copied here, so it was skipped. That was the last part: "
            "everything has been copied.");
}

TEST_F(HandoffSheetTest, OpensOnlyWebPagesAndSaysWhenItCannot) {
  plan.intentUri = "javascript:alert(1)";
  plan.webAddress.reset();
  hooks.openPage = {};  // the application's own opener
  open();
  click("handoff-open-composer");
  EXPECT_EQ(f.toasts->message(), "Could not open javascript:alert(1)");
}

TEST_F(HandoffSheetTest, SavesMediaUnderCleanNamesWithoutOverwriting) {
  plan.text = "../../ Sunset/at the pier\ntonight https://x.example";
  plan.media[1].fileName = "../../.profile";
  open();
  click("handoff-save-media");
  ASSERT_TRUE(waitUntil([&] { return sheet->savedFolder().has_value(); }));
  const std::filesystem::path root = downloads.path().toStdString();
  const std::filesystem::path saved = sheet->savedFolder()->toStdString();
  EXPECT_EQ(saved.parent_path(), root / "TOLVARA");
  EXPECT_EQ(saved.filename().string().substr(0, 16), "2026-03-03 1405 ");
  EXPECT_TRUE(saved.filename().string().ends_with(" - Sunset at the pier tonight"))
      << saved.filename();
  EXPECT_TRUE(std::filesystem::exists(saved / "1 - beach.png"));
  EXPECT_TRUE(std::filesystem::exists(saved / "2 - profile.png"));
  EXPECT_EQ(f.find<QPushButton>("handoff-save-media")->text(), "Saved: open again");
  EXPECT_TRUE(f.toasts->message().startsWith("Saved 2 files to "));

  // A second save next to files already there keeps them and picks free names.
  {
    std::ofstream mine(saved / "1 - beach.png", std::ios::trunc);
    mine << "mine";
  }
  click("handoff-save-media");
  ASSERT_TRUE(waitUntil([&] {
    return std::filesystem::exists(saved / "1 - beach (2).png") &&
           std::filesystem::exists(saved / "2 - profile (2).png");
  }));
  std::ifstream kept(saved / "1 - beach.png");
  std::string content((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(content, "mine");
  EXPECT_TRUE(std::filesystem::exists(saved / "2 - profile (2).png"));
  // Nothing was written outside the folder the user looks in.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    EXPECT_TRUE(entry.path().string().starts_with((root / "TOLVARA").string())) << entry.path();
  }
}

TEST_F(HandoffSheetTest, SaveFailuresAreToldNotThrown) {
  plan.media[0].path = "/nowhere/missing.png";
  open();
  click("handoff-save-media");
  ASSERT_TRUE(
      waitUntil([&] { return f.toasts->message().startsWith("Could not save the files: "); }));
  EXPECT_EQ(f.find<QPushButton>("handoff-save-media")->text(), "Save media to Downloads");
}

TEST_F(HandoffSheetTest, AnswersPostedLaterOrSkip) {
  for (const auto& [button, choice] :
       std::vector<std::pair<QString, HandoffChoice>>{{"handoff-posted", HandoffChoice::posted},
                                                      {"handoff-later", HandoffChoice::later},
                                                      {"handoff-skip", HandoffChoice::skip}}) {
    answers.clear();
    open();
    click(button);
    click(button);  // a second press answers nothing more
    EXPECT_EQ(answers, std::vector<HandoffChoice>{choice}) << button.toStdString();
    delete sheet;
  }
}

TEST_F(HandoffSheetTest, DismissingTheDialogAnswersLater) {
  std::vector<HandoffAnswer> got;
  QDialog* dialog = showHandoffSheet(
      &f.window, *f.services, account, plan, post, variant,
      [&](HandoffAnswer answer) { got.push_back(answer); }, hooks);
  QApplication::processEvents();
  EXPECT_LE(dialog->width(), 560);
  dialog->reject();
  QApplication::processEvents();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].choice, HandoffChoice::later);
}

TEST_F(HandoffSheetTest, ExtensionReportsCloseTheSheetUnlessANewerOneArrives) {
  auto bridge = std::make_shared<FakeBrowserBridge>();
  hooks.bridge = bridge;
  hooks.extensionFills = true;
  hooks.closeDelay = std::chrono::milliseconds(60);
  open();
  EXPECT_EQ(f.find<QCheckBox>("handoff-advance-on-return"), nullptr);
  click("handoff-open-composer");
  ASSERT_EQ(bridge->requests.size(), 1u);
  EXPECT_EQ(bridge->requests[0].page, "https://example.com/share");
  EXPECT_EQ(bridge->requests[0].text, *plan.text);
  EXPECT_FALSE(bridge->requests[0].automaticPosting);
  EXPECT_EQ(sheet->extensionStatus(), "The TOLVARA extension is filling this in…");

  // A report for another job is not this sheet's.
  bridge->report(
      {.jobId = "job-9", .page = "https://example.com/x", .posted = BrowserPostState::confirmed});
  EXPECT_EQ(sheet->extensionStatus(), "The TOLVARA extension is filling this in…");

  bridge->report({.jobId = "job-1",
                  .page = "https://www.example.com/share",
                  .status = BrowserFillStatus::filled});
  EXPECT_EQ(sheet->extensionStatus(),
            "Filled in on example.com. Check it, then press Ctrl+Enter on the page (or Post).");
  bridge->report({.jobId = "job-1",
                  .page = "https://www.example.com/share",
                  .posted = BrowserPostState::confirmed});
  EXPECT_EQ(sheet->extensionStatus(), "Posted on example.com. Marking this hand-off as done…");
  // A newer report within the delay keeps the sheet open.
  bridge->report({.jobId = "job-1",
                  .page = "https://www.example.com/share",
                  .posted = BrowserPostState::pressed});
  QTest::qWait(150);
  EXPECT_TRUE(answers.empty());
  bridge->report({.jobId = "job-1",
                  .page = "https://www.example.com/share",
                  .posted = BrowserPostState::user});
  ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<HandoffChoice>{HandoffChoice::posted});
  delete sheet;
  EXPECT_EQ(bridge->cleared, std::vector<std::string>{"job-1"});
}

// Reports as the bridge reads them from the extension's JSON body.
BrowserFillResult reportOf(const Json& body, const std::string& jobId = "job-1",
                           bool autoPost = false) {
  const auto read = readBrowserFillReport(body, {.jobId = jobId,
                                                 .host = "www.example.com",
                                                 .quickPost = true,
                                                 .autoPost = autoPost,
                                                 .claimedPage = "page-0001"});
  EXPECT_TRUE(read.result.has_value()) << body.dump();
  return read.result.value_or(BrowserFillResult{});
}

TEST_F(HandoffSheetTest, TheStatusSaysHowFarTheExtensionGot) {
  auto bridge = std::make_shared<FakeBrowserBridge>();
  hooks.bridge = bridge;
  hooks.extensionFills = true;
  open();
  click("handoff-open-composer");
  struct Case {
    Json body;
    QString expected;
  };
  const std::vector<Case> cases = {
      {{{"status", "filled"}, {"text", true}, {"media", 2}},
       "Filled in on example.com: text and 2 photos. Check it, then press Ctrl+Enter on the "
       "page (or Post)."},
      // A report that names nothing it filled in claims nothing.
      {{{"status", "filled"}, {"text", "yes"}},
       "Filled in on example.com. Check it, then press Ctrl+Enter on the page (or Post)."},
      {{{"status", "partial"}, {"text", true}, {"message", "The tags field was not found"}},
       "Partly filled in on example.com: text. The tags field was not found. Do the rest with "
       "the steps below."},
      {{{"status", "partial"}, {"media", 1}},
       "Partly filled in on example.com: 1 photo. Do the rest with the steps below."},
      {{{"status", "failed"}, {"message", "Sign in first!"}},
       "The extension could not fill in example.com. Sign in first! Use the steps below."},
      {{{"status", "failed"}, {"text", true}},
       "The extension could not fill in example.com. Use the steps below."},
      {{{"status", "filled"}, {"text", true}, {"posted", "pressed"}},
       "Pressed Post on example.com, but the page did not close the composer. Check it there; "
       "if the post went up, click I posted it."},
  };
  for (const auto& c : cases) {
    bridge->report(reportOf(c.body));
    EXPECT_EQ(sheet->extensionStatus(), c.expected) << c.body.dump();
    EXPECT_EQ(label("handoff-extension-status-text"), c.expected);
  }
  // Without the page's host the status names "the page".
  bridge->report({.jobId = "job-1"});
  EXPECT_EQ(sheet->extensionStatus(),
            "The extension could not fill in the page. Use the steps below.");
  // A countdown names what it is about to post.
  bridge->report({.jobId = "job-1",
                  .page = "example.com",
                  .status = BrowserFillStatus::filled,
                  .text = true,
                  .automatic = BrowserAutomaticState::countdown});
  EXPECT_EQ(sheet->extensionStatus(),
            "Filled in on example.com: text. The extension posts it in 3 seconds; Stop on the page "
            "keeps it unposted.");
}

// An account the extension may post for by itself: the only one on a network it fills.
class AutomaticHandoffSheetTest : public HandoffSheetTest {
 protected:
  void SetUp() override {
    HandoffSheetTest::SetUp();
    bool saved = false;
    f.services->settingsNotifier()->update(
        [](const AppSettings& current) {
          AppSettings next = current;
          next.automaticHandoffPosting = true;
          return next;
        },
        [&](const std::optional<QString>&) { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    account = ConnectedAccount{.id = "tumblr-1", .platformId = "tumblr", .displayName = "Rin"};
    plan.platformId = "tumblr";
    plan.desktopUri = "https://www.tumblr.com/new/text";
    plan.intentUri = "https://www.tumblr.com/widgets/share/tool";
    plan.webAddress = "https://www.tumblr.com";
    hooks.bridge = bridge;
    hooks.extensionFills = true;
  }
  void openAutomatic() {
    open();
    QObject::connect(sheet, &HandoffSheet::noteLeft, sheet,
                     [this](const QString& note) { notes << note; });
    ASSERT_TRUE(waitUntil([&] { return !bridge->requests.empty(); }));
  }

  std::shared_ptr<FakeBrowserBridge> bridge = std::make_shared<FakeBrowserBridge>();
  QStringList notes;
};

TEST_F(AutomaticHandoffSheetTest, EndsWithWhatTheExtensionManaged) {
  struct Case {
    Json body;
    QString expected;
  };
  const std::vector<Case> cases = {
      {{{"status", "filled"}, {"text", true}},
       "Filled in on example.com, but your TOLVARA extension is older than 1.1.0 and does not "
       "post by itself. Post it there, or update the extension."},
      {{{"status", "partial"}, {"text", true}, {"message", "The tags field was not found"}},
       "Not posted automatically: not everything was filled in. The tags field was not found. "
       "Finish the post on example.com, then click I posted it."},
      {Json::object({{"status", "failed"}}),
       "Not posted automatically: not everything was filled in. Finish the post on "
       "example.com, then click I posted it."},
      {{{"status", "filled"},
        {"automatic", "manual"},
        {"page", "page-0001"},
        {"message", "You typed on the page"}},
       "Not posted automatically. You typed on the page. Finish the post on example.com, then "
       "click I posted it."},
      {{{"status", "filled"}, {"automatic", "stopped"}, {"page", "page-0001"}},
       "You stopped automatic posting on example.com, so nothing was posted. Finish the post "
       "there, then click I posted it."},
  };
  for (const auto& c : cases) {
    bridge->requests.clear();
    bridge->ended.clear();
    notes.clear();
    openAutomatic();
    ASSERT_TRUE(bridge->requests.back().automaticPosting);
    EXPECT_EQ(bridge->requests.back().page, "https://www.tumblr.com/new/text");
    const std::string jobId = "job-" + std::to_string(bridge->requests.size());
    bridge->report(reportOf(c.body, jobId, true));
    EXPECT_EQ(sheet->extensionStatus(), c.expected) << c.body.dump();
    EXPECT_EQ(bridge->ended, std::vector<std::string>{jobId}) << c.body.dump();
    // The target keeps a note of what happened.
    EXPECT_EQ(notes.size(), 1) << c.body.dump();
    delete sheet;
  }
}

TEST_F(AutomaticHandoffSheetTest, OnlyTheComposerButtonWaitsForAutomaticPosting) {
  openAutomatic();
  auto* composer = f.find<QPushButton>("handoff-open-composer");
  auto* web = f.find<QPushButton>("handoff-open-web");
  ASSERT_NE(composer, nullptr);
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(composer->isHidden());
  EXPECT_FALSE(web->isHidden());
  EXPECT_EQ(web->property("tlRole").toString(), "outlined");
  bridge->report(reportOf(Json::object({{"status", "failed"}}), "job-1", true));
  EXPECT_FALSE(composer->isHidden());
  // The extension's page goes to the extension again.
  click("handoff-open-composer");
  EXPECT_EQ(bridge->requests.back().page, "https://www.tumblr.com/new/text");
  EXPECT_FALSE(bridge->requests.back().automaticPosting);
}

TEST_F(HandoffSheetTest, TheComposerButtonFollowsWhoFillsThePage) {
  struct Case {
    bool extensionFills;
    std::optional<std::string> desktopUri;
    std::optional<std::string> intentUri;
    QString opens;    // "" when there is no composer button
    QString webRole;  // "" when there is no web button
  };
  const std::vector<Case> cases = {
      {false, "https://desk.example.com/new", "https://example.com/share",
       "https://example.com/share", "outlined"},
      // A page only the extension can use is no composer without it: the web page leads.
      {false, "https://desk.example.com/new", std::nullopt, "", "primary"},
      {true, "https://desk.example.com/new", "https://example.com/share",
       "https://desk.example.com/new", "outlined"},
      {true, "https://desk.example.com/new", std::nullopt, "https://desk.example.com/new", ""},
      {true, std::nullopt, "https://example.com/share", "https://example.com/share", "outlined"},
      {false, std::nullopt, std::nullopt, "", "primary"},
  };
  for (const auto& c : cases) {
    hooks.extensionFills = c.extensionFills;
    hooks.bridge = std::make_shared<FakeBrowserBridge>();
    plan.desktopUri = c.desktopUri;
    plan.intentUri = c.intentUri;
    opened.clear();
    open();
    const std::string what = c.opens.toStdString() + " / " + c.webRole.toStdString();
    auto* composer = f.find<QPushButton>("handoff-open-composer");
    EXPECT_EQ(composer != nullptr, !c.opens.isEmpty()) << what;
    if (composer) {
      click("handoff-open-composer");
      EXPECT_EQ(opened, QStringList{c.opens}) << what;
    }
    auto* web = f.find<QPushButton>("handoff-open-web");
    EXPECT_EQ(web ? web->property("tlRole").toString() : QString(), c.webRole) << what;
    delete sheet;
  }
}

TEST(HandoffSheetGuide, TheHintsGuideButtonOpensTheExtensionGuide) {
  // Outside the demo, with the bridge listening and no browser paired, the sheet points to the
  // extension and its guide.
  PostScreensFixture f(WorkspaceMode::real);
  const ConnectedAccount account{.id = "t", .platformId = "tumblr", .displayName = "Rin"};
  HandoffPlan plan;
  plan.platformId = "tumblr";
  plan.text = "Hello";
  plan.intentUri = "https://www.tumblr.com/widgets/share/tool";
  HandoffSheetHooks hooks;
  hooks.bridge = std::make_shared<FakeBrowserBridge>();
  hooks.extensionFills = false;
  GuideSheet* guide = nullptr;
  hooks.openGuide = [&](QWidget* context) {
    guide = showGuideSheet(context, "browser-extension", QString("browser-extension.md"));
  };
  auto* sheet = new HandoffSheet(*f.services, account, plan, Post{}, PostVariant{}, hooks);
  f.layout->addWidget(sheet);
  QApplication::processEvents();
  auto* button = f.find<QPushButton>("handoff-extension-guide");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_NE(guide, nullptr);
  ASSERT_NE(guide->body(), nullptr) << "the guide ships with the application";
  QStringList titles;
  for (const auto& section : guide->body()->sections()) titles << section.title.value_or("");
  EXPECT_TRUE(titles.contains("Steps to set it up")) << titles.join(", ").toStdString();
  EXPECT_TRUE(titles.contains("When it cannot connect")) << titles.join(", ").toStdString();
  QTest::qWait(300);
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  EXPECT_TRUE(guide->grab().save(folder + "/handoff-extension-guide.png"));
  guide->reject();
  QApplication::processEvents();
}

// Screenshots of the sheet for a person to look at.
TEST(HandoffSheetScreens, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    // 560 is a compact window: the sheet comes up from the bottom edge.
    for (const int width : {560, 720, 1180}) {
      for (const bool filling : {false, true}) {
        if (filling && width == 560) continue;
        PostScreensFixture f(WorkspaceMode::demo, width, 900);
        const auto account = f.services->accounts()->state().items.front();
        HandoffPlan plan;
        plan.platformId = account.platformId;
        plan.text =
            "Spring release is out! Threads, scheduling and per-network versions in one "
            "place. Read more at https://tolvara.app/blog/spring #release";
        plan.steps =
            "1. TOLVARA opens the composer with your text filled in.\n2. Attach the "
            "**photos** (copy each, then paste).\n3. Press **Post**.";
        plan.snippets = {{"Title", "Spring release"}};
        plan.media = {f.importPhoto("beach.png", QColor("#7D00FF")),
                      f.importPhoto("pier.png", QColor("#0F9F6E"))};
        plan.intentUri = "https://example.com/share";
        plan.webAddress = "https://example.com";
        plan.note = "Photos have to be attached by hand on this network.";
        HandoffSheetHooks hooks;
        hooks.extensionFills = filling;
        auto bridge = std::make_shared<FakeBrowserBridge>();
        hooks.bridge = bridge;
        hooks.openPage = [](const QString&) { return true; };
        QDialog* dialog = showHandoffSheet(
            &f.window, *f.services, account, plan, Post{}, PostVariant{}, [](HandoffAnswer) {},
            hooks);
        EXPECT_EQ(dialog->property("sheetForm").toString(), width < 720 ? "bottom" : "dialog");
        if (filling) {
          // The extension got part of the way: the callout says what went in and what did not.
          auto* open = dialog->findChild<QPushButton*>("handoff-open-composer");
          EXPECT_NE(open, nullptr);
          if (open) QTest::mouseClick(open, Qt::LeftButton);
          bridge->report(reportOf({{"status", "partial"},
                                   {"text", true},
                                   {"media", 1},
                                   {"message", "The second photo did not upload"}}));
        }
        QTest::qWait(400);
        QApplication::processEvents();
        const QString name = QString("%1/handoff-sheet-%2-%3%4.png")
                                 .arg(folder, dark ? "dark" : "light")
                                 .arg(width)
                                 .arg(filling ? "-partly-filled" : "");
        EXPECT_TRUE(dialog->grab().save(name)) << name.toStdString();
        if (width < 720) {
          // The bottom sheet sits on the window's bottom edge, as wide as the window.
          const QRect window(f.window.mapToGlobal(QPoint(0, 0)), f.window.size());
          EXPECT_EQ(dialog->geometry().bottom(), window.bottom());
          EXPECT_EQ(dialog->width(), window.width());
          const QString inWindow = QString("%1/handoff-sheet-%2-%3-in-window.png")
                                       .arg(folder, dark ? "dark" : "light")
                                       .arg(width);
          QPixmap shot = f.window.grab();
          QPainter painter(&shot);
          painter.fillRect(shot.rect(), QColor(0, 0, 0, 90));
          painter.drawPixmap(dialog->geometry().topLeft() - window.topLeft(), dialog->grab());
          painter.end();
          EXPECT_TRUE(shot.save(inWindow)) << inWindow.toStdString();
        }
        dialog->reject();
        QApplication::processEvents();
      }
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara

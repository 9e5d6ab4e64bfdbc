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
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "platform/platform_channel.h"
#include "post_screens_fixture.h"
#include "state/app_settings.h"
#include "ui/handoff/handoff_sheet.h"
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
  bool openInBrowser(const std::string&, const std::string&) override { return false; }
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

  bridge->report({.jobId = "job-1", .page = "https://www.example.com/share"});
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
  ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }, 2000));
  EXPECT_EQ(answers, std::vector<HandoffChoice>{HandoffChoice::posted});
  delete sheet;
  EXPECT_EQ(bridge->cleared, std::vector<std::string>{"job-1"});
}

// Screenshots of the sheet for a person to look at.
TEST(HandoffSheetScreens, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const int width : {720, 1180}) {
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
      plan.note = "Photos have to be attached by hand on this network.";
      HandoffSheetHooks hooks;
      hooks.extensionFills = false;
      QDialog* dialog = showHandoffSheet(
          &f.window, *f.services, account, plan, Post{}, PostVariant{}, [](HandoffAnswer) {},
          hooks);
      QTest::qWait(400);
      QApplication::processEvents();
      const QString name =
          QString("%1/handoff-sheet-%2-%3.png").arg(folder, dark ? "dark" : "light").arg(width);
      EXPECT_TRUE(dialog->grab().save(name)) << name.toStdString();
      dialog->reject();
      QApplication::processEvents();
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara

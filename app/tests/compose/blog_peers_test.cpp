// Posts from the compose screen of a real workspace to a real Ghost 5 and a real WordPress on
// this machine (tests/peers, scripts/deps), each account connected as the accounts screen
// connects one, posted with Ctrl+Return and read back from what the blog stores: what the line
// where Post sits says a blog will leave out, and a thread made from a Word file whose lists are
// in Word's list styles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "adapters/adapter_registry.h"
#include "adapters/blogs_a/ghost_api.h"
#include "adapters/platform_adapter.h"
#include "compose/thread_from_fixture.h"
#include "platform/media_library.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "support/ffmpeg_files.h"
#include "support/ghost_peer.h"
#include "support/screen_workspace.h"
#include "support/wait_until.h"
#include "support/wordpress_peer.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "util/clock.h"
#include "util/url.h"

namespace tolvara {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::waitUntil;

class BlogPeerPosting : public ::testing::Test {
 protected:
  BlogPeerPosting() : workspace(WorkspaceMode::real, 1280, 800) {
    ComposeScreenHooks hooks;
    hooks.confirm = [](QWidget*, const QString&, const QString&, const QString&) { return true; };
    screen = new ComposeScreen(*workspace.services, std::nullopt, std::move(hooks));
    workspace.show(screen);
  }

  // Connects the account with what its sign-in form takes, as that form does, and stores it.
  std::string connect(const std::string& network, const FormValues& values) {
    AppServices& services = *workspace.services;
    auto context = services.connectContext();
    const ConnectResult result =
        services.registry()->require(network)->connect(PlatformTier::openApi, values, *context);
    services.accountRepository()->upsert(result.account);
    services.secrets()->write(result.account.id, result.secrets);
    services.accounts()->reload();
    EXPECT_TRUE(
        waitUntil([&] { return services.accounts()->byId(result.account.id).has_value(); }));
    return result.account.id;
  }

  ComposerNotifier& composer() { return *workspace.services->composer()->notifier(); }

  // The words typed into the editor, for this account alone.
  void write(const QString& text, const std::string& account) {
    screen->editor()->textEdit()->setFocus();
    QTest::keyClicks(screen->editor()->textEdit(), text);
    composer().selectAccounts({account});
    workspace.settle();
  }

  // The item of the readiness line that says what is left out, once the previews say it.
  // The control: the words alone go out whole, and the line where Post sits leaves nothing out.
  void expectNothingLeftOut() {
    ASSERT_TRUE(waitUntil([&] {
      workspace.settle();
      return workspace.services->composer()->previews()->readiness().ready == 1;
    }));
    auto* item = workspace.find<QPushButton>("readiness-left-out");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isVisible());
  }

  QPushButton* leftOut() {
    QPushButton* item = nullptr;
    waitUntil([&] {
      workspace.settle();
      item = workspace.find<QPushButton>("readiness-left-out");
      return item && item->isVisible();
    });
    return item;
  }

  // Ctrl+Return, then the progress sheet until the run has ended everywhere.
  void post() {
    QTest::keyClick(screen->editor()->textEdit(), Qt::Key_Return, Qt::ControlModifier);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      dialog = screen->findChild<QDialog*>("publish-progress-dialog");
      return dialog != nullptr;
    }));
    const auto title = [&] {
      auto* label = dialog->findChild<QLabel*>("publish-title");
      return label ? label->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return title() == "Posted everywhere"; }, 60000))
        << title().toStdString();
    QTest::mouseClick(dialog->findChild<QPushButton*>("publish-done"), Qt::LeftButton);
    workspace.settle();
  }

  // The document button's flow for a file: its import dialog reads it and "Make a thread"
  // fills the composer.
  void importThread(const char* file) {
    ASSERT_TRUE(testing_support::makeThreadFromFixture(screen, *workspace.services, file, [&] {
      return !composer().state().additionalParts.empty();
    }));
    workspace.settle();
  }

  testing_support::ScreenWorkspace workspace;
  ComposeScreen* screen = nullptr;
};

// The newest post as Ghost stores it, with its body in HTML.
Json newestGhostPost(testing::GhostPeer& peer) {
  const Url site = Url::parse(peer.site()).value_or(Url{});
  httplib::Client client(site.host, site.port.value_or(80));
  client.set_read_timeout(30, 0);
  const GhostAdminKey key = GhostAdminKey::parse(peer.adminKey());
  const httplib::Headers headers{{"Accept-Version", "v5.0"},
                                 {"Authorization", "Ghost " + key.token(systemClock())}};
  const auto answer = client.Get(
      "/ghost/api/admin/posts/?limit=1&order=created_at%20desc&formats=html,lexical", headers);
  if (!answer || answer->status != 200) return Json();
  const Json body = Json::parse(answer->body, nullptr, false);
  if (body.is_discarded() || body.at("posts").empty()) return Json();
  return body.at("posts").at(0);
}

// A video Ghost takes none of: the line where Post sits says so before posting, and what Ghost
// stores is then the post's words without the video.
TEST_F(BlogPeerPosting, GhostIsSaidToLeaveOutAVideoAndStoresTheWordsWithoutIt) {
  testing::GhostPeer& peer = testing::GhostPeer::shared();
  const std::string account =
      connect("ghost", {{"apiUrl", peer.site() + "/ghost/"}, {"adminKey", peer.adminKey()}});
  write("Blossom on the old pear tree this morning.", account);
  ASSERT_NO_FATAL_FAILURE(expectNothingLeftOut());

  ASSERT_TRUE(testing_support::ffmpegInstalled());
  QTemporaryDir folder;
  const QString clip = testing_support::makeWithFfmpeg(
      folder.path(), "blossom.mp4",
      {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(clip.isEmpty());
  composer().addMedia({workspace.services->media()->importFile(clip.toStdString(), "blossom.mp4")});
  QPushButton* item = leftOut();
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isVisible()) << "the line where Post sits says it before posting";
  EXPECT_EQ(item->text(), QString("\u25CF 1 leaves part out"));
  EXPECT_EQ(item->toolTip(), QString("1 file(s) dropped: Ghost takes no videos"));

  ASSERT_NO_FATAL_FAILURE(post());
  const Json stored = newestGhostPost(peer);
  ASSERT_TRUE(stored.is_object()) << peer.log();
  ASSERT_TRUE(stored.at("html").is_string()) << stored.dump();
  const std::string html = stored.at("html").get<std::string>();
  EXPECT_THAT(html, HasSubstr("Blossom on the old pear tree this morning.")) << html;
  for (const char* video : {"<video", "kg-video-card", "blossom.mp4"})
    EXPECT_THAT(html, Not(HasSubstr(video))) << html;
  EXPECT_TRUE(stored.at("feature_image").is_null()) << stored.dump();
  EXPECT_THAT(stored.value("lexical", ""), Not(HasSubstr("video"))) << stored.dump();
  EXPECT_THAT(stored.dump(), Not(HasSubstr(".mp4"))) << "no file of the post reached Ghost";
}

// WordPress takes no polls: the line says so before posting, and the stored content is the
// post's words without the poll's choices.
TEST_F(BlogPeerPosting, WordPressIsSaidToLeaveOutAPollAndStoresTheWordsWithoutIt) {
  ASSERT_TRUE(testing::WordPressPeer::available()) << "scripts/deps installs WordPress";
  testing::WordPressPeer peer;
  const std::string account = connect("wordpress", {{"site", peer.site() + "/wp-admin/"},
                                                    {"username", peer.username()},
                                                    {"password", peer.applicationPassword()}});
  write("Which day suits you for the pruning?", account);
  ASSERT_NO_FATAL_FAILURE(expectNothingLeftOut());

  composer().setPoll(PostPoll{.options = {"Saturday morning", "Sunday afternoon"}});
  QPushButton* item = leftOut();
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isVisible()) << "the line where Post sits says it before posting";
  EXPECT_EQ(item->text(), QString("\u25CF 1 leaves part out"));
  EXPECT_EQ(item->toolTip(), QString("WordPress has no polls; it gets the post without the poll"));

  ASSERT_NO_FATAL_FAILURE(post());
  const std::string newest =
      "$p = get_posts(['numberposts' => 1, 'post_status' => 'any', 'orderby' => 'ID'])[0];\n";
  const std::string content = peer.php(newest + "echo $p->post_content;");
  EXPECT_THAT(content, HasSubstr("Which day suits you for the pruning?")) << content;
  for (const char* choice : {"Saturday morning", "Sunday afternoon"})
    EXPECT_THAT(content, Not(HasSubstr(choice))) << content;
}

// A Word file whose lists are in Word's list styles ("List Bullet", the numbering in the style
// and none on the paragraph; saved by LibreOffice), made into a thread and posted to both blogs:
// each stores the lists as lists, the document's headings as headings and its quotations as
// quotations.
TEST_F(BlogPeerPosting, AWordFilesListStylesReachBothBlogsAsLists) {
  testing::GhostPeer& ghost = testing::GhostPeer::shared();
  ASSERT_TRUE(testing::WordPressPeer::available()) << "scripts/deps installs WordPress";
  testing::WordPressPeer wordpress;
  const std::string ghostAccount =
      connect("ghost", {{"apiUrl", ghost.site() + "/ghost/"}, {"adminKey", ghost.adminKey()}});
  const std::string wordpressAccount =
      connect("wordpress", {{"site", wordpress.site() + "/wp-admin/"},
                            {"username", wordpress.username()},
                            {"password", wordpress.applicationPassword()}});
  composer().selectAccounts({ghostAccount, wordpressAccount});
  workspace.settle();
  ASSERT_NO_FATAL_FAILURE(importThread("orchard.docx"));
  ASSERT_TRUE(waitUntil([&] {
    workspace.settle();
    return workspace.services->composer()->previews()->readiness().ready == 2;
  }));
  screen->editor()->textEdit()->setFocus();
  ASSERT_NO_FATAL_FAILURE(post());

  const std::string list =
      "<li>Gloves that fit</li>\n<li>Secateurs, sharpened the night before so that every cut is "
      "clean and the wood heals over before the rain comes</li>\n<li>A flask of soup</li>\n</ul>";
  const Json stored = newestGhostPost(ghost);
  ASSERT_TRUE(stored.is_object()) << ghost.log();
  const std::string html = stored.value("html", "");
  EXPECT_THAT(html, HasSubstr("<h1")) << html;
  EXPECT_THAT(html, HasSubstr("What to bring</h1>")) << html;
  EXPECT_THAT(html, HasSubstr("<ul>")) << html;
  // Ghost writes its own markup around what it was given: compare the items without it.
  for (const char* item : {"<li>Gloves that fit</li>", "<li>A flask of soup</li>"})
    EXPECT_THAT(html, HasSubstr(item)) << html;
  EXPECT_THAT(html, Not(HasSubstr("<p>Gloves that fit"))) << html;
  EXPECT_THAT(html, Not(HasSubstr("\u2022"))) << "the list's own markers, not the reader's";

  const std::string content = wordpress.php(
      "$p = get_posts(['numberposts' => 1, 'post_status' => 'any', 'orderby' => 'ID'])[0];\n"
      "echo $p->post_content;");
  EXPECT_THAT(content, HasSubstr("<ul>\n" + list)) << content;
  EXPECT_THAT(content, HasSubstr("What to bring</h1>")) << content;
  EXPECT_THAT(content, Not(HasSubstr("\u2022"))) << content;

  // The numbered list and the bulleted one right after it stay two lists of their kinds, and
  // the quotations (in "Quote" and a style based on it) are quotations, without the marks a
  // network of plain text gets.
  const std::string numbered =
      "<ol>\n<li>Start with the dead wood</li>\n<li>Open the centre of the tree</li>\n<li>Stop "
      "when a third is gone</li>\n</ol>";
  EXPECT_THAT(content, HasSubstr(numbered + "\n\n<ul>\n<li>Label the crates</li>\n</ul>"))
      << content;
  for (const char* quote :
       {"Prune in winter, and the tree thanks you in spring.", "A tree is known by its fruit."}) {
    EXPECT_THAT(content, HasSubstr(std::string("<blockquote><p>") + quote + "</p></blockquote>"))
        << content;
    EXPECT_THAT(html, ContainsRegex(std::string("<blockquote[^>]*>(<p>)?") + quote)) << html;
  }
  EXPECT_THAT(html, HasSubstr("<ol>")) << html;
  for (const char* item : {"<li>Start with the dead wood</li>", "<li>Label the crates</li>"})
    EXPECT_THAT(html, HasSubstr(item)) << html;
  EXPECT_THAT(html, ContainsRegex("</ol>\\s*<ul>\\s*<li>Label the crates</li>")) << html;
  for (const auto* text : {&html, &content}) EXPECT_THAT(*text, Not(HasSubstr("\u201C"))) << *text;
}

}  // namespace
}  // namespace tolvara

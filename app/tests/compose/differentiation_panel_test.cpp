// Per-network versions, driven through clicks and keys: editing and typing back a version, the
// length lines and the fit chip, main-post edits reaching untouched versions without disturbing
// one being typed in, reset and close, and pictures of the panel.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/compose/differentiation_panel.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/status_pill.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::whenModal;

struct PanelFixture {
  explicit PanelFixture(std::vector<std::string> accounts = {"demo-mastodon", "demo-bluesky"},
                        const std::string& text = "Spring release is out #tools #keyboards") {
    f.composer().selectAccounts(accounts);
    f.composer().setText(text);
    f.settle();
  }
  // The shown widget of that name (a rebuilt one may wait for deletion beside it).
  template <typename T = QWidget>
  T* find(const QString& name) {
    T* found = nullptr;
    for (T* candidate : f.window.findChildren<T*>(name))
      if (!found || candidate->isVisible()) found = candidate;
    return found;
  }
  void click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    ASSERT_TRUE(button->isVisible()) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    f.settle();
  }
  QPlainTextEdit* field(const std::string& id) {
    return find<QPlainTextEdit>(QString("version-text-") + QString::fromStdString(id));
  }
  void type(const std::string& id, const QString& text, bool replace = false) {
    auto* edit = field(id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    if (replace) {
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      edit->moveCursor(QTextCursor::End);
    }
    QTest::keyClicks(edit, text);
    f.settle();
  }
  std::optional<std::string> version(const std::string& id) {
    const auto& overrides = f.composer().state().overrides;
    const auto found = overrides.find(id);
    return found == overrides.end() ? std::nullopt : found->second.text;
  }
  bool visible(const QString& name) {
    auto* widget = find(name);
    return widget && widget->isVisible();
  }

  ComposeFixture f;
};

TEST(DifferentiationPanel, OpensWithVersionsThatStartAsTheMainPost) {
  PanelFixture p;
  ASSERT_TRUE(p.visible("differentiation"));
  EXPECT_EQ(p.find<QLabel>("differentiation-summary")->text(),
            "What works on X rarely works on LinkedIn or Instagram. Give each network its own "
            "version.");
  p.click("differentiation-open");
  EXPECT_TRUE(p.f.composer().state().differentiate);
  ASSERT_NE(p.field("demo-mastodon"), nullptr);
  EXPECT_EQ(p.field("demo-mastodon")->toPlainText(), "Spring release is out #tools #keyboards");
  EXPECT_EQ(p.field("demo-bluesky")->placeholderText(), "The Bluesky version");
  EXPECT_TRUE(p.visible("version-main-demo-mastodon"));
  EXPECT_FALSE(p.visible("differentiation-reset-all"));
}

TEST(DifferentiationPanel, AVersionIsOwnOnlyWhileItDiffersFromTheMainPost) {
  PanelFixture p;
  p.click("differentiation-open");
  p.type("demo-mastodon", " and more");
  EXPECT_EQ(p.version("demo-mastodon"), "Spring release is out #tools #keyboards and more");
  EXPECT_TRUE(p.visible("version-own-demo-mastodon"));
  EXPECT_TRUE(p.visible("version-back-demo-mastodon"));
  EXPECT_TRUE(p.visible("differentiation-reset-all"));
  // The field kept the focus and everything typed while the panel followed the composer.
  EXPECT_TRUE(p.field("demo-mastodon")->hasFocus());

  p.type("demo-mastodon", "  Spring release is out #tools #keyboards  ", true);
  EXPECT_FALSE(p.version("demo-mastodon").has_value());
  EXPECT_TRUE(p.visible("version-main-demo-mastodon"));

  p.type("demo-bluesky", "!");
  p.click("version-back-demo-bluesky");
  EXPECT_FALSE(p.version("demo-bluesky").has_value());
  EXPECT_EQ(p.field("demo-bluesky")->toPlainText(), "Spring release is out #tools #keyboards");
}

TEST(DifferentiationPanel, TheMainPostFlowsIntoFollowingVersionsButNotUnderTheCursor) {
  PanelFixture p;
  p.click("differentiation-open");
  p.field("demo-mastodon")->setFocus();
  p.type("demo-mastodon", " (typing)");
  p.field("demo-mastodon")->setFocus();
  p.f.composer().setText("A new main post");
  p.f.settle();
  EXPECT_EQ(p.field("demo-mastodon")->toPlainText(),
            "Spring release is out #tools #keyboards (typing)");
  EXPECT_EQ(p.field("demo-bluesky")->toPlainText(), "A new main post");
}

TEST(DifferentiationPanel, OverTheLimitSaysWhatHappensAndFitShortensIt) {
  PanelFixture p({"demo-bluesky", "demo-instagram"}, std::string(2300, 'a') + " end");
  p.click("differentiation-open");
  auto* thread = p.find<QLabel>("version-over-demo-bluesky");
  ASSERT_TRUE(thread && thread->isVisible());
  EXPECT_EQ(thread->text(), "Longer than 300: Bluesky gets it as a thread.");
  auto* handoff = p.find<QLabel>("version-over-demo-instagram");
  ASSERT_TRUE(handoff && handoff->isVisible());
  EXPECT_EQ(handoff->text(),
            "Longer than Instagram allows (2200). Shorten it or use \"Fit to the limit\".");
  auto* fit = p.find<QPushButton>("version-transform-fit-demo-instagram");
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->text(), "Fit to 2200");
  p.click("version-transform-fit-demo-instagram");
  ASSERT_TRUE(p.version("demo-instagram"));
  EXPECT_LE(QString::fromStdString(*p.version("demo-instagram")).size(), 2200);
  EXPECT_FALSE(p.visible("version-over-demo-instagram"));
  EXPECT_FALSE(p.version("demo-bluesky").has_value());
}

TEST(DifferentiationPanel, ClosingAsksBeforeDiscardingVersions) {
  PanelFixture p;
  p.click("differentiation-open");
  p.type("demo-mastodon", " one");
  p.type("demo-bluesky", " two");
  QString asked;
  whenModal<QDialog>([&](QDialog* dialog) {
    asked = dialog->findChild<QLabel*>("confirm-message")->text();
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirm-cancel"), Qt::LeftButton);
  });
  p.click("differentiation-close");
  EXPECT_EQ(asked, "The 2 versions you wrote will be discarded.");
  EXPECT_TRUE(p.f.composer().state().differentiate);
  EXPECT_TRUE(p.version("demo-bluesky"));

  whenModal<QDialog>([&](QDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirm-ok"), Qt::LeftButton);
  });
  p.click("differentiation-close");
  EXPECT_FALSE(p.f.composer().state().differentiate);
  EXPECT_FALSE(p.version("demo-mastodon").has_value());
  EXPECT_FALSE(p.version("demo-bluesky").has_value());

  // With no versions it closes at once.
  p.click("differentiation-open");
  p.click("differentiation-close");
  EXPECT_FALSE(p.f.composer().state().differentiate);
}

TEST(DifferentiationPanel, ResetAllAndTheClosedCardCount) {
  PanelFixture p;
  p.click("differentiation-open");
  p.type("demo-mastodon", " one");
  p.type("demo-bluesky", " two");
  p.click("differentiation-reset-all");
  EXPECT_FALSE(p.version("demo-mastodon").has_value());
  EXPECT_FALSE(p.version("demo-bluesky").has_value());
  EXPECT_EQ(p.field("demo-bluesky")->toPlainText(), "Spring release is out #tools #keyboards");

  p.f.composer().setVersionText("demo-bluesky", "Only here");
  p.f.composer().setDifferentiate(false);
  p.f.settle();
  EXPECT_EQ(p.find<QLabel>("differentiation-summary")->text(),
            "1 network has its own version. Open to see them side by side.");
}

TEST(DifferentiationPanel, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    const double zoom = setting.zoom;
    PanelFixture p({"demo-mastodon", "demo-bluesky", "demo-instagram"},
                   "Spring release is out, with threads, scheduling and versions per network. "
                   "Read more at https://example.com/spring #tools #keyboards #release");
    p.f.composer().setDifferentiate(true);
    p.f.composer().setVersionText("demo-bluesky", "Spring release is out! #tools");
    p.f.window.resize(width, 1400);
    p.f.settle();
    auto* panel = p.find("differentiation");
    ASSERT_NE(panel, nullptr);
    // Zoomed, the panel lays out narrower and so taller: the picture leaves room for that.
    const int tall =
        std::min(static_cast<int>(panel->sizeHint().height() * (zoom == 1.0 ? 1.0 : 2.0)), 2400);
    const QImage shot = renderZoomed(panel, QSize(panel->width(), tall), zoom);
    testing_support::saveScreenshot(shot, "differentiation", setting);
  });
}

}  // namespace
}  // namespace tolvara

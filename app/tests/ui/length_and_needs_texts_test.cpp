// The composer's length counter and the network cards of "Add account" say what is true of a
// long text: how far over it is where the network cuts it, and the whole of a network's needs.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/screen_workspace.h"
#include "ui/accounts/add_account_screen.h"
#include "widgets/clamped_text.h"
#include "widgets/composer_budget.h"

namespace tolvara {
namespace {

using testing_support::ScreenWorkspace;

// A network whose choice is to cut an over-long text gets the cut text; the counter says how
// far over the whole text is and that its end is cut, never "1 left". A text over the limit of a
// network that does not cut says how far over it is.
TEST(ComposeRules, BudgetOfAnOverLongTextSaysHowMuchIsOver) {
  const auto preview = [](std::string text, std::vector<ValidationIssue> issues) {
    TargetPreview p;
    p.account.id = "micropub-1";
    p.descriptor.displayName = "Micropub";
    p.descriptor.text.maxLength = 300;
    p.variant.text = std::move(text);
    p.issues = std::move(issues);
    return p;
  };
  struct Case {
    const char* what;
    TargetPreview preview;
    QString summary;
    int used;
  };
  const std::vector<Case> cases{
      {"cut to fit",
       preview(std::string(299, 'a') + "\u2026",
               {ValidationIssue::warning(
                   "text.truncated", "Truncated from 412 to 300 characters for Micropub", "text")}),
       "Micropub \u00b7 112 over, the end is cut", 412},
      {"over, not cut", preview(std::string(320, 'a'), {}), "Micropub \u00b7 20 over", 320},
      {"within", preview(std::string(290, 'a'), {}), "Micropub \u00b7 10 left", 290},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BudgetCounter counter;
    const auto view = budgetView(counter.records({c.preview}));
    EXPECT_EQ(view.summary, c.summary);
    EXPECT_EQ(view.used, c.used);
    EXPECT_FALSE(view.tooltip.contains(QStringLiteral("1 left")));
  }
}

// A network's card shows what it needs on up to three lines instead of one cut line; all of it is
// in the tooltip and is the accessible description a screen reader gives.
TEST(NetworkCards, RequirementsWrapWithTheWholeTextInTooltipAndDescription) {
  ScreenWorkspace f(WorkspaceMode::demo, 1180, 900);
  f.show(new AddAccountScreen(*f.services, {}));
  f.settle();
  int cards = 0;
  int wrapped = 0;
  for (auto* text : f.window.findChildren<ClampedText*>("platform-requirements")) {
    ++cards;
    SCOPED_TRACE(text->text().toStdString());
    EXPECT_EQ(text->toolTip(), text->text());
    EXPECT_EQ(text->accessibleDescription(), text->text());
    if (!text->isVisible()) continue;
    const QStringList lines = text->shownLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_LE(lines.size(), 3);
    if (lines.size() > 1) ++wrapped;
    // Whole unless three lines are not enough.
    if (lines.size() < 3) {
      EXPECT_EQ(lines.join(' ').simplified(), text->text().simplified());
    }
  }
  EXPECT_GT(cards, 10);
  EXPECT_GT(wrapped, 0);
}

}  // namespace
}  // namespace tolvara

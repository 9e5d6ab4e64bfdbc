// A sheet of the shared controls in light and dark, at both breakpoints, saved for a person to
// look at; the assertions only check that every control is there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>

#include "state/app_settings.h"
#include "theme/theme.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/anchored_menu.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/char_ring.h"
#include "widgets/color_swatch_field.h"
#include "widgets/color_wheel.h"
#include "widgets/flow_layout.h"
#include "widgets/page_layout.h"
#include "widgets/passphrase_input.h"
#include "widgets/selection_marks.h"
#include "widgets/surfaces.h"
#include "widgets/switch_field.h"
#include "support/screenshots.h"

namespace tolvara {
namespace {

class SheetBackground : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), currentTheme().tl.background);
  }
};

QWidget* sheetFlowRow(QWidget* parent, const std::vector<QWidget*>& children) {
  auto* row = new QWidget(parent);
  auto* flow = new FlowLayout(row, 10, 10);
  flow->setContentsMargins(0, 0, 0, 0);
  for (QWidget* child : children) flow->addWidget(child);
  return row;
}

// Every control once, in the states that tell them apart.
void fillSheet(QWidget* sheet, AnchoredMenuButton*& menu) {
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);
  auto* header = new PageHeader("Shared controls", "Every control in its states", "Design");
  header->addAction(new PrimaryAction("New post", TlIcon::add));
  column->addWidget(header);

  column->addWidget(new SectionHeader("Buttons", "Primary, tool and pill", TlIcon::send));
  auto* busy = new PrimaryAction("Posting", TlIcon::send);
  busy->setBusy(true);
  auto* disabled = new PrimaryAction("Post", TlIcon::send);
  disabled->setEnabled(false);
  auto* tool = new ToolButton(TlIcon::photo, "Add pictures");
  tool->setCount(3);
  auto* selectedTool = new ToolButton(TlIcon::thread, "Thread");
  selectedTool->setSelected(true);
  column->addWidget(
      sheetFlowRow(sheet, {new PrimaryAction("Post to 3", TlIcon::send, true), busy, disabled, tool,
                           selectedTool, new PillButton("Schedule", TlIcon::schedule)}));

  column->addWidget(new SectionHeader("Badges and marks"));
  std::vector<QWidget*> pills;
  for (PostStatus status : {PostStatus::draft, PostStatus::scheduled, PostStatus::publishing,
                            PostStatus::published, PostStatus::partial, PostStatus::failed}) {
    Post post;
    post.status = status;
    const PostStatusStyle style = postStatusStyleOf(post);
    pills.push_back(new StatusPill(style.label, style.tone, style.icon));
  }
  Post partly;
  partly.status = PostStatus::scheduled;
  PostTarget out;
  out.status = TargetStatus::published;
  partly.targets.push_back(out);
  const PostStatusStyle partlyStyle = postStatusStyleOf(partly);
  pills.push_back(new StatusPill(partlyStyle.label, partlyStyle.tone, partlyStyle.icon));
  column->addWidget(sheetFlowRow(sheet, pills));
  column->addWidget(sheetFlowRow(
      sheet, {new TierBadge(PlatformTier::openApi), new TierBadge(PlatformTier::byokApi),
              new TierBadge(PlatformTier::handoff), new TierBadge(PlatformTier::webSession, true),
              new OptionPill("Every day", true),
              new OptionPill("Weekdays", false, TlIcon::calendar), new OptionPill("Weekends")}));

  column->addWidget(new SectionHeader("Character ring"));
  std::vector<QWidget*> rings;
  for (auto [used, parts] :
       std::vector<std::pair<int, int>>{{120, 1}, {240, 1}, {279, 1}, {281, 1}, {640, 3}}) {
    auto* ring = new CharRing(24);
    ring->setValues(used, 280, parts);
    rings.push_back(ring);
  }
  auto* bare = new CharRing(24);
  bare->setValues(42, std::nullopt, 1);
  rings.push_back(bare);
  menu = new AnchoredMenuButton(
      {{"all", "All groups"}, {"work", "Work"}, {"home", "Home"}, {"club", "Photo club", true}},
      "work");
  rings.push_back(menu);
  column->addWidget(sheetFlowRow(sheet, rings));

  column->addWidget(new SectionHeader("Cards and switches"));
  auto* cards = new QHBoxLayout;
  cards->setSpacing(12);
  auto* card = new TlCard;
  card->setSelected(true);
  card->setMinimumSize(180, 90);
  auto* cardText = new QLabel("Selected card", card);
  cardText->move(20, 20);
  auto* plainCard = new TlCard;
  plainCard->setMinimumSize(180, 90);
  auto* well = new TlWell(true);
  well->setMinimumSize(180, 90);
  cards->addWidget(card);
  cards->addWidget(plainCard);
  cards->addWidget(well);
  cards->addStretch(1);
  column->addLayout(cards);
  auto* on = new TlSwitchField("Sound", "Play a sound when a post goes out", true);
  auto* off = new TlSwitchField("Launch at login", {}, false);
  auto* dim = new TlSwitchField("Automatic updates", "Managed by your package manager", true);
  dim->setEnabled(false);
  column->addWidget(on);
  column->addWidget(off);
  column->addWidget(dim);

  column->addWidget(new SectionHeader("Colour", "Presets, custom colour and hex"));
  auto* colours = new QHBoxLayout;
  colours->setSpacing(24);
  auto* swatches = new ColorSwatchField(0xFF7D00FF);
  swatches->setMaximumWidth(420);
  colours->addWidget(swatches, 0, Qt::AlignTop);
  colours->addWidget(new ColorWheel(QColor(0xFF, 0x95, 0x00)), 0, Qt::AlignTop);
  colours->addStretch(1);
  column->addLayout(colours);

  auto* passphrase = new QLineEdit;
  passphrase->setObjectName("sheet-passphrase");
  new PassphraseInputFormatter(passphrase);
  passphrase->setMaximumWidth(320);
  column->addWidget(passphrase);

  auto* empty = new EmptyState("Nothing scheduled",
                               "Posts you schedule appear here, in the "
                               "order they go out.",
                               TlIcon::schedule);
  column->addWidget(empty);
  column->addStretch(1);
}

TEST(ControlsSheet, LightAndDarkAtBothBreakpoints) {
  const QString folder = testing_support::screenshotFolder();
  for (bool dark : {false, true}) {
    testing_support::applyLightOrDark(dark);
    for (int width : {720, 1180}) {
      SheetBackground window;
      AnchoredMenuButton* menu = nullptr;
      fillSheet(&window, menu);
      window.resize(width, 1500);
      window.resize(width, std::max(900, window.layout()->heightForWidth(width) > 0
                                             ? window.layout()->heightForWidth(width)
                                             : window.sizeHint().height()));
      window.show();
      QApplication::processEvents();
      auto* passphrase = window.findChild<QLineEdit*>("sheet-passphrase");
      QTest::keyClicks(passphrase, "k7pqx9");  // a typed code, shown grouped
      menu->click();
      QApplication::processEvents();
      EXPECT_TRUE(menu->isOpen());
      EXPECT_EQ(window.findChildren<TierBadge*>().size(), 4u);
      EXPECT_EQ(window.findChildren<CharRing*>().size(), 6u);
      const QImage shot = window.grab().toImage();
      const QString path = QDir(folder).absoluteFilePath(
          QStringLiteral("controls-%1-%2.png").arg(dark ? "dark" : "light").arg(width));
      EXPECT_TRUE(shot.save(path));
      std::printf("screenshot: %s\n", qPrintable(path));
      menu->closeMenu();
    }
  }
  testing_support::applyLightOrDark(false);
}

// A disabled text button must not look like one that can be pressed: its label loses the
// accent colour.
TEST(ControlButtons, DisabledTextButtonLosesTheAccent) {
  for (bool dark : {false, true}) {
    testing_support::applyLightOrDark(dark);
    const QColor accent = currentTheme().tl.accent;
    auto accentPixels = [&](bool enabled) {
      QWidget window;
      auto* row = new QVBoxLayout(&window);
      auto* button = makeTextButton("Reset", std::nullopt, &window);
      button->setEnabled(enabled);
      row->addWidget(button);
      window.show();
      QApplication::processEvents();
      const QImage shot = button->grab().toImage();
      int count = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                  std::abs(c.blue() - accent.blue()) <
              40)
            ++count;
        }
      return count;
    };
    EXPECT_GT(accentPixels(true), 0) << "dark " << dark;
    EXPECT_EQ(accentPixels(false), 0) << "dark " << dark;
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara

// Styled Unicode letters for the selected words, and the strip of per-network room left that sits
// under the character panel.
#pragma once

#include <QLabel>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "characters/character_catalog.h"
#include "model/text_rules.h"
#include "publish/target_preview.h"
#include "ui/characters/emoji_sheet.h"
#include "widgets/composer_budget.h"

class QLineEdit;
class QVBoxLayout;

namespace tolvara {

class ComposerPreviews;

// The text itself up to 40 grapheme clusters, else its first 40 and "…".
[[nodiscard]] QString cutToCharacters(const QString& text);

struct NetworkRuleEntry {
  QString label;
  TextRules rules;
};
// One entry per way of counting (rule and link weight) among the limited networks, labelled with
// the first network that counts that way.
[[nodiscard]] std::vector<NetworkRuleEntry> distinctRules(
    const std::vector<TargetPreview>& previews);

struct BudgetItem {
  int remaining = 0;
  QString label;
  int parts = 1;
};
// Threads first, then the least room left first; equal ones keep the previews' order.
[[nodiscard]] std::vector<BudgetItem> budgetItems(const std::vector<TargetPreview>& previews,
                                                  BudgetCounter& counter);
// "Mastodon 12 left", "X 3-part thread", "Bluesky 12 over".
[[nodiscard]] QString budgetItemText(const BudgetItem& item);

class TextStylesTab : public CharacterTabView {
  Q_OBJECT
 public:
  // `previews` null: no cost lines.
  TextStylesTab(std::shared_ptr<const BundledCharacterCatalog> catalog, ComposerPreviews* previews,
                std::function<QString()> selection, std::function<void(const QString&)> style,
                QWidget* parent = nullptr);
  void setSearch(const QString& trimmed) override;
  void targetChanged() override;

 private:
  void rebuild();
  std::shared_ptr<const BundledCharacterCatalog> catalog_;
  QPointer<ComposerPreviews> previews_;
  std::function<QString()> selection_;
  std::function<void(const QString&)> style_;
  QString search_;
  QString shownSelection_;
  QLabel* selectionLabel_;
  QLineEdit* input_;
  QVBoxLayout* listLayout_;
};

class CharacterBudgetStrip : public QWidget {
  Q_OBJECT
 public:
  explicit CharacterBudgetStrip(ComposerPreviews& previews, QWidget* parent = nullptr);
  const std::vector<BudgetItem>& items() const { return items_; }
  // The line as shown (before any cut): the first four items joined by "  ·  ".
  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  ComposerPreviews& previews_;
  BudgetCounter counter_;
  std::vector<BudgetItem> items_;
};

}  // namespace tolvara

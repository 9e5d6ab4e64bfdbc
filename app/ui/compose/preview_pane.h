// The composer's column of previews: a header line, the text-card panel when several networks
// get cards, and one preview card per selected account, those with errors first. Cards are kept
// per account and updated in place, so typing only redraws what changed; many new cards are made
// a few per event-loop turn, and only while the pane shows: hidden (the narrow layout's Write
// page), it makes its cards when it next shows. With compact previews every card and the panel are
// drawn at 0.8.
#pragma once

#include <QMargins>
#include <QTimer>
#include <QWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "state/composer/composer_previews.h"
#include "ui/compose/preview_card.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class EmptyState;
class TextCardMasterPanel;
struct Post;

// The previews in the order the pane shows them: those with an error first, else as given.
[[nodiscard]] std::vector<TargetPreview> previewPaneOrder(std::vector<TargetPreview> previews);

class PreviewPane : public QWidget {
  Q_OBJECT
 public:
  PreviewPane(AppServices& services, PreviewCard::Customize customize,
              PreviewCard::ArticleSection articleSection = {}, QWidget* parent = nullptr);

  // The space around the list and whether the header line shows (wide layout).
  void setListPadding(const QMargins& padding);
  void setHeaderShown(bool shown);

  [[nodiscard]] QScrollArea* scrollArea() const { return scroll_; }
  [[nodiscard]] PreviewCard* cardFor(const std::string& accountId) const;
  // Whether cards out of view are still to take the latest change.
  [[nodiscard]] bool catchingUp() const { return !pending_.empty(); }
  [[nodiscard]] TextCardMasterPanel* masterPanel() const { return master_; }
  // What the list holds for an account: its card, or the holder drawing it smaller.
  [[nodiscard]] QWidget* itemFor(const std::string& accountId) const;
  [[nodiscard]] QWidget* masterItem() const { return masterItem_; }
  [[nodiscard]] bool compact() const { return compact_; }
  static constexpr double kCompactScale = 0.8;
  // New cards made in one turn of the event loop; the rest follow on the next turns.
  static constexpr int kCardsPerTurn = 4;
  // Cards out of view take the words once no key came for this long, all in one pass: longer
  // than the typing pause, which a slow typist waits out at every key and after which the cards
  // in view follow; nobody sees the others until the keys stop or the pane scrolls.
  static constexpr int kOutOfViewQuietMs = 1000;
  static_assert(kOutOfViewQuietMs > ComposerPreviews::kTypingPauseMs);
  // The accounts whose cards the pane shows, in its order.
  [[nodiscard]] const std::vector<std::string>& shownAccounts() const { return order_; }
  // Builds every card again (their colours are taken when they are made).
  void rebuildAll();
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refreshHeader(int count);
  // Makes the text-card panel, in its holder when compact, after the header.
  void placeMaster();
  [[nodiscard]] QWidget* wrapped(QWidget* widget, const QString& key);
  void followSettings();
  // Cards out of view take a change once typing stops or when they scroll into view: a
  // keystroke updates only the cards a person can see.
  [[nodiscard]] bool inView(const std::string& accountId) const;
  void catchUp(bool onlyInView);
  // Arms the catch-up for when the keys will have stopped for kOutOfViewQuietMs.
  void catchUpOnceQuiet();
  [[nodiscard]] Post postBeingWritten() const;
  [[nodiscard]] static QString cardWordsOf(const Post& post, const PostTarget& target);
  AppServices& services_;
  PreviewCard::Customize customize_;
  PreviewCard::ArticleSection articleSection_;
  QScrollArea* scroll_;
  QVBoxLayout* list_;
  QWidget* header_;
  QLabel* headerCount_;
  QLabel* headerAttention_;
  bool headerShown_ = true;
  bool headerStyled_ = false;  // styled for the theme in force
  TextCardMasterPanel* master_ = nullptr;
  QWidget* masterItem_ = nullptr;
  bool compact_ = false;
  EmptyState* empty_ = nullptr;
  int emptyKind_ = -1;
  std::map<std::string, PreviewCard*> cards_;
  std::map<std::string, QWidget*> items_;  // the card, or its holder
  std::vector<std::string> order_;
  std::set<std::string> pending_;  // accounts whose cards are behind the previews
  QTimer catchUpTimer_;
  bool moreQueued_ = false;
  bool refreshWhenShown_ = false;  // a change came while hidden
};

}  // namespace tolvara

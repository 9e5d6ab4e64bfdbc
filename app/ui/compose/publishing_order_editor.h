// The order in which a post goes to the accounts: automatic accounts first, then hand-offs,
// each group reordered within itself by dragging a row's handle or from the keyboard. Every
// move is written to the settings at once; the editor keeps no order of its own beyond the
// write in flight.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "model/connected_account.h"

class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class PublishingOrderRows;

class PublishingOrderEditor : public QWidget {
  Q_OBJECT
 public:
  PublishingOrderEditor(AppServices& services, std::set<std::string> inPost,
                        QWidget* parent = nullptr);

  static QString rowKey(const std::string& accountId);
  // Moves the account at `from` of its group to `to` (counted with it taken out) and saves.
  void move(bool handoffs, int from, int to);
  void reset();
  // The account ids as listed, automatic ones first.
  [[nodiscard]] std::vector<std::string> listed() const;
  // A row is held or still settling into its place after a drop.
  [[nodiscard]] bool moving() const { return dragged_ != nullptr; }

 Q_SIGNALS:
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Group {
    std::vector<ConnectedAccount> accounts;
    PublishingOrderRows* rows = nullptr;
    std::vector<QWidget*> widgets;
  };
  void rebuild();
  QWidget* row(const ConnectedAccount& account, int position, bool handoffs, int index);
  void save(std::vector<std::string> order, bool rebuildNow = true);
  void dragTo(int globalY);
  void drop();

  AppServices& services_;
  std::set<std::string> inPost_;
  std::vector<std::string> order_;
  Group automatic_;
  Group handoffs_;
  QVBoxLayout* list_ = nullptr;
  QPushButton* reset_ = nullptr;
  std::string focusAfterRebuild_;
  // The row being dragged (or settling after its drop): its group, where it started, where it is
  // now, and where the pointer holds it.
  QWidget* dragged_ = nullptr;
  bool dragInHandoffs_ = false;
  bool dropping_ = false;
  int dragFrom_ = -1;
  int dragAt_ = -1;
  int grabOffset_ = 0;
  std::vector<QRect> dragSlots_;
  // Writes of ours not yet answered: the list shows the latest of them meanwhile.
  int pending_ = 0;
};

// Shows the editor (a dialog at most 560 by 760, or along the bottom of compact windows), with
// the accounts of `inPost` marked "In this post".
void showPublishingOrder(QWidget* parent, AppServices& services,
                         const std::set<std::string>& inPost = {});
// The same from the composer: the post's selected accounts are marked.
void showComposerPublishingOrder(QWidget* parent, AppServices& services);

}  // namespace tolvara

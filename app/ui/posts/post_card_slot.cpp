#include "ui/posts/post_card_slot.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "state/app_services.h"
#include "state/providers.h"
#include "widgets/post_card.h"
#include "widgets/publish_progress.h"
#include "widgets/time_formatting.h"

namespace tolvara {

QWidget* makePostCard(AppServices& services, PostCardSlot slot, QWidget* parent) {
  PostCardOptions options;
  options.accounts = services.accounts()->items();
  options.publishingOrder = services.settings().publishingOrder;
  options.time = TimeFormatting::from(services.settings());
  options.onOpen = std::move(slot.open);
  QPointer<QWidget> page(parent);
  for (auto entry : slot.menu) {
    // After the menu is gone, so a dialog of the entry does not open over it; and not tied to
    // the card, which may be rebuilt while that dialog is open.
    auto run = std::move(entry.action);
    const QString what = entry.label.toLower();
    entry.action = [run, page, what] {
      QTimer::singleShot(0, qApp, [run, page, what] { runGuarded(page, what, run); });
    };
    options.menuActions.push_back(std::move(entry));
  }
  auto* card = new PostCard(slot.post, std::move(options), parent);
  if (slot.footer) card->addFooter(slot.footer);
  return card;
}

QWidget* makeRunStatus(AppServices& services, const std::string& postId, QWidget* parent) {
  return new PublishRunStatus(services, postId, parent);
}

}  // namespace tolvara

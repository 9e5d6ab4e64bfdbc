#include "ui/compose/open_in_composer.h"

#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_state.h"
#include "state/composer/composer_workspace.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

void replaceComposer(QWidget* context, AppServices& services,
                     const std::function<void(ComposerNotifier&)>& action, const QString& message) {
  ComposerNotifier* notifier = services.composer()->notifier();
  const auto before = notifier->value();
  action(*notifier);
  if (!before || !before->hasContent()) return;
  const auto after = notifier->value();
  ToastHost* host = ToastHost::of(context);
  if (!host) return;
  // The watch ends with the toast: the next change of the composer or of the toast removes it.
  auto watch = std::make_shared<QMetaObject::Connection>();
  QPointer<ToastHost> hostRef(host);
  showToast(context, message, TlIcon::back, QStringLiteral("Undo"),
            [notifier, before, after, watch] {
              QObject::disconnect(*watch);
              notifier->undoClearPost(before, after);
            });
  *watch = QObject::connect(notifier, &ComposerNotifier::changed, host,
                            [notifier, after, hostRef, message, watch] {
                              if (notifier->value() == after) return;
                              QObject::disconnect(*watch);
                              if (hostRef && hostRef->showing() && hostRef->message() == message)
                                hostRef->hideCurrent();
                            });
}

}  // namespace

void openPostInComposer(QWidget* context, AppServices& services, const Post& post) {
  if (post.status != PostStatus::draft && post.status != PostStatus::scheduled) {
    duplicatePostInComposer(context, services, post);
    return;
  }
  if (services.composer()->notifier()->state().editingPostId == post.id) return;
  replaceComposer(
      context, services, [&post](ComposerNotifier& n) { n.load(post); },
      QStringLiteral("Replaced what you were writing"));
}

void duplicatePostInComposer(QWidget* context, AppServices& services, const Post& post) {
  replaceComposer(
      context, services, [&post](ComposerNotifier& n) { n.duplicate(post); },
      QStringLiteral("Replaced what you were writing"));
}

void startNewPostInComposer(QWidget* context, AppServices& services) {
  replaceComposer(
      context, services, [](ComposerNotifier& n) { n.reset(); },
      QStringLiteral("Cleared what you were writing"));
}

}  // namespace tolvara

#include "state/notification_access_state.h"

namespace tolvara {

NotificationAccessNotifier& NotificationAccessNotifier::instance() {
  static NotificationAccessNotifier* notifier = new NotificationAccessNotifier;
  return *notifier;
}

void NotificationAccessNotifier::refresh() {
  const NotificationFacts facts = read_ ? read_() : NotificationAccessPlatform::read();
  NotificationAccessView next = view_;
  next.access = notificationAccessFrom(facts);
  next.unreadable =
      std::holds_alternative<NoPromptFacts>(facts) && std::get<NoPromptFacts>(facts).unreadable;
  next.loaded = true;
  setView(next);
}

void NotificationAccessNotifier::ask() {
  if (request_)
    request_();
  else
    NotificationAccessPlatform::request();
  refresh();
}

void NotificationAccessNotifier::setPlatform(Read read, Request request) {
  read_ = std::move(read);
  request_ = std::move(request);
}

void NotificationAccessNotifier::setView(const NotificationAccessView& view) {
  const bool same = view.access == view_.access && view.loaded == view_.loaded &&
                    view.unreadable == view_.unreadable && view.lastResultAt == view_.lastResultAt;
  view_ = view;
  if (!same) Q_EMIT changed();
}

}  // namespace tolvara

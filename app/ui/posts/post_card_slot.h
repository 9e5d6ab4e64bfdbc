// Where the queue and activity pages put a post's card: one function, so the shared post card
// replaces this simple one in one place. The card shows the post's status, its text, the time
// line, an "Actions" menu with the post menu and an optional footer; tapping opens the post.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "ui/posts/post_menu.h"

namespace tolvara {

class AppServices;
class TimeFormatting;

struct PostCardSlot {
  Post post;
  std::vector<ConnectedAccount> accounts;
  std::function<void()> open;
  std::vector<PostMenuAction> menu;
  QWidget* footer = nullptr;  // taken over by the card
};

// Keyed "post-card-" and the post id; the menu button is "post-card-actions".
QWidget* makePostCard(PostCardSlot slot, const TimeFormatting& time, QWidget* parent);

// The progress of the post's run under its chips while it goes out; none otherwise.
QWidget* makeRunStatus(AppServices& services, const std::string& postId, QWidget* parent);

// Opens the menu under `anchor`; the chosen action runs after the menu has closed.
void openPostMenu(QWidget* anchor, const std::vector<PostMenuAction>& actions);

}  // namespace tolvara

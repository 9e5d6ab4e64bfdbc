// How the queue and activity pages put a post's card on the page: the shared post card with the
// post menu, whose entries run once the menu has closed, and an optional footer.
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
  std::function<void()> open;
  std::vector<PostMenuAction> menu;
  QWidget* footer = nullptr;  // taken over by the card
};

// Keyed "post-card-" and the post id.
QWidget* makePostCard(AppServices& services, PostCardSlot slot, QWidget* parent);

// The progress of the post's run under its chips while it goes out.
QWidget* makeRunStatus(AppServices& services, const std::string& postId, QWidget* parent);

}  // namespace tolvara

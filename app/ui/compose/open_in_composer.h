// Putting a stored post into the composer from another screen: to edit it, as a copy, or a fresh
// start. What the composer held is replaced, with "Undo" in a toast while nothing else changed it.
// Callers go to "/compose" themselves.
#pragma once

#include "model/post.h"

class QWidget;

namespace tolvara {

class AppServices;

// A post that already went out opens as a copy; the post being edited already stays as it is.
void openPostInComposer(QWidget* context, AppServices& services, const Post& post);
void duplicatePostInComposer(QWidget* context, AppServices& services, const Post& post);
void startNewPostInComposer(QWidget* context, AppServices& services);

}  // namespace tolvara

// The sheets and panels the composer opens that are built on their own: the emoji panel, the
// poll editor, document import, the publishing order, the paragraph link editor and the schedule
// notes, and the customize sheet of one target. Each is reached through one function; the button of
// an unset function is hidden.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "model/poll_rules.h"
#include "model/post.h"
#include "model/post_poll.h"
#include "publish/target_preview.h"

class QWidget;

namespace tolvara {

// What the poll editor is opened with: the rules of the first network that takes polls (the
// defaults when none does), the names of those networks and the number of attached photos.
struct PollEditorRequest {
  std::optional<PostPoll> current;
  PollRules rules;
  QString networks;
  int photos = 0;
  // The emoji and character panel for the sheet's field the user was in, under `anchor`; no
  // emoji button without it.
  std::function<void(QWidget* anchor, QWidget* field)> openEmojiPanel;
};

struct ComposerSheetHooks {
  // The emoji and character panel for `field` (the focused composer field), under `anchor`.
  std::function<void(QWidget* anchor, QWidget* field)> openEmojiPanel;
  // Lets the user pick a document and turns it into a thread.
  std::function<void(QWidget* parent)> pickDocumentForThread;
  // Whether a dropped file (by its name) is a document to import rather than media to attach.
  std::function<bool(const QString& fileName)> isDocument;
  // A document dropped on the editor.
  std::function<void(QWidget* parent, const QString& path)> importDroppedDocument;
  // Answers the edited poll, the empty poll (to remove it), or nothing when dismissed.
  std::function<std::optional<PostPoll>(QWidget* parent, const PollEditorRequest& request)>
      editPoll;
  // The publishing order of this post's networks.
  std::function<void(QWidget* parent)> showPublishingOrder;
  // The editor that links paragraphs to photos and videos.
  std::function<void(QWidget* parent)> showParagraphMedia;
  // The title, artist, album and cover of an attached sound file.
  std::function<void(QWidget* parent, const std::string& mediaId)> editTrackDetails;
  // The schedule notes (what could stop the post going out on time) for the post as it would
  // go out at the chosen times; none: no notes.
  std::function<QWidget*(QWidget* parent, const Post& post)> scheduleNotes;
  // What one target receives when it differs from the main post.
  std::function<void(QWidget* parent, const TargetPreview& preview)> customizeTarget;
  // The switch between a plain post and an article, over the editor.
  std::function<QWidget*(QWidget* parent)> articleModeSwitch;
  // The article editor, shown in place of the editor card while the post is an article; it
  // opens these sheets and picks files with `pickMedia`.
  std::function<QWidget*(QWidget* parent, const ComposerSheetHooks& sheets,
                         std::function<std::optional<QStringList>(QWidget*)> pickMedia)>
      articleEditor;
  // The article part of one account's preview card.
  std::function<QWidget*(QWidget* parent, const std::string& accountId)> articlePreview;
};

}  // namespace tolvara

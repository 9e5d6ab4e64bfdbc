// Picks media already attached to the post, or new files, for a block, a gallery or the cover.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "model/media_attachment.h"
#include "ui/compose/media_tray.h"

class QLabel;
class QPushButton;

namespace tolvara {

class AppServices;
class FlowLayout;

enum class ArticleMediaKind { photo, video, sound };

QString articleMediaNoun(ArticleMediaKind kind, bool plural);
// Media the user attached (not generated) of this kind.
bool belongsToArticleMediaKind(const MediaAttachment& media, ArticleMediaKind kind);

struct ArticleMediaChooserSetup {
  ArticleMediaKind kind = ArticleMediaKind::photo;
  bool multiple = false;
  std::vector<std::string> selected{};
  QString title{};  // empty: "Choose photos", "Choose a video", ...
};

// The sheet's content: answers through `chosen` (ids in choice order) or `cancelled`.
class ArticleMediaChooser : public QWidget {
  Q_OBJECT
 public:
  ArticleMediaChooser(AppServices& services, MediaFilePicker picker, ArticleMediaChooserSetup setup,
                      QWidget* parent = nullptr);
  const std::vector<std::string>& picked() const { return picked_; }

 Q_SIGNALS:
  void chosen(const std::vector<std::string>& ids);

 private:
  void rebuild();
  void tap(const std::string& id);
  void addNew();
  void mediaArrived();

  AppServices& services_;
  MediaFilePicker picker_;
  ArticleMediaChooserSetup setup_;
  std::vector<std::string> picked_;
  std::vector<std::string> known_;  // media ids of the post when an addition began
  bool awaitingAddition_ = false;
  QLabel* line_;
  QWidget* tiles_;
  FlowLayout* flow_;
  QPushButton* use_ = nullptr;
};

// Opens the chooser modally over `parent`; the chosen ids in choice order, or none when it was
// dismissed.
std::optional<std::vector<std::string>> showArticleMediaChooser(QWidget* parent,
                                                                AppServices& services,
                                                                const MediaFilePicker& picker,
                                                                ArticleMediaChooserSetup setup);

}  // namespace tolvara

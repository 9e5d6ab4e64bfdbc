// The article part of a network's preview card: how many blocks go to that network, what its
// render leaves out or changes, the choice of blocks that go to it, and for networks that get
// the short version the one line saying why.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "publish/target_preview.h"

class QLabel;
class QVBoxLayout;

namespace tolvara {

class AppServices;

// The note for a network that receives the short version of the article; none when the post is
// no article or the network receives the article itself.
std::optional<QString> articleShortVersionNote(const TargetPreview& preview, bool isArticle);

class ArticlePreviewSection : public QWidget {
  Q_OBJECT
 public:
  ArticlePreviewSection(AppServices& services, std::string accountId, QWidget* parent = nullptr);
  bool chooserOpen() const { return chooserOpen_; }

 private:
  void refresh();
  void flip(const std::string& item);

  AppServices& services_;
  std::string accountId_;
  bool chooserOpen_ = false;
  QString signature_;
  QVBoxLayout* column_;
};

}  // namespace tolvara

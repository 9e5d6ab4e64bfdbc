// The article's own fields (title, subtitle and the foldable details such as cover, tags and
// status) and the Post/Article switch.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/compose/article_media_chooser.h"
#include "ui/compose/composer_sheet_hooks.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tolvara {

class AppServices;
class FlowLayout;
class MediaThumb;

class ArticleFieldsPanel : public QWidget {
  Q_OBJECT
 public:
  using Choose =
      std::function<std::optional<std::vector<std::string>>(ArticleMediaChooserSetup setup)>;
  ArticleFieldsPanel(AppServices& services, Choose choose, ComposerSheetHooks sheets,
                     QWidget* parent = nullptr);
  bool unfolded() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void refreshCover();
  void refreshTags();
  void takeTags(const QString& text);
  void setStatus(int choice);

  AppServices& services_;
  Choose choose_;
  ComposerSheetHooks sheets_;
  std::optional<bool> unfold_;  // absent until the user first toggles
  QLineEdit* title_;
  QLineEdit* subtitle_;
  QPlainTextEdit* excerpt_;
  QLineEdit* slug_;
  QLineEdit* canonical_;
  QLineEdit* tagInput_;
  QPushButton* toggle_;
  QLabel* summary_;
  QWidget* details_;
  QWidget* coverBox_;
  QLabel* coverLine_;
  QPushButton* coverChoose_;
  QAbstractButton* coverRemove_;
  QLabel* slugHelp_;
  QAbstractButton* slugFill_;
  QWidget* tagsBox_;
  FlowLayout* tagsFlow_;
  QString tagsSignature_;
  QString coverSignature_;
  std::optional<bool> foldShowsOpen_;  // the fold's chevron as drawn, until the theme changes
  std::vector<QPushButton*> statusButtons_;
  QLabel* statusNote_;
  QLabel* scheduleLine_;
  QPushButton* scheduleButton_;
};

// "Post" | "Article" and a note on which chosen networks take articles. Hidden while the post is
// no article and no chosen network takes one.
class ArticleModeSwitch : public QWidget {
  Q_OBJECT
 public:
  ArticleModeSwitch(AppServices& services, bool marginAbove, QWidget* parent = nullptr);

 private:
  // `networksChanged` is true when the previews were rebuilt: the names come from them, and
  // reading them on every edit would rebuild the previews inside the key press.
  void refresh(bool networksChanged);
  // The icons are pictures in one colour: painted again for the theme and the chosen segment.
  void paintIcons();
  AppServices& services_;
  std::vector<QString> networks_;
  QPushButton* post_;
  QPushButton* article_;
  QLabel* note_;
};

// The display names of the chosen networks that always receive the article, in account order.
std::vector<QString> articleNetworks(AppServices& services);

}  // namespace tolvara

// A set-up guide in a sheet: its lead-in and first procedures open, every other section a
// folding panel, optionally opened at a section; and where the guides come from.
#pragma once

#include <QFrame>
#include <QScrollArea>
#include <functional>
#include <optional>
#include <vector>

#include "ui/sheets/guide_parsing.h"
#include "ui/sheets/prompt_sheet.h"

class QAbstractButton;
class QPushButton;
class QVariantAnimation;

namespace tolvara {

class TlMarkdown;

// The guide files shipped with the application (":/assets/docs/<name>"); none when missing,
// empty or not a guide file name. Tests replace the loader; an empty function brings it back.
std::optional<QString> loadGuideAsset(const QString& name);
// Whether a network (by platform id) or a general guide (by name without ".md") has a guide to
// show; where none has, the actions that would open it are left out.
bool hasGuide(const QString& platformIdOrGuide);
void setGuideAssetLoader(std::function<std::optional<QString>(const QString& name)> loader);
// The display name of a network the registry knows, else none; installed by the frame of the
// workspace in force.
void setGuidePlatformNames(std::function<std::optional<QString>(const QString& id)> names);
std::optional<QString> guidePlatformName(const QString& id);

class GuidePanel : public QFrame {
  Q_OBJECT
 public:
  GuidePanel(const GuideSection& section, class GuideBody* host, QWidget* parent = nullptr);
  bool isOpen() const { return open_; }
  // Whether the body is still growing or shrinking.
  bool animating() const;
  void setOpen(bool open);
  QAbstractButton* header() const { return header_; }

 Q_SIGNALS:
  void toggled(bool open);

 private:
  bool open_ = false;
  QAbstractButton* header_;
  QWidget* bodyBox_;
  TlMarkdown* body_;
  QVariantAnimation* size_;
};

class GuideBody : public QScrollArea {
  Q_OBJECT
 public:
  GuideBody(const QString& markdown, const std::optional<QString>& section = std::nullopt,
            const std::optional<QString>& title = std::nullopt, QWidget* parent = nullptr);
  // A new text folds every panel.
  void setMarkdown(const QString& markdown);
  const std::vector<GuideSection>& sections() const { return sections_; }
  const std::vector<GuidePanel*>& panels() const { return panels_; }
  // Opens the first section holding the anchor (unfolding its panel) and scrolls to it.
  void reveal(const QString& anchor);
  // The widget of a section (the panel, or the Markdown of an open section).
  QWidget* sectionWidget(std::size_t index) const { return sectionWidgets_.at(index); }
  QPushButton* detailsToggle() const { return toggle_; }

 private:
  void rebuild();
  void refreshToggle();
  QString markdown_;
  std::optional<QString> title_;
  std::vector<GuideSection> sections_;
  std::vector<QWidget*> sectionWidgets_;
  std::vector<GuidePanel*> panels_;
  QPushButton* toggle_ = nullptr;
};

class GuideSheet : public PromptSheet {
  Q_OBJECT
 public:
  GuideSheet(QWidget* context, const QString& platformId, const std::optional<QString>& asset,
             const std::optional<QString>& section);
  QString title() const { return title_; }
  bool platformGuide() const { return platformGuide_; }
  // None when the guide could not be loaded (the repository hint shows instead).
  GuideBody* body() const { return body_; }

 protected:
  int preferredHeight(int width, int available) const override;

 private:
  QString title_;
  bool platformGuide_ = false;
  GuideBody* body_ = nullptr;
};

// Opens the guide of a network or a general guide; the sheet closes itself (deleted on close).
GuideSheet* showGuideSheet(QWidget* context, const QString& platformIdOrGuide,
                           const std::optional<QString>& asset = std::nullopt,
                           const std::optional<QString>& section = std::nullopt);

}  // namespace tolvara

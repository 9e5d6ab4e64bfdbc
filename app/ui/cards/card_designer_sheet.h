// The card designer: edits the design of a post's text card or sound picture, or the design new
// posts start with, from templates and saved presets through groups of layer controls, with a
// live preview at the sizes of four networks and an undo history. Every step is written at once.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "media/card_design.h"
#include "ui/cards/card_design_view.h"
#include "ui/cards/card_designer_context.h"
#include "util/clock.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class CardTemplateTile;
class OptionPill;
class ToolButton;

enum class CardDesignerGroup { templates, background, cover, waveform, text, layout };

// Edits this close together form one undo step (a slider dragged, a colour picked).
inline constexpr std::chrono::milliseconds kCardDesignerMergeWindow{600};

class CardDesignerSheet : public QWidget {
  Q_OBJECT
 public:
  // Asks for a preset's name, prefilled; nothing when the user cancels.
  using NameAsker = std::function<std::optional<QString>(QWidget* parent, const QString& prefill)>;

  CardDesignerSheet(AppServices& services, CardKind kind,
                    CardDesignerScope scope = CardDesignerScope::post, QWidget* parent = nullptr,
                    Clock clock = systemClock);
  ~CardDesignerSheet() override;

  [[nodiscard]] CardKind kind() const { return kind_; }
  [[nodiscard]] CardDesignerScope scope() const { return scope_; }
  [[nodiscard]] const std::vector<std::optional<CardDesign>>& history() const { return history_; }
  [[nodiscard]] int historyIndex() const { return index_; }
  [[nodiscard]] const std::optional<CardDesign>& current() const { return history_[index_]; }
  [[nodiscard]] CardDesignerGroup group() const { return group_; }
  [[nodiscard]] CardDesignerFrame frame() const { return frame_; }
  [[nodiscard]] CardDesignerContext& context() { return *context_; }

  // The preview of `design` at the current frame, with the post's words, handle and sound.
  [[nodiscard]] CardPreviewRequest request(const CardDesign& design) const;
  // The preview of the classic card (no design), drawn as it goes out at the current frame.
  [[nodiscard]] CardPreviewRequest classicRequest() const;

  // Changes the current design (nothing on the classic card).
  void edit(const std::function<CardDesign(CardDesign)>& change);
  // Makes the design (nothing: the classic card) current as a new step, or as part of the last
  // one when it follows closely.
  void apply(std::optional<CardDesign> design);
  // -1 undoes a step, +1 redoes one.
  void step(int delta);
  void setGroup(CardDesignerGroup group);
  void setFrame(CardDesignerFrame frame);

  void setPresetNameAsker(NameAsker asker) { askName_ = std::move(asker); }

 Q_SIGNALS:
  void closeRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TemplateTileEntry {
    std::optional<std::string> templateId;  // none: the classic tile
    CardTemplateTile* tile = nullptr;
    CardDesignView* thumbnail = nullptr;
  };

  void write(const std::optional<CardDesign>& design);
  void afterStep(bool fromControls);
  void buildBody();
  QWidget* buildPreviewPane(QWidget* parent);
  QWidget* buildGroupChips(QWidget* parent);
  void refreshGroupChips();
  void rebuildControls();
  void scheduleControlsRebuild();
  void openPhotoSheet(QWidget* parent);
  void addTemplateControls();
  void addPresetControls(QVBoxLayout* column);
  void addNeedsDesignPanel();
  void refreshHeader();
  void refreshFooter();
  // On a narrow sheet "Back to the template" takes a row of its own above the other buttons.
  void arrangeFooter();
  void refreshPreview();
  void refreshTemplateSelection();
  void refreshPresets();
  void savePreset();
  void deletePreset(const std::string& name);
  void useForNewPosts();
  [[nodiscard]] QSize thumbnailSize() const;

  AppServices& services_;
  CardKind kind_;
  CardDesignerScope scope_;
  Clock clock_;
  std::unique_ptr<CardDesignerContext> context_;
  NameAsker askName_;

  std::vector<std::optional<CardDesign>> history_;
  int index_ = 0;
  Timestamp lastEdit_;
  CardDesignerGroup group_ = CardDesignerGroup::templates;
  CardDesignerFrame frame_ = CardDesignerFrame::portrait;
  int block_ = 0;
  int layoutElement_ = -1;

  bool built_ = false;
  bool wide_ = false;
  bool rebuildQueued_ = false;
  ToolButton* undo_ = nullptr;
  ToolButton* redo_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyColumn_ = nullptr;
  QScrollArea* controlsScroll_ = nullptr;
  QWidget* controlsHost_ = nullptr;
  QVBoxLayout* controls_ = nullptr;
  QWidget* controlsContent_ = nullptr;
  QHBoxLayout* chipsRow_ = nullptr;
  QVBoxLayout* previewColumn_ = nullptr;
  CardDesignView* classicBox_ = nullptr;
  QLabel* classicNote_ = nullptr;
  CardDesignView* view_ = nullptr;
  std::vector<OptionPill*> frameChips_;
  std::vector<TemplateTileEntry> tiles_;
  QWidget* presetsBox_ = nullptr;
  std::vector<CardPreset> shownPresets_;
  QPushButton* savePreset_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* useDefault_ = nullptr;
  QPushButton* done_ = nullptr;
  QHBoxLayout* footerRow_ = nullptr;
  QHBoxLayout* resetRow_ = nullptr;
};

// Opens the designer over `parent`: a dialog of at most 1040 by 900, or a sheet along the bottom
// of compact windows taking 0.94 of their height. Returns when it is closed.
void showCardDesignerSheet(QWidget* parent, AppServices& services, CardKind kind,
                           CardDesignerScope scope = CardDesignerScope::post);

// The same, once the click that asked for it has returned (the asking widget may be rebuilt
// while the designer is open).
void openCardDesigner(QWidget* from, AppServices& services, CardKind kind, CardDesignerScope scope);

// The label of a group chip and of a frame chip; a frame's network and pixel size.
[[nodiscard]] QString cardDesignerGroupLabel(CardDesignerGroup group);
[[nodiscard]] QString cardDesignerFrameLabel(CardDesignerFrame frame);
[[nodiscard]] std::string cardDesignerFrameNetwork(CardDesignerFrame frame);
[[nodiscard]] QSize cardDesignerFrameSize(CardDesignerFrame frame);

}  // namespace tolvara

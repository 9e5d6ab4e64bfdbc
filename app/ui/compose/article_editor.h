// Article mode's writing area: fields on top, then the blocks (markup text, or small forms for
// media and embeds) with add, convert, move and remove, then the post's files. It keeps no copy
// of the document: each edit replaces the article in the composer state.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/article_document.h"
#include "ui/compose/article_media_chooser.h"
#include "ui/compose/composer_sheet_hooks.h"
#include "ui/compose/media_tray.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class ArticleBlockRow;
class ArticleFieldsPanel;
class ArticleTextField;
class ComposerNotifier;
class FlowLayout;

// The kinds of block the user can add, in menu order.
enum class ArticleNewBlock {
  paragraph,
  heading,
  image,
  gallery,
  video,
  audio,
  embed,
  quote,
  list,
  numbered,
  code,
  divider
};

QString articleNewBlockName(ArticleNewBlock kind);   // "paragraph", "numbered", ...
QString articleNewBlockLabel(ArticleNewBlock kind);  // "Paragraph", "Numbered list", ...
const std::vector<ArticleNewBlock>& articleNewBlocks();

using ArticleMediaChoice = std::function<std::optional<std::vector<std::string>>(
    QWidget* parent, ArticleMediaChooserSetup setup)>;

class ArticleEditor : public QWidget {
  Q_OBJECT
 public:
  ArticleEditor(AppServices& services, MediaFilePicker picker, ComposerSheetHooks sheets,
                QWidget* parent = nullptr);
  ~ArticleEditor() override;

  // The document in the composer (empty when the post is not an article).
  const ArticleDocument& document() const;
  std::optional<std::string> currentBlock() const { return current_; }
  ArticleTextField* textField(const std::string& blockId) const;
  ArticleFieldsPanel* fieldsPanel() const { return fields_; }

  // What the block menus, the format bar, the add menus and the keys do.
  void addBlock(ArticleNewBlock kind, std::optional<std::string> after = std::nullopt);
  // From a menu or bar: "Undo" in a toast brings the block back while nothing else changed.
  // Backspace in an empty block passes `offerUndo` false: nothing is lost.
  void removeBlock(const std::string& id, bool offerUndo = true);
  void moveBlock(const std::string& id, int step);
  void reorderBlock(int from, int to);
  void convertBlock(const std::string& id, ArticleBlockType target, bool ordered = false);
  void toggleMark(const QString& mark);
  void insertLink();
  // The block menu's entries as (value, label), dividers as empty values.
  std::vector<std::pair<QString, QString>> blockMenuEntries(const std::string& id) const;
  void runBlockMenuEntry(const std::string& id, const QString& value);

  // Drag of a row's handle, in editor coordinates; the drop reports the final place.
  void dragRow(const std::string& id, int y);
  void dropRow(const std::string& id, int y);

 private:
  friend class ArticleBlockRow;

  ComposerNotifier& composer() const;
  void write(const ArticleDocument& document);
  void replace(const ArticleBlock& block);
  void insert(const std::vector<ArticleBlock>& blocks, std::optional<std::string> after);
  // Runs `edit`, words the user typed into a block: the previews take them once typing pauses,
  // as they take the short post's. A mark or link set by command shows at once.
  void typed(const std::function<void()>& edit);
  void onText(const std::string& id, const QString& text);
  bool onKey(const std::string& id, QKeyEvent* event);
  void focusLater(const std::string& id, bool atEnd = false);
  int targetIndexAt(const std::string& id, int y) const;
  void showBlockMenu(const std::string& id, QWidget* button);
  std::optional<std::vector<std::string>> chooseMedia(ArticleMediaChooserSetup setup);

  // Synchronisation with the composer state.
  void sync();
  void rebuildBody(ArticleBlockRow* row, const ArticleBlock& block);
  void refreshRow(ArticleBlockRow* row, const ArticleBlock& block, int index, int count);

  // Block bodies.
  QWidget* buildBody(ArticleBlockRow* row, const ArticleBlock& block);
  ArticleTextField* mainText(ArticleBlockRow* row, const ArticleBlock& block, const QString& hint,
                             double size, bool singleLine, int minimumLines, bool plain);
  QLineEdit* smallField(const ArticleBlock& block, const QString& name, const QString& label,
                        const std::optional<std::string>& value,
                        std::function<ArticleBlock(std::optional<std::string>)> change,
                        bool monospaced = false);
  QWidget* mediaBody(const std::string& blockId, const std::vector<std::string>& ids,
                     ArticleMediaKind kind, bool several,
                     std::function<void(std::vector<std::string>)> changed,
                     std::vector<QWidget*> fields);
  void fillFields(const ArticleBlock& block);
  QString bodySignature(const ArticleBlock& block) const;

  AppServices& services_;
  MediaFilePicker picker_;
  ComposerSheetHooks sheets_;
  ArticleMediaChoice choose_;
  std::optional<std::string> current_;
  std::map<std::string, QPointer<ArticleTextField>> texts_;
  std::function<bool()> undoValid_;  // the pending "Block removed" offer
  bool commanded_ = false;           // the edit under way is a mark or link set by command
  std::map<std::string, QPointer<QLineEdit>> fieldControllers_;
  std::map<std::string, ArticleBlockRow*> rows_;
  std::vector<std::string> order_;
  QPointer<QWidget> lastTextTarget_;
  ArticleFieldsPanel* fields_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QLabel* empty_;
  QWidget* files_;
  int dragFrom_ = -1;
  QWidget* dropLine_ = nullptr;

 public:
  // Tests and the compose screen may put another media chooser in place.
  void setMediaChoice(ArticleMediaChoice choose) { choose_ = std::move(choose); }
};

// Sets the composer's article mode switch and article editor hooks to these widgets.
void installArticleSheets(ComposerSheetHooks& sheets, AppServices& services);

// The "Files in this post" section under the block card.
class ArticleFilesSection : public QWidget {
  Q_OBJECT
 public:
  ArticleFilesSection(AppServices& services, MediaFilePicker picker, QWidget* parent = nullptr);

 private:
  void refresh();
  AppServices& services_;
  MediaFilePicker picker_;
  QString signature_;
  QLabel* note_;
  QWidget* tiles_;
  FlowLayout* flow_;
};

}  // namespace tolvara

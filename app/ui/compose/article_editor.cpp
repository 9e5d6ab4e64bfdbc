#include "ui/compose/article_editor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/article_block_row.h"
#include "ui/compose/article_fields.h"
#include "ui/compose/article_markup.h"
#include "ui/compose/article_preview.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/plain_text.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

bool isMediaKind(ArticleNewBlock kind) {
  return kind == ArticleNewBlock::image || kind == ArticleNewBlock::gallery ||
         kind == ArticleNewBlock::video || kind == ArticleNewBlock::audio;
}

QString lowerName(ArticleBlockType type) {
  return articleBlockDisplayName(type).toLower();
}

// A label set inside a sentence: its first letter in lower case, names such as YouTube kept.
QString midSentence(QString label) {
  if (!label.isEmpty()) label[0] = label[0].toLower();
  return label;
}

bool controlHeld(const QKeyEvent* event) {
  return event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

// A button of the format bar: a glyph ("B", "I", "</>") in its own font, or an icon, on a hover
// fill, with the focus ring while the keyboard is on it.
class FormatButton : public QAbstractButton {
 public:
  FormatButton(const QString& face, const QFont& font, std::optional<TlIcon> icon, QWidget* parent)
      : QAbstractButton(parent), font_(font), icon_(icon) {
    setText(face);
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus, and the selection, in the text.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TlColors& tl = currentTheme().tl;
    const double radius = Radii::circular(10);
    if (underMouse() || isDown()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(tl.surfaceHover);
      painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    if (icon_) {
      paintIcon(painter, *icon_, QRectF(QPointF(8.5, 8.5), QSizeF(19, 19)), tl.text);
    } else {
      painter.setFont(font_);
      painter.setPen(tl.text);
      painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    paintFocusRingIfFocused(painter, *this, radius);
  }
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }

 private:
  QFont font_;
  std::optional<TlIcon> icon_;
};

// Return and Enter press the bar's buttons, as Space does.
class ReturnClicks : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
      return false;
    // Accepted, so a window-wide Return handler does not press it a second time.
    key->accept();
    button->click();
    return true;
  }
};

}  // namespace

const std::vector<ArticleNewBlock>& articleNewBlocks() {
  static const std::vector<ArticleNewBlock> kinds{
      ArticleNewBlock::paragraph, ArticleNewBlock::heading, ArticleNewBlock::image,
      ArticleNewBlock::gallery,   ArticleNewBlock::video,   ArticleNewBlock::audio,
      ArticleNewBlock::embed,     ArticleNewBlock::quote,   ArticleNewBlock::list,
      ArticleNewBlock::numbered,  ArticleNewBlock::code,    ArticleNewBlock::divider};
  return kinds;
}

QString articleNewBlockName(ArticleNewBlock kind) {
  static const char* names[] = {"paragraph", "heading", "image", "gallery",  "video", "audio",
                                "embed",     "quote",   "list",  "numbered", "code",  "divider"};
  return QString::fromLatin1(names[static_cast<int>(kind)]);
}

QString articleNewBlockLabel(ArticleNewBlock kind) {
  switch (kind) {
    case ArticleNewBlock::embed:
      return QStringLiteral("Embed (YouTube, a post, a link)");
    case ArticleNewBlock::numbered:
      return QStringLiteral("Numbered list");
    case ArticleNewBlock::image:
      return QStringLiteral("Photo");
    case ArticleNewBlock::audio:
      return QStringLiteral("Sound");
    default:
      break;
  }
  const QString name = articleNewBlockName(kind);
  return name.left(1).toUpper() + name.mid(1);
}

void installArticleSheets(ComposerSheetHooks& sheets, AppServices& services) {
  sheets.articleModeSwitch = [&services](QWidget* parent) -> QWidget* {
    return new ArticleModeSwitch(services, false, parent);
  };
  sheets.articleEditor = [&services](QWidget* parent, const ComposerSheetHooks& hooks,
                                     MediaFilePicker pick) -> QWidget* {
    return new ArticleEditor(services, std::move(pick), hooks, parent);
  };
  sheets.articlePreview = [&services](QWidget* parent, const std::string& accountId) -> QWidget* {
    return new ArticlePreviewSection(services, accountId, parent);
  };
}

// ---- rows ----

ArticleDragHandle::ArticleDragHandle(ArticleEditor& editor, std::string id, QWidget* parent)
    : QWidget(parent), editor_(editor), id_(std::move(id)) {
  setFixedSize(28, 40);
  setCursor(Qt::OpenHandCursor);
}

void ArticleDragHandle::paintEvent(QPaintEvent*) {
  // A grip of two columns of three dots, in an 18-pixel square.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(currentTheme().tl.textMuted);
  const QPointF origin((width() - 18) / 2.0, (height() - 18) / 2.0);
  for (int column = 0; column < 2; ++column)
    for (int row = 0; row < 3; ++row)
      p.drawEllipse(origin + QPointF(6.5 + column * 5, 4 + row * 5), 1.6, 1.6);
}

void ArticleDragHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  dragging_ = false;
  pressAt_ = event->position().toPoint();
  setCursor(Qt::ClosedHandCursor);
}

void ArticleDragHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  if (!dragging_ && (event->position().toPoint() - pressAt_).manhattanLength() <
                        QApplication::startDragDistance())
    return;
  dragging_ = true;
  editor_.dragRow(id_, mapTo(&editor_, event->position().toPoint()).y());
}

void ArticleDragHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return;
  pressed_ = false;
  setCursor(Qt::OpenHandCursor);
  if (!dragging_) return;
  dragging_ = false;
  // The drop may rebuild this row's place; the editor outlives the handle's event.
  editor_.dropRow(id_, mapTo(&editor_, event->position().toPoint()).y());
}

ArticleBlockRow::ArticleBlockRow(ArticleEditor& editor, const std::string& blockId, QWidget* parent)
    : QWidget(parent), id(blockId) {
  setObjectName(QStringLiteral("article-block-") + qText(blockId));
  row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);
  handle = new ArticleDragHandle(editor, blockId, this);
  handle->setObjectName(QStringLiteral("article-block-handle-") + qText(blockId));
  row->addWidget(handle, 0, Qt::AlignTop);
  menu = new ToolButton(TlIcon::more, QString(), 32, this);
  menu->setObjectName(QStringLiteral("article-block-menu-") + qText(blockId));
  row->addWidget(menu, 0, Qt::AlignTop);
}

// ---- editor ----

ArticleEditor::ArticleEditor(AppServices& services, MediaFilePicker picker,
                             ComposerSheetHooks sheets, QWidget* parent)
    : QWidget(parent), services_(services), picker_(std::move(picker)), sheets_(std::move(sheets)) {
  setObjectName(QStringLiteral("article-editor"));
  choose_ = [this](QWidget* parent, ArticleMediaChooserSetup setup) {
    return showArticleMediaChooser(parent, services_, picker_, std::move(setup));
  };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  fields_ = new ArticleFieldsPanel(
      services_, [this](ArticleMediaChooserSetup setup) { return chooseMedia(std::move(setup)); },
      sheets_, this);
  column->addWidget(fields_);

  auto* card = new TlCard(this);
  card->setObjectName(QStringLiteral("article-block-card"));
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(0, 0, 0, 8);
  cardColumn->setSpacing(0);

  // Format bar.
  auto* bar = new QWidget(card);
  bar->setObjectName(QStringLiteral("article-format-bar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 6, 8, 6);
  barRow->setSpacing(2);
  auto* returnClicks = new ReturnClicks(bar);
  const auto formatButton = [&](const QString& key, const QString& face, const QString& name,
                                const QString& keys, QFont font,
                                std::optional<TlIcon> icon = std::nullopt) {
    font.setPixelSize(15);
    auto* b = new FormatButton(face, font, icon, bar);
    b->setObjectName(key);
    setPlainToolTip(b, name + QStringLiteral(" (") + keys + QStringLiteral(")"));
    b->setAccessibleName(name);
    b->setAccessibleDescription(keys);
    b->installEventFilter(returnClicks);
    barRow->addWidget(b);
    return b;
  };
  QFont boldFont(QStringLiteral("Inter"));
  boldFont.setBold(true);
  QFont italicFont(QStringLiteral("Inter"));
  italicFont.setItalic(true);
  auto* bold = formatButton(QStringLiteral("article-bold"), QStringLiteral("B"),
                            QStringLiteral("Bold"), QStringLiteral("Ctrl+B"), boldFont);
  auto* italic = formatButton(QStringLiteral("article-italic"), QStringLiteral("I"),
                              QStringLiteral("Italic"), QStringLiteral("Ctrl+I"), italicFont);
  auto* code = formatButton(QStringLiteral("article-code"), QStringLiteral("</>"),
                            QStringLiteral("Code"), QStringLiteral("Ctrl+E"), monoFont(13));
  auto* link = formatButton(QStringLiteral("article-link"), QString(), QStringLiteral("Link"),
                            QStringLiteral("Ctrl+K"), QFont(), TlIcon::link);
  connect(bold, &QAbstractButton::clicked, this, [this] { toggleMark(QStringLiteral("**")); });
  connect(italic, &QAbstractButton::clicked, this, [this] { toggleMark(QStringLiteral("*")); });
  connect(code, &QAbstractButton::clicked, this, [this] { toggleMark(QStringLiteral("`")); });
  connect(link, &QAbstractButton::clicked, this, [this] { insertLink(); });
  if (sheets_.openEmojiPanel) {
    auto* emoji = new ToolButton(TlIcon::emoji, QStringLiteral("Emoji and characters"), 36, bar);
    emoji->setObjectName(QStringLiteral("article-emoji"));
    // Tab reaches it; a click leaves the focus in the text the emoji goes into.
    emoji->setFocusPolicy(Qt::TabFocus);
    emoji->installEventFilter(returnClicks);
    barRow->addWidget(emoji);
    connect(emoji, &QAbstractButton::clicked, this, [this, emoji] {
      QWidget* target = lastTextTarget_ ? lastTextTarget_.data() : nullptr;
      if (!target && current_) target = textField(*current_);
      if (target) sheets_.openEmojiPanel(emoji, target);
    });
  }
  barRow->addStretch(1);
  auto* addBar = new ToolButton(TlIcon::add, QStringLiteral("Add a block after this one"), 36, bar);
  addBar->setObjectName(QStringLiteral("article-add-block-bar"));
  addBar->setFocusPolicy(Qt::TabFocus);
  addBar->installEventFilter(returnClicks);
  barRow->addWidget(addBar);
  cardColumn->addWidget(bar);
  auto* rule = new QFrame(card);
  rule->setFixedHeight(1);
  setThemedStyleSheet(rule, [](const TlColors& tl) {
    return QStringLiteral("background: %1; border: none;").arg(hexColor(tl.divider));
  });
  cardColumn->addWidget(rule);

  list_ = new QWidget(card);
  list_->setObjectName(QStringLiteral("article-blocks"));
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(4, 6, 8, 6);
  listLayout_->setSpacing(0);
  empty_ = new QLabel(
      QStringLiteral("Your article is empty. Add a paragraph, a heading or a photo to start."),
      card);
  empty_->setObjectName(QStringLiteral("article-empty"));
  empty_->setWordWrap(true);
  // Its inset is in its sheet: contents margins set on the label did not hold once it was styled.
  setThemedStyleSheet(empty_, [](const TlColors& tl) {
    return QStringLiteral("color: %1; padding: 16px;").arg(hexColor(tl.textMuted));
  });
  cardColumn->addWidget(empty_);
  cardColumn->addWidget(list_);
  auto* addCard = makeOutlinedButton(QStringLiteral("Add block"), TlIcon::add, card);
  addCard->setObjectName(QStringLiteral("article-add-block"));
  auto* addRow = new QHBoxLayout;
  addRow->setContentsMargins(16, 4, 16, 8);
  addRow->addWidget(addCard);
  addRow->addStretch(1);
  cardColumn->addLayout(addRow);
  column->addWidget(card);

  const auto addMenu = [this](QAbstractButton* button, bool barForm) {
    auto* menu = new QMenu(button);
    menu->setObjectName(barForm ? QStringLiteral("article-add-menu-bar")
                                : QStringLiteral("article-add-menu"));
    for (const auto kind : articleNewBlocks()) {
      auto* action = menu->addAction(articleNewBlockLabel(kind));
      action->setObjectName(QStringLiteral("article-add-") + articleNewBlockName(kind) +
                            (barForm ? QStringLiteral("-bar") : QString()));
      connect(action, &QAction::triggered, this, [this, kind, barForm] {
        // After the menu has gone: a media kind opens the chooser.
        QPointer<ArticleEditor> self(this);
        QTimer::singleShot(0, this, [self, kind, barForm] {
          if (!self) return;
          std::optional<std::string> after;
          if (!barForm && !self->document().blocks.empty())
            after = self->document().blocks.back().id();
          self->addBlock(kind, after);
        });
      });
    }
    connect(button, &QAbstractButton::clicked, this, [menu, button] {
      if (menu->isVisible()) {
        menu->close();
        return;
      }
      menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
  };
  addMenu(addBar, true);
  addMenu(addCard, false);

  files_ = new ArticleFilesSection(services_, picker_, this);
  column->addWidget(files_);

  dropLine_ = new QWidget(list_);
  dropLine_->setObjectName(QStringLiteral("article-drop-line"));
  dropLine_->setFixedHeight(2);
  setThemedStyleSheet(dropLine_, [](const TlColors& tl) {
    return QStringLiteral("background: %1;").arg(hexColor(tl.accent));
  });
  dropLine_->hide();

  // Shortcuts anywhere in the editor column.
  const auto shortcut = [this](const QKeySequence& keys, std::function<void()> run) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, std::move(run));
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_B), [this] { toggleMark(QStringLiteral("**")); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_I), [this] { toggleMark(QStringLiteral("*")); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { toggleMark(QStringLiteral("`")); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { insertLink(); });
  shortcut(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up), [this] {
    if (current_) moveBlock(*current_, -1);
  });
  shortcut(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down), [this] {
    if (current_) moveBlock(*current_, 1);
  });

  connect(&composer(), &ComposerNotifier::changed, this, &ArticleEditor::sync);
  sync();
}

ArticleEditor::~ArticleEditor() = default;

ComposerNotifier& ArticleEditor::composer() const {
  return *services_.composer()->notifier();
}

const ArticleDocument& ArticleEditor::document() const {
  const auto& article = composer().state().article;
  return article ? *article : ArticleDocument::empty();
}

ArticleTextField* ArticleEditor::textField(const std::string& blockId) const {
  const auto at = texts_.find(blockId);
  return at == texts_.end() ? nullptr : at->second.data();
}

void ArticleEditor::write(const ArticleDocument& document) {
  composer().setArticle(document);
}

void ArticleEditor::replace(const ArticleBlock& block) {
  auto blocks = document().blocks;
  for (auto& b : blocks)
    if (b.id() == block.id()) b = block;
  write(document().copyWith({.blocks = std::move(blocks)}));
}

void ArticleEditor::typed(const std::function<void()>& edit) {
  if (commanded_) {
    edit();
    return;
  }
  services_.composer()->previews()->typed(edit);
}

void ArticleEditor::insert(const std::vector<ArticleBlock>& added,
                           std::optional<std::string> after) {
  auto blocks = document().blocks;
  if (!after) after = current_;
  auto at = blocks.end();
  if (after) {
    const auto found = std::find_if(blocks.begin(), blocks.end(),
                                    [&](const ArticleBlock& b) { return b.id() == *after; });
    if (found != blocks.end()) at = found + 1;
  }
  blocks.insert(at, added.begin(), added.end());
  write(document().copyWith({.blocks = std::move(blocks)}));
}

std::optional<std::vector<std::string>> ArticleEditor::chooseMedia(ArticleMediaChooserSetup setup) {
  QPointer<ArticleEditor> self(this);
  auto answer = choose_(this, std::move(setup));
  if (!self) return std::nullopt;
  return answer;
}

void ArticleEditor::addBlock(ArticleNewBlock kind, std::optional<std::string> after) {
  std::optional<std::vector<std::string>> chosen;
  if (isMediaKind(kind)) {
    ArticleMediaChooserSetup setup;
    setup.kind = kind == ArticleNewBlock::video   ? ArticleMediaKind::video
                 : kind == ArticleNewBlock::audio ? ArticleMediaKind::sound
                                                  : ArticleMediaKind::photo;
    setup.multiple = kind == ArticleNewBlock::gallery;
    QPointer<ArticleEditor> self(this);
    chosen = choose_(this, std::move(setup));
    if (!self || !chosen || chosen->empty()) return;
  }
  const ArticleDocument& doc = document();
  const auto ref = [&](std::size_t i) { return ArticleMediaRef{(*chosen)[i], {}, {}, {}}; };
  std::optional<ArticleBlock> block;
  switch (kind) {
    case ArticleNewBlock::paragraph:
      block = ArticleParagraph{doc.newBlockId("p"), {}};
      break;
    case ArticleNewBlock::heading:
      block = ArticleHeading{doc.newBlockId("h"), {}, 2};
      break;
    case ArticleNewBlock::image:
      block = ArticleImage{doc.newBlockId("m"), ref(0)};
      break;
    case ArticleNewBlock::gallery: {
      ArticleGallery gallery{doc.newBlockId("g"), {}, std::nullopt};
      for (std::size_t i = 0; i < chosen->size(); ++i) gallery.items.push_back(ref(i));
      block = gallery;
      break;
    }
    case ArticleNewBlock::video:
      block = ArticleVideo{doc.newBlockId("v"), ref(0)};
      break;
    case ArticleNewBlock::audio:
      block = ArticleAudio{doc.newBlockId("a"), ref(0)};
      break;
    case ArticleNewBlock::embed:
      block = ArticleEmbed{doc.newBlockId("e"), "", std::nullopt};
      break;
    case ArticleNewBlock::quote:
      block = ArticleQuote{doc.newBlockId("q"), {}, std::nullopt};
      break;
    case ArticleNewBlock::list:
    case ArticleNewBlock::numbered:
      block = ArticleList{doc.newBlockId("l"), {{}}, kind == ArticleNewBlock::numbered, 1, "-"};
      break;
    case ArticleNewBlock::code:
      block = ArticleCode{doc.newBlockId("c"), "", std::nullopt};
      break;
    case ArticleNewBlock::divider:
      block = ArticleDivider{doc.newBlockId("d")};
      break;
  }
  const std::string id = block->id();
  insert({*block}, after);
  current_ = id;
  if (isArticleTextBlock(*block) || block->is<ArticleEmbed>()) focusLater(id);
}

void ArticleEditor::removeBlock(const std::string& id, bool offerUndo) {
  const auto& blocks = document().blocks;
  const auto found = std::find_if(blocks.begin(), blocks.end(),
                                  [&](const ArticleBlock& b) { return b.id() == id; });
  if (found == blocks.end()) return;
  std::optional<ArticleBlock> before;
  if (found != blocks.begin()) before = *(found - 1);
  const ArticleDocument previous = document();
  write(document().withoutBlocks({id}));
  if (current_ == id) current_ = before ? std::optional(before->id()) : std::nullopt;
  if (before && isArticleTextBlock(*before)) focusLater(before->id(), true);
  if (!offerUndo) return;
  ComposerNotifier* notifier = &composer();
  const auto removed = notifier->value();
  undoValid_ = [notifier, removed] { return notifier->value() == removed; };
  QPointer<ArticleEditor> self(this);
  showToast(this, QStringLiteral("Block removed"), TlIcon::info, QStringLiteral("Undo"),
            [self, notifier, removed, previous, id] {
              if (!self || notifier->value() != removed) return;
              self->undoValid_ = {};
              notifier->setArticle(previous);
              self->current_ = id;
            });
}

void ArticleEditor::moveBlock(const std::string& id, int step) {
  auto blocks = document().blocks;
  const auto found = std::find_if(blocks.begin(), blocks.end(),
                                  [&](const ArticleBlock& b) { return b.id() == id; });
  if (found == blocks.end()) return;
  const int i = static_cast<int>(found - blocks.begin());
  const int j = i + step;
  if (j < 0 || j >= static_cast<int>(blocks.size())) return;
  ArticleBlock moving = blocks[i];
  blocks.erase(blocks.begin() + i);
  blocks.insert(blocks.begin() + j, moving);
  write(document().copyWith({.blocks = std::move(blocks)}));
  if (isArticleTextBlock(moving)) focusLater(id);
}

void ArticleEditor::reorderBlock(int from, int to) {
  auto blocks = document().blocks;
  const int count = static_cast<int>(blocks.size());
  if (from < 0 || from >= count) return;
  to = std::clamp(to, 0, count - 1);
  if (from == to) return;
  ArticleBlock moving = blocks[from];
  blocks.erase(blocks.begin() + from);
  blocks.insert(blocks.begin() + to, moving);
  write(document().copyWith({.blocks = std::move(blocks)}));
}

void ArticleEditor::convertBlock(const std::string& id, ArticleBlockType target, bool ordered) {
  const ArticleBlock* block = document().blockById(id);
  if (!block || !isArticleTextBlock(*block)) return;
  const ArticleBlock converted = articleBlockConverted(*block, target, ordered);
  // The field is made anew for the new type (plain for code, one line for a heading).
  if (auto at = texts_.find(id); at != texts_.end()) {
    if (at->second) at->second->deleteLater();
    texts_.erase(at);
  }
  if (auto row = rows_.find(id); row != rows_.end()) row->second->signature.clear();
  replace(converted);
  focusLater(id);
}

void ArticleEditor::toggleMark(const QString& mark) {
  if (!current_) return;
  const ArticleBlock* block = document().blockById(*current_);
  ArticleTextField* field = textField(*current_);
  if (!block || !field || block->is<ArticleCode>()) return;
  const QScopedValueRollback<bool> commanded(commanded_, true);
  field->applyEdit(
      toggleArticleMark(field->text(), field->selectionStart(), field->selectionEnd(), mark));
  field->setFocus();
}

namespace {

std::optional<QString> askLink(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("article-link-dialog"));
  dialog.setWindowTitle(QStringLiteral("Link"));
  auto* column = new QVBoxLayout(&dialog);
  auto* title = new QLabel(QStringLiteral("Link"), &dialog);
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
  column->addWidget(title);
  auto* label = new QLabel(QStringLiteral("Address"), &dialog);
  column->addWidget(label);
  auto* field = new QLineEdit(&dialog);
  field->setObjectName(QStringLiteral("article-link-url"));
  field->setPlaceholderText(QStringLiteral("https://"));
  field->setFixedWidth(420);
  field->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  column->addWidget(field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, &dialog);
  cancel->setObjectName(QStringLiteral("article-link-cancel"));
  auto* done = makeFilledButton(QStringLiteral("Add link"), std::nullopt, &dialog);
  done->setObjectName(QStringLiteral("article-link-done"));
  buttons->addWidget(cancel);
  buttons->addWidget(done);
  column->addLayout(buttons);
  std::optional<QString> answer;
  const auto submit = [&] {
    answer = articleLinkAddress(field->text());
    if (answer) dialog.accept();  // an empty address keeps the dialog open
  };
  QObject::connect(done, &QPushButton::clicked, &dialog, submit);
  QObject::connect(field, &QLineEdit::returnPressed, &dialog, submit);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  field->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return answer;
}

}  // namespace

void ArticleEditor::insertLink() {
  if (!current_) return;
  const std::string id = *current_;
  const ArticleBlock* block = document().blockById(id);
  ArticleTextField* field = textField(id);
  if (!block || !field || block->is<ArticleCode>()) return;
  const int start = field->selectionStart();
  const int end = field->selectionEnd();
  QPointer<ArticleEditor> self(this);
  const auto address = askLink(this);
  if (!self || !address) return;
  field = textField(id);
  if (!field) return;
  const QScopedValueRollback<bool> commanded(commanded_, true);
  field->applyEdit(insertArticleLink(field->text(), start, end, *address));
  field->setFocus();
}

void ArticleEditor::onText(const std::string& id, const QString& typed) {
  const ArticleBlock* block = document().blockById(id);
  if (!block) return;
  static const QRegularExpression blankLines(QStringLiteral("\\n{2,}"));
  if (block->is<ArticleParagraph>() && typed.contains(QStringLiteral("\n\n"))) {
    const QStringList pieces = typed.split(blankLines);
    ArticleDocument working = document();
    std::vector<ArticleBlock> added;
    const ArticleBlock first = articleBlockWithMarkup(*block, pieces.front().toStdString());
    for (int i = 1; i < pieces.size(); ++i) {
      ArticleDocument probe = working;
      auto blocks = probe.blocks;
      blocks.insert(blocks.end(), added.begin(), added.end());
      probe = probe.copyWith({.blocks = blocks});
      added.push_back(articleBlockWithMarkup(ArticleParagraph{probe.newBlockId("p"), {}},
                                             pieces[i].toStdString()));
    }
    auto blocks = working.blocks;
    const auto at = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const ArticleBlock& b) { return b.id() == id; });
    *at = first;
    blocks.insert(at + 1, added.begin(), added.end());
    write(working.copyWith({.blocks = std::move(blocks)}));
    if (!added.empty()) {
      current_ = added.back().id();
      focusLater(*current_);
    }
    return;
  }
  // Words within the block wait for the typing pause; blank lines that split it show at once.
  const ArticleBlock edited = articleBlockWithMarkup(*block, typed.toStdString());
  this->typed([&] { replace(edited); });
}

bool ArticleEditor::onKey(const std::string& id, QKeyEvent* event) {
  const ArticleBlock* block = document().blockById(id);
  ArticleTextField* field = textField(id);
  if (!block || !field) return false;
  if (controlHeld(event)) {
    switch (event->key()) {
      case Qt::Key_B:
        toggleMark(QStringLiteral("**"));
        return true;
      case Qt::Key_I:
        toggleMark(QStringLiteral("*"));
        return true;
      case Qt::Key_E:
        toggleMark(QStringLiteral("`"));
        return true;
      case Qt::Key_K:
        insertLink();
        return true;
      default:
        break;
    }
  }
  if ((event->modifiers() & Qt::AltModifier) && (event->modifiers() & Qt::ShiftModifier) &&
      (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    moveBlock(id, event->key() == Qt::Key_Up ? -1 : 1);
    return true;
  }
  if (event->key() == Qt::Key_Backspace && field->text().isEmpty() &&
      document().blocks.size() > 1) {
    removeBlock(id, false);
    return true;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Ctrl+Enter posts, as everywhere on the compose screen: it is no Return that splits a block.
  if (!enter || (event->modifiers() & Qt::ShiftModifier) || controlHeld(event)) return false;
  const QString text = field->text();
  if (block->is<ArticleParagraph>() || block->is<ArticleHeading>()) {
    const QString head = text.left(field->selectionStart());
    const QString tail = text.mid(field->selectionEnd());
    const ArticleBlock kept = articleBlockWithMarkup(*block, head.toStdString());
    const ArticleBlock added = articleBlockWithMarkup(
        ArticleParagraph{document().newBlockId("p"), {}}, tail.toStdString());
    field->setTextQuietly(head);
    auto blocks = document().blocks;
    const auto at = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const ArticleBlock& b) { return b.id() == id; });
    *at = kept;
    blocks.insert(at + 1, added);
    write(document().copyWith({.blocks = std::move(blocks)}));
    current_ = added.id();
    focusLater(added.id());
    return true;
  }
  if (block->is<ArticleList>()) {
    const int cursor = field->selectionStart();
    if (text.endsWith(QLatin1Char('\n')) && cursor == text.size()) {
      const QString trimmed = text.left(text.size() - 1);
      field->setTextQuietly(trimmed);
      const ArticleBlock kept = articleBlockWithMarkup(*block, trimmed.toStdString());
      auto blocks = document().blocks;
      const ArticleBlock added = ArticleParagraph{document().newBlockId("p"), {}};
      const auto at = std::find_if(blocks.begin(), blocks.end(),
                                   [&](const ArticleBlock& b) { return b.id() == id; });
      *at = kept;
      blocks.insert(at + 1, added);
      write(document().copyWith({.blocks = std::move(blocks)}));
      current_ = added.id();
      focusLater(added.id());
      return true;
    }
  }
  return false;
}

void ArticleEditor::focusLater(const std::string& id, bool atEnd) {
  QPointer<ArticleEditor> self(this);
  QTimer::singleShot(0, this, [self, id, atEnd] {
    if (!self) return;
    if (ArticleTextField* field = self->textField(id)) {
      const int at = atEnd ? static_cast<int>(field->text().size()) : 0;
      field->setSelectionRange(at, at);
      field->setFocus();
      return;
    }
    const auto key = id + ":url";
    if (auto found = self->fieldControllers_.find(key);
        found != self->fieldControllers_.end() && found->second)
      found->second->setFocus();
  });
}

std::vector<std::pair<QString, QString>> ArticleEditor::blockMenuEntries(
    const std::string& id) const {
  std::vector<std::pair<QString, QString>> entries;
  const auto& blocks = document().blocks;
  const auto found = std::find_if(blocks.begin(), blocks.end(),
                                  [&](const ArticleBlock& b) { return b.id() == id; });
  if (found == blocks.end()) return entries;
  const ArticleBlock& block = *found;
  if (found != blocks.begin())
    entries.emplace_back(QStringLiteral("up"), QStringLiteral("Move up"));
  if (found + 1 != blocks.end())
    entries.emplace_back(QStringLiteral("down"), QStringLiteral("Move down"));
  if (!entries.empty()) entries.emplace_back(QString(), QString());
  for (const auto kind : articleNewBlocks())
    entries.emplace_back(QStringLiteral("add:") + articleNewBlockName(kind),
                         QStringLiteral("Add ") + midSentence(articleNewBlockLabel(kind)) +
                             QStringLiteral(" below"));
  if (isArticleTextBlock(block)) {
    entries.emplace_back(QString(), QString());
    for (const auto type :
         {ArticleBlockType::paragraph, ArticleBlockType::heading, ArticleBlockType::quote,
          ArticleBlockType::list, ArticleBlockType::code}) {
      if (type == ArticleBlockType::list) {
        const auto* list = block.as<ArticleList>();
        if (list && !list->ordered)
          entries.emplace_back(QStringLiteral("numbered"),
                               QStringLiteral("Turn into a numbered list"));
        else if (list)
          entries.emplace_back(QStringLiteral("into:list"),
                               QStringLiteral("Turn into a bulleted list"));
        else
          entries.emplace_back(QStringLiteral("into:list"), QStringLiteral("Turn into list"));
        continue;
      }
      if (type == block.type()) continue;
      entries.emplace_back(QStringLiteral("into:") + lowerName(type),
                           QStringLiteral("Turn into ") + lowerName(type));
    }
  }
  entries.emplace_back(QString(), QString());
  entries.emplace_back(QStringLiteral("remove"),
                       QStringLiteral("Remove this ") + lowerName(block.type()));
  return entries;
}

void ArticleEditor::runBlockMenuEntry(const std::string& id, const QString& value) {
  if (value == QStringLiteral("up")) return moveBlock(id, -1);
  if (value == QStringLiteral("down")) return moveBlock(id, 1);
  if (value == QStringLiteral("remove")) return removeBlock(id);
  if (value == QStringLiteral("numbered")) return convertBlock(id, ArticleBlockType::list, true);
  if (value.startsWith(QStringLiteral("add:"))) {
    for (const auto kind : articleNewBlocks())
      if (value.mid(4) == articleNewBlockName(kind)) return addBlock(kind, id);
    return;
  }
  if (value.startsWith(QStringLiteral("into:"))) {
    const std::string name = value.mid(5).toStdString();
    for (const auto type :
         {ArticleBlockType::paragraph, ArticleBlockType::heading, ArticleBlockType::quote,
          ArticleBlockType::list, ArticleBlockType::code})
      if (name == enumName(type)) return convertBlock(id, type, false);
  }
}

int ArticleEditor::targetIndexAt(const std::string& id, int y) const {
  int index = 0;
  for (const auto& other : order_) {
    if (other == id) continue;
    const auto row = rows_.find(other);
    if (row == rows_.end()) continue;
    const QRect r(row->second->mapTo(this, QPoint(0, 0)), row->second->size());
    if (r.center().y() < y) ++index;
  }
  return index;
}

void ArticleEditor::dragRow(const std::string& id, int y) {
  const auto found = std::find(order_.begin(), order_.end(), id);
  if (found == order_.end()) return;
  dragFrom_ = static_cast<int>(found - order_.begin());
  // A line where the row would land.
  const int target = targetIndexAt(id, y);
  std::vector<std::string> others;
  for (const auto& other : order_)
    if (other != id) others.push_back(other);
  int lineY = 0;
  if (target < static_cast<int>(others.size())) {
    lineY = rows_.at(others[target])->geometry().top();
  } else if (!others.empty()) {
    lineY = rows_.at(others.back())->geometry().bottom();
  }
  dropLine_->setGeometry(8, std::max(0, lineY - 1), list_->width() - 16, 2);
  dropLine_->show();
  dropLine_->raise();
}

void ArticleEditor::dropRow(const std::string& id, int y) {
  dropLine_->hide();
  const auto found = std::find(order_.begin(), order_.end(), id);
  dragFrom_ = -1;
  if (found == order_.end()) return;
  const int from = static_cast<int>(found - order_.begin());
  const int to = targetIndexAt(id, y);
  QPointer<ArticleEditor> self(this);
  // Not inside the handle's own mouse event: the write may rebuild rows.
  QTimer::singleShot(0, this, [self, from, to] {
    if (self) self->reorderBlock(from, to);
  });
}

void ArticleEditor::showBlockMenu(const std::string& id, QWidget* button) {
  auto* menu = new QMenu(button);
  menu->setObjectName(QStringLiteral("article-block-menu-popup"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const auto& [value, label] : blockMenuEntries(id)) {
    if (value.isEmpty()) {
      menu->addSeparator();
      continue;
    }
    auto* action = menu->addAction(label);
    action->setObjectName(value);
    connect(action, &QAction::triggered, this, [this, id, value = value] {
      // After the menu has gone: adding a media block opens the chooser.
      QPointer<ArticleEditor> self(this);
      QTimer::singleShot(0, this, [self, id, value] {
        if (self) self->runBlockMenuEntry(id, value);
      });
    });
  }
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// ---- synchronisation ----

void ArticleEditor::sync() {
  if (undoValid_ && !undoValid_()) {
    undoValid_ = {};
    if (auto* host = ToastHost::of(this)) host->hideCurrent();
  }
  const auto& article = composer().state().article;
  if (!article) return;  // the post left article mode; nothing to show until it comes back
  const ArticleDocument& doc = *article;
  const int count = static_cast<int>(doc.blocks.size());
  std::vector<std::string> ids;
  ids.reserve(doc.blocks.size());
  for (int i = 0; i < count; ++i) {
    const ArticleBlock& block = doc.blocks[i];
    ids.push_back(block.id());
    ArticleBlockRow*& row = rows_[block.id()];
    if (!row) {
      row = new ArticleBlockRow(*this, block.id(), list_);
      connect(row->menu, &QAbstractButton::clicked, this,
              [this, id = block.id(), button = row->menu] { showBlockMenu(id, button); });
    }
    refreshRow(row, block, i, count);
  }
  // Looked up once per row and per field controller: a long article has hundreds of blocks.
  const std::unordered_set<std::string> present(ids.begin(), ids.end());
  // Rows, fields and controllers of blocks that are gone; deleted once their events are over.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    listLayout_->removeWidget(it->second);
    it->second->hide();
    it->second->deleteLater();
    texts_.erase(it->first);
    if (current_ == it->first) current_.reset();
    it = rows_.erase(it);
  }
  for (auto it = fieldControllers_.begin(); it != fieldControllers_.end();) {
    const std::string blockId = it->first.substr(0, it->first.find(':'));
    if (!it->second || !present.contains(blockId))
      it = fieldControllers_.erase(it);
    else
      ++it;
  }
  if (ids != order_) {
    for (const auto& id : order_)
      if (rows_.contains(id)) listLayout_->removeWidget(rows_[id]);
    for (const auto& id : ids) {
      listLayout_->addWidget(rows_[id]);
      rows_[id]->show();
    }
    order_ = ids;
  }
  empty_->setVisible(ids.empty());
  list_->setVisible(!ids.empty());
}

void ArticleEditor::refreshRow(ArticleBlockRow* row, const ArticleBlock& block, int index,
                               int count) {
  // Every keystroke refreshes every row: set only what changed, since each set sends events.
  // A text block's row shows nothing but the block and its place, so a row still showing this
  // very block at the same place has nothing to change; a media block's body also follows the
  // post's files.
  if (row->body && row->shown && row->shown->sharesContentWith(block) && row->shownIndex == index &&
      row->shownCount == count && block.mediaRefs().empty())
    return;
  row->shownIndex = index;
  row->shownCount = count;
  const QString name = articleBlockDisplayName(block.type());
  const QString handleTip = QStringLiteral("Drag to move this ") + name.toLower();
  if (row->handle->toolTip() != handleTip) row->handle->setToolTip(handleTip);
  const QString handleName = name + QStringLiteral(" ") + QString::number(index + 1) +
                             QStringLiteral(" of ") + QString::number(count) +
                             QStringLiteral(". Drag to move.");
  if (row->handle->accessibleName() != handleName) row->handle->setAccessibleName(handleName);
  setPlainToolTip(row->menu, name + QStringLiteral(" options"));
  const QString menuName = QStringLiteral("Options for ") + name.toLower() + QStringLiteral(" ") +
                           QString::number(index + 1) + QStringLiteral(" of ") +
                           QString::number(count);
  if (row->menu->accessibleName() != menuName) row->menu->setAccessibleName(menuName);
  const QString signature = bodySignature(block);
  if (signature != row->signature || !row->body) {
    rebuildBody(row, block);
    row->signature = signature;
  }
  // A block's text is named for the block and its place, as its handle and menu are: its hint
  // is no name.
  if (ArticleTextField* field = textField(block.id())) {
    const QString fieldName = name + QStringLiteral(" ") + QString::number(index + 1) +
                              QStringLiteral(" of ") + QString::number(count);
    if (field->accessibleName() != fieldName) field->setAccessibleName(fieldName);
  }
  if (auto* p = block.as<ArticleParagraph>(); p && textField(block.id())) {
    textField(block.id())
        ->setPlaceholderText(count == 1 ? QStringLiteral("Start writing your article…")
                                        : QStringLiteral("Paragraph"));
  }
  if (row->shown && *row->shown == block) return;
  row->shown = block;
  if (ArticleTextField* field = textField(block.id())) {
    const auto markup = articleBlockMarkup(block);
    if (markup && !(articleBlockWithMarkup(block, field->text().toStdString()) == block))
      field->setTextQuietly(QString::fromStdString(*markup));
  }
  if (const auto* h = block.as<ArticleHeading>(); h && row->level)
    row->level->setText(QStringLiteral("H") + QString::number(h->level));
  if (const auto* l = block.as<ArticleList>(); l && row->listKind) {
    showListKind(row->listKind, l->ordered);
    if (ArticleTextField* field = textField(block.id())) field->setListMarks(l->ordered, l->start);
  }
  fillFields(block);
}

void ArticleEditor::rebuildBody(ArticleBlockRow* row, const ArticleBlock& block) {
  if (row->body) {
    // Fields of the old body go with it.
    for (auto it = fieldControllers_.begin(); it != fieldControllers_.end();) {
      if (it->first.rfind(block.id() + ":", 0) == 0)
        it = fieldControllers_.erase(it);
      else
        ++it;
    }
    if (!isArticleTextBlock(block)) texts_.erase(block.id());
    if (auto at = texts_.find(block.id());
        at != texts_.end() && at->second && row->body->isAncestorOf(at->second))
      texts_.erase(at);
    row->row->removeWidget(row->body);
    row->body->hide();
    row->body->deleteLater();
  }
  row->shown.reset();
  row->body = buildBody(row, block);
  row->row->insertWidget(1, row->body, 1);
}

}  // namespace tolvara

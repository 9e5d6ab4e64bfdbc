// The forms each kind of article block is edited in, and the post's files under the block card.
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "theme/color_math.h"
#include "theme/own_style.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/article_block_row.h"
#include "ui/compose/article_editor.h"
#include "ui/compose/article_markup.h"
#include "ui/compose/post_text_edit.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/media_thumb.h"
#include "widgets/plain_text.h"
#include "widgets/surfaces.h"

namespace tolvara {

void showListKind(ToolButton* button, bool ordered) {
  const QString what = ordered ? QStringLiteral("Numbered list (click for bullets)")
                               : QStringLiteral("Bulleted list (click for numbers)");
  button->setIconKind(ordered ? TlIcon::listNumbered : TlIcon::listBulleted);
  setPlainToolTip(button, what);
  button->setAccessibleName(what);
}

namespace {

const MediaAttachment* findMedia(const std::vector<MediaAttachment>& media, const std::string& id) {
  const auto at = std::find_if(media.begin(), media.end(),
                               [&](const MediaAttachment& m) { return m.id == id; });
  return at == media.end() ? nullptr : &*at;
}

QLabel* mutedLabel(const QString& text, QWidget* parent, int size = 12) {
  auto* label = plainLabel(new QLabel(text, parent));
  label->setWordWrap(true);
  setThemedStyleSheet(label, [size](const TlColors& tl) {
    return QStringLiteral("color: %1; font-size: %2px; background: transparent;")
        .arg(hexColor(tl.textMuted))
        .arg(size);
  });
  return label;
}

std::vector<std::string> idsOf(const std::vector<ArticleMediaRef>& refs) {
  std::vector<std::string> ids;
  for (const auto& r : refs) ids.push_back(r.mediaId);
  return ids;
}

std::optional<std::string> presentOrNone(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

// A tile of a medium, or a box saying the file is gone.
QWidget* mediaTile(const MediaAttachment* media, int side, QWidget* parent) {
  if (media) {
    auto* thumb = new MediaThumb(*media, side, Radii::circular(14), parent);
    thumb->setFixedSize(side, side);
    thumb->setSizeShown(false);
    return thumb;
  }
  auto* gone = new QLabel(QStringLiteral("File removed"), parent);
  gone->setObjectName(QStringLiteral("article-file-removed"));
  gone->setAlignment(Qt::AlignCenter);
  gone->setWordWrap(true);
  gone->setFixedSize(side, side);
  setThemedStyleSheet(gone, [](const TlColors& tl) {
    return QStringLiteral(
               "QLabel { color: %1; font-size: 12px; background: %2;"
               " border: 1px solid %3; border-radius: %4px; }")
        .arg(hexColor(tl.textMuted), hexColor(tl.surfaceSunken), hexColor(tl.border))
        .arg(Radii::circular(14));
  });
  return gone;
}

// A small round close button over the top-right corner of a tile.
QPushButton* cornerClose(const QString& key, const QString& tip, QWidget* tile) {
  auto* close = new QPushButton(tile->parentWidget());
  close->setObjectName(key);
  setPlainToolTip(close, tip);
  close->setFixedSize(22, 22);
  close->setCursor(Qt::PointingHandCursor);
  onThemeChange(close,
                [close] { close->setIcon(iconOf(TlIcon::close, 12, currentTheme().tl.text)); });
  setThemedStyleSheet(close, [](const TlColors& tl) {
    return QStringLiteral(
               "QPushButton { background: %1; border: 1px solid %2;"
               " border-radius: 11px; }")
        .arg(hexColor(tl.surface), hexColor(tl.border));
  });
  return close;
}

// The tile with its close button overlapping the top-right corner by 6 pixels.
QWidget* withCornerClose(QWidget* tile, QPushButton** close, const QString& key, const QString& tip,
                         QWidget* parent) {
  auto* box = new QWidget(parent);
  const QSize size = tile->size();
  box->setFixedSize(size.width() + 6, size.height() + 6);
  tile->setParent(box);
  tile->move(0, 6);
  *close = cornerClose(key, tip, tile);
  (*close)->move(size.width() + 6 - 22, 0);
  (*close)->raise();
  return box;
}

}  // namespace

QString ArticleEditor::bodySignature(const ArticleBlock& block) const {
  QString signature = QString::number(static_cast<int>(block.type()));
  // A heading's style follows its level.
  if (const auto* h = block.as<ArticleHeading>()) signature += QString::number(h->level);
  const auto refs = block.mediaRefs();
  if (refs.empty()) return signature;
  const auto& media = composer().state().media;
  for (const auto& ref : refs) {
    signature += QLatin1Char('|') + qText(ref.mediaId);
    if (const MediaAttachment* m = findMedia(media, ref.mediaId))
      signature +=
          QLatin1Char('#') + qText(m->path) + QLatin1Char('#') + qText(m->altText.value_or(""));
  }
  return signature;
}

ArticleTextField* ArticleEditor::mainText(ArticleBlockRow* row, const ArticleBlock& block,
                                          const QString& hint, double size, bool singleLine,
                                          int minimumLines, bool plain) {
  (void)row;
  const std::string id = block.id();
  auto* field = new ArticleTextField(plain, size, minimumLines);
  field->setObjectName(QStringLiteral("article-text-") + qText(id));
  field->setPlaceholderText(hint);
  field->setSingleLine(singleLine);
  field->setTextQuietly(qText(articleBlockMarkup(block).value_or("")));
  field->setKeyHandler([this, id](QKeyEvent* event) { return onKey(id, event); });
  connect(field, &ArticleTextField::edited, this,
          [this, id](const QString& text) { onText(id, text); });
  connect(field, &ArticleTextField::focused, this, [this, id, field] {
    current_ = id;
    lastTextTarget_ = field;
  });
  texts_[id] = field;
  return field;
}

QLineEdit* ArticleEditor::smallField(const ArticleBlock& block, const QString& name,
                                     const QString& label, const std::optional<std::string>& value,
                                     std::function<ArticleBlock(std::optional<std::string>)> change,
                                     bool monospaced) {
  const std::string id = block.id();
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("article-") + name + QLatin1Char('-') + qText(id));
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  setPlainToolTip(field, label);  // the label stays readable once the field holds text
  field->setText(qText(value.value_or("")));
  keepControlCharactersOut(field);
  if (monospaced) field->setFont(monoFont(13));
  connect(field, &QLineEdit::textEdited, this, [this, change](const QString& text) {
    typed([&] { replace(change(presentOrNone(text))); });
  });
  connect(field, &QLineEdit::textEdited, this, [this, field] { lastTextTarget_ = field; });
  fieldControllers_[id + ":" + name.toStdString()] = field;
  return field;
}

void ArticleEditor::fillFields(const ArticleBlock& block) {
  const auto set = [&](const char* name, const std::optional<std::string>& value) {
    const auto at = fieldControllers_.find(block.id() + ":" + name);
    if (at == fieldControllers_.end() || !at->second) return;
    const QString wanted = qText(value.value_or(""));
    if (at->second->text() != wanted) at->second->setText(wanted);
  };
  if (const auto* quote = block.as<ArticleQuote>()) set("citation", quote->citation);
  if (const auto* code = block.as<ArticleCode>()) set("language", code->language);
  if (const auto* embed = block.as<ArticleEmbed>()) {
    // The address is stored trimmed; the field keeps the spaces the user is typing around it.
    const auto at = fieldControllers_.find(block.id() + ":url");
    if (at != fieldControllers_.end() && at->second &&
        at->second->text().trimmed() != qText(embed->url))
      at->second->setText(qText(embed->url));
    set("caption", embed->caption);
  }
  if (const auto* gallery = block.as<ArticleGallery>()) set("caption", gallery->caption);
  const ArticleMediaRef* ref = nullptr;
  if (const auto* image = block.as<ArticleImage>()) ref = &image->media;
  if (const auto* video = block.as<ArticleVideo>()) ref = &video->media;
  if (const auto* audio = block.as<ArticleAudio>()) ref = &audio->media;
  if (ref) {
    set("caption", ref->caption);
    set("credit", ref->credit);
  }
}

QWidget* ArticleEditor::mediaBody(const std::string& blockId, const std::vector<std::string>& ids,
                                  ArticleMediaKind kind, bool several,
                                  std::function<void(std::vector<std::string>)> changed,
                                  std::vector<QWidget*> fields) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(4);
  auto* tiles = new QWidget(body);
  auto* flow = new FlowLayout(tiles, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  const auto& media = composer().state().media;
  const int side = isCompactWidth(window() ? window()->width() : width()) ? 88 : 112;
  int found = 0;
  const MediaAttachment* only = nullptr;
  for (const auto& id : ids) {
    const MediaAttachment* m = findMedia(media, id);
    if (m) {
      ++found;
      only = m;
    }
    QWidget* tile = mediaTile(m, side, tiles);
    if (several) {
      QPushButton* close = nullptr;
      QWidget* box = withCornerClose(
          tile, &close,
          QStringLiteral("article-gallery-remove-") + qText(blockId) + '-' + qText(id),
          QStringLiteral("Take this photo out of the gallery"), tiles);
      connect(close, &QPushButton::clicked, this, [changed, ids, id] {
        std::vector<std::string> rest;
        for (const auto& other : ids)
          if (other != id) rest.push_back(other);
        changed(rest);
      });
      flow->addWidget(box);
    } else {
      flow->addWidget(tile);
    }
  }
  QPushButton* change = several ? makeOutlinedButton(QStringLiteral("Photos"), TlIcon::add, tiles)
                                : makeOutlinedButton(QStringLiteral("Change"), TlIcon::sync, tiles);
  change->setObjectName(QStringLiteral("article-media-change-") + qText(blockId));
  if (several) change->setFixedSize(side, side);
  flow->addWidget(change);
  column->addWidget(tiles);
  connect(change, &QPushButton::clicked, this, [this, kind, several, ids, changed] {
    ArticleMediaChooserSetup setup;
    setup.kind = kind;
    setup.multiple = several;
    if (several) setup.selected = ids;
    const auto answer = chooseMedia(std::move(setup));
    if (answer && !answer->empty()) changed(*answer);
  });
  if (found == 1 && ids.size() == 1 && kind != ArticleMediaKind::sound) {
    const bool has = only->altText && !QString::fromStdString(*only->altText).trimmed().isEmpty();
    auto* alt = makeTextButton(
        has ? QStringLiteral("Alt text: ") + qText(*only->altText) : QStringLiteral("Alt text"),
        has ? TlIcon::compose : TlIcon::add, body);
    alt->setObjectName(QStringLiteral("article-alt-") + qText(blockId));
    if (!has)
      setThemedStyleSheet(alt, [](const TlColors& tl) {
        return QStringLiteral("QPushButton { color: %1; }").arg(hexColor(tl.textMuted));
      });
    alt->setMaximumWidth(480);
    column->addWidget(alt, 0, Qt::AlignLeft);
    const MediaAttachment copy = *only;
    connect(alt, &QPushButton::clicked, this, [this, copy] {
      QPointer<ArticleEditor> self(this);
      const auto text = showAltTextDialog(this, copy, sheets_.openEmojiPanel);
      if (!self || !text) return;
      composer().setAltText(copy.id, text->toStdString());
    });
  }
  for (QWidget* f : fields) column->addWidget(f);
  return body;
}

QWidget* ArticleEditor::buildBody(ArticleBlockRow* row, const ArticleBlock& block) {
  const TypeScale& type = currentTheme().text;
  const std::string id = block.id();
  row->level = nullptr;
  row->listKind = nullptr;
  const bool onlyBlock = document().blocks.size() == 1;
  if (block.is<ArticleParagraph>()) {
    return mainText(
        row, block,
        onlyBlock ? QStringLiteral("Start writing your article…") : QStringLiteral("Paragraph"), 17,
        false, 1, false);
  }
  if (const auto* heading = block.as<ArticleHeading>()) {
    auto* body = new QWidget;
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* level = new QPushButton(QStringLiteral("H") + QString::number(heading->level), body);
    level->setObjectName(QStringLiteral("article-level-") + qText(id));
    level->setToolTip(QStringLiteral("Heading level"));
    level->setFont(monoFont(12, 600));
    level->setFixedSize(34, 26);
    level->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(level, [](const TlColors& tl) {
      return QStringLiteral(
                 "QPushButton { border: 1px solid %1; border-radius: %2px;"
                 " color: %3; background: transparent; }")
          .arg(hexColor(tl.border))
          .arg(Radii::circular(6))
          .arg(hexColor(tl.text));
    });
    auto* menu = new QMenu(level);
    menu->setObjectName(QStringLiteral("article-level-menu-") + qText(id));
    const std::pair<int, const char*> levels[] = {
        {2, "Heading"}, {3, "Subheading"}, {4, "Small heading"}};
    for (const auto& [n, label] : levels) {
      auto* action = menu->addAction(QString::fromLatin1(label));
      action->setObjectName(QStringLiteral("article-level-%1").arg(n));
      connect(action, &QAction::triggered, this, [this, id, n = n] {
        const ArticleBlock* b = document().blockById(id);
        if (const auto* h = b ? b->as<ArticleHeading>() : nullptr)
          replace(ArticleHeading{id, h->spans, n});
      });
    }
    connect(level, &QPushButton::clicked, this,
            [menu, level] { menu->popup(level->mapToGlobal(QPoint(0, level->height()))); });
    row->level = level;
    line->addWidget(level, 0, Qt::AlignVCenter);
    const TextStyle& style = heading->level <= 2   ? type.headlineSmall
                             : heading->level == 3 ? type.titleLarge
                                                   : type.titleMedium;
    auto* field = mainText(row, block, QStringLiteral("Heading"), style.size, true, 1, false);
    QFont font = style.font();
    font.setPixelSize(static_cast<int>(style.size));
    field->setFont(font);
    field->document()->setDefaultFont(font);
    field->markup()->rehighlight();
    line->addWidget(field, 1);
    return body;
  }
  if (const auto* quote = block.as<ArticleQuote>()) {
    auto* body = new QFrame;
    body->setObjectName(QStringLiteral("article-quote-") + qText(id));
    setThemedStyleSheet(body, [selector = ownStyleSelector(*body, "QFrame")](const TlColors& tl) {
      return QStringLiteral("%1 { border-left: 3px solid %2; }").arg(selector, hexColor(tl.accent));
    });
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 0, 0, 0);
    column->setSpacing(4);
    auto* field = mainText(row, block, QStringLiteral("Quote"), 17, false, 1, false);
    QFont italic = field->font();
    italic.setItalic(true);
    field->setFont(italic);
    field->document()->setDefaultFont(italic);
    field->markup()->rehighlight();
    column->addWidget(field);
    column->addWidget(smallField(block, QStringLiteral("citation"),
                                 QStringLiteral("Who said it (optional)"), quote->citation,
                                 [this, id](std::optional<std::string> value) -> ArticleBlock {
                                   const auto* b = document().blockById(id)->as<ArticleQuote>();
                                   return ArticleQuote{id, b->spans, value};
                                 }));
    return body;
  }
  if (const auto* list = block.as<ArticleList>()) {
    auto* body = new QWidget;
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The list's icon, not a bullet or a number: a glyph like an item's own marker beside the
    // first item read as a second marker.
    auto* kind = new ToolButton(TlIcon::listBulleted, QString(), 32, body);
    kind->setObjectName(QStringLiteral("article-list-kind-") + qText(id));
    showListKind(kind, list->ordered);
    connect(kind, &QAbstractButton::clicked, this, [this, id] {
      const ArticleBlock* b = document().blockById(id);
      if (const auto* l = b ? b->as<ArticleList>() : nullptr)
        replace(ArticleList{id, l->items, !l->ordered, 1, "-"});
    });
    row->listKind = kind;
    auto* kindColumn = new QVBoxLayout;
    kindColumn->setContentsMargins(0, 4, 0, 0);
    kindColumn->addWidget(kind);
    kindColumn->addStretch(1);
    line->addLayout(kindColumn);
    line->addWidget(mainText(row, block, QStringLiteral("One item per line"), 17, false, 1, false),
                    1);
    return body;
  }
  if (const auto* code = block.as<ArticleCode>()) {
    auto* well = new TlWell(false);
    auto* column = new QVBoxLayout(well);
    column->setContentsMargins(12, 4, 12, 8);
    column->setSpacing(4);
    column->addWidget(mainText(row, block, QStringLiteral("Code"), 13.5, false, 2, true));
    column->addWidget(smallField(
        block, QStringLiteral("language"),
        QStringLiteral("Language (optional, for example python)"), code->language,
        [this, id](std::optional<std::string> value) -> ArticleBlock {
          const auto* b = document().blockById(id)->as<ArticleCode>();
          if (value) {
            const QString trimmed = qText(*value).trimmed();
            value = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed.toStdString());
          }
          return ArticleCode{id, b->code, value};
        },
        true));
    return well;
  }
  if (block.is<ArticleDivider>()) {
    auto* body = new QWidget;
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(0, 12, 0, 12);
    line->setSpacing(8);
    const auto rule = [&] {
      auto* r = new QFrame(body);
      r->setFixedHeight(1);
      setThemedStyleSheet(r, [](const TlColors& tl) {
        return QStringLiteral("background: %1; border: none;").arg(hexColor(tl.divider));
      });
      return r;
    };
    line->addWidget(rule(), 1);
    line->addWidget(mutedLabel(QStringLiteral("Divider"), body));
    line->addWidget(rule(), 1);
    return body;
  }
  if (const auto* embed = block.as<ArticleEmbed>()) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(4);
    auto* url = new QLineEdit(body);
    url->setObjectName(QStringLiteral("article-url-") + qText(id));
    url->setPlaceholderText(QStringLiteral("Address of the video, post or page"));
    url->setAccessibleName(url->placeholderText());
    url->setFont(monoFont(13));
    url->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    url->setText(qText(embed->url));
    keepControlCharactersOut(url);
    connect(url, &QLineEdit::textEdited, this, [this, id](const QString& text) {
      const ArticleBlock* b = document().blockById(id);
      if (const auto* e = b ? b->as<ArticleEmbed>() : nullptr)
        typed([&] { replace(ArticleEmbed{id, text.trimmed().toStdString(), e->caption}); });
    });
    connect(url, &QLineEdit::textEdited, this, [this, id] { current_ = id; });
    fieldControllers_[id + ":url"] = url;
    column->addWidget(url);
    column->addWidget(smallField(block, QStringLiteral("caption"),
                                 QStringLiteral("Caption (optional)"), embed->caption,
                                 [this, id](std::optional<std::string> value) -> ArticleBlock {
                                   const auto* b = document().blockById(id)->as<ArticleEmbed>();
                                   return ArticleEmbed{id, b->url, value};
                                 }));
    column->addWidget(mutedLabel(
        QStringLiteral("Shown as a player or card where the blog can, as a link elsewhere."),
        body));
    return body;
  }
  const auto refField = [this, id](const QString& name, const QString& label,
                                   const std::optional<std::string>& value, bool caption) {
    return smallField(*document().blockById(id), name, label, value,
                      [this, id, caption](std::optional<std::string> v) -> ArticleBlock {
                        const ArticleBlock* b = document().blockById(id);
                        ArticleMediaRef ref = b->mediaRefs().front();
                        (caption ? ref.caption : ref.credit) = v;
                        if (b->is<ArticleImage>()) return ArticleImage{id, ref};
                        if (b->is<ArticleVideo>()) return ArticleVideo{id, ref};
                        return ArticleAudio{id, ref};
                      });
  };
  if (block.is<ArticleImage>() || block.is<ArticleVideo>() || block.is<ArticleAudio>()) {
    const ArticleMediaRef ref = block.mediaRefs().front();
    const ArticleMediaKind kind = block.is<ArticleImage>()   ? ArticleMediaKind::photo
                                  : block.is<ArticleVideo>() ? ArticleMediaKind::video
                                                             : ArticleMediaKind::sound;
    std::vector<QWidget*> fields{
        refField(QStringLiteral("caption"), QStringLiteral("Caption (optional)"), ref.caption,
                 true),
        refField(QStringLiteral("credit"), QStringLiteral("Credit (optional)"), ref.credit, false)};
    return mediaBody(
        id, {ref.mediaId}, kind, false,
        [this, id](std::vector<std::string> chosen) {
          const ArticleBlock* b = document().blockById(id);
          if (!b || chosen.empty()) return;
          const ArticleMediaRef old = b->mediaRefs().front();
          const ArticleMediaRef next{chosen.front(), old.caption, std::nullopt, old.credit};
          if (b->is<ArticleImage>()) replace(ArticleImage{id, next});
          if (b->is<ArticleVideo>()) replace(ArticleVideo{id, next});
          if (b->is<ArticleAudio>()) replace(ArticleAudio{id, next});
        },
        fields);
  }
  if (const auto* gallery = block.as<ArticleGallery>()) {
    std::vector<QWidget*> fields{smallField(
        block, QStringLiteral("caption"), QStringLiteral("Caption of the gallery (optional)"),
        gallery->caption, [this, id](std::optional<std::string> value) -> ArticleBlock {
          const auto* g = document().blockById(id)->as<ArticleGallery>();
          return ArticleGallery{id, g->items, value};
        })};
    return mediaBody(
        id, idsOf(gallery->items), ArticleMediaKind::photo, true,
        [this, id](std::vector<std::string> chosen) {
          const ArticleBlock* b = document().blockById(id);
          const auto* g = b ? b->as<ArticleGallery>() : nullptr;
          if (!g) return;
          if (chosen.empty()) return removeBlock(id);
          std::vector<ArticleMediaRef> items;
          for (const auto& mediaId : chosen) {
            const auto kept =
                std::find_if(g->items.begin(), g->items.end(),
                             [&](const ArticleMediaRef& r) { return r.mediaId == mediaId; });
            items.push_back(kept != g->items.end() ? *kept : ArticleMediaRef{mediaId, {}, {}, {}});
          }
          replace(ArticleGallery{id, items, g->caption});
        },
        fields);
  }
  auto* unknown = mutedLabel(QStringLiteral("A block made by a newer TOLVARA. It is kept, but not "
                                            "sent until TOLVARA is updated."),
                             nullptr, 14);
  unknown->setContentsMargins(0, 8, 0, 8);
  return unknown;
}

// ---- files in this post ----

ArticleFilesSection::ArticleFilesSection(AppServices& services, MediaFilePicker picker,
                                         QWidget* parent)
    : QWidget(parent), services_(services), picker_(std::move(picker)) {
  setObjectName(QStringLiteral("article-files"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 0, 4, 0);
  column->setSpacing(4);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Files in this post"), this);
  setThemedStyleSheet(title, [](const TlColors& tl) {
    return QStringLiteral("font-size: 15px; font-weight: 700; color: %1; background: transparent;")
        .arg(hexColor(tl.text));
  });
  header->addWidget(title);
  header->addStretch(1);
  auto* add = makeTextButton(QStringLiteral("Add files"), TlIcon::add, this);
  add->setObjectName(QStringLiteral("article-files-add"));
  header->addWidget(add);
  column->addLayout(header);
  note_ = mutedLabel(QString(), this);
  note_->setObjectName(QStringLiteral("article-files-note"));
  column->addWidget(note_);
  tiles_ = new QWidget(this);
  flow_ = new FlowLayout(tiles_, 8, 8);
  flow_->setContentsMargins(0, 8, 0, 0);
  column->addWidget(tiles_);
  connect(add, &QPushButton::clicked, this,
          [this] { pickAndAttachMedia(this, services_, picker_, 0); });
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this,
          &ArticleFilesSection::refresh);
  refresh();
}

void ArticleFilesSection::refresh() {
  const auto& state = services_.composer()->notifier()->state();
  if (!state.article) return;
  const auto inArticleIds = state.article->mediaIds();
  const std::set<std::string> inArticle(inArticleIds.begin(), inArticleIds.end());
  QString signature;
  int outside = 0;
  for (const auto& m : state.media) {
    const bool placed = inArticle.contains(m.id);
    if (!placed) ++outside;
    signature +=
        qText(m.id) + (placed ? QStringLiteral("+") : QStringLiteral("-")) + qText(m.path) + '|';
  }
  if (signature == signature_ && !signature.isEmpty()) return;
  signature_ = signature;
  if (state.media.empty()) {
    note_->setText(QStringLiteral(
        "Photos, videos and sound files you add here can be placed anywhere in the article."));
  } else if (outside == 0) {
    note_->setText(QStringLiteral(
        "Every file is in the article. The social networks get them with the short version."));
  } else {
    const bool one = outside == 1;
    note_->setText(QString::number(outside) +
                   (one ? QStringLiteral(" file is") : QStringLiteral(" files are")) +
                   QStringLiteral(" not in the article: the blogs leave ") +
                   (one ? QStringLiteral("it") : QStringLiteral("them")) +
                   QStringLiteral(" out, the social networks get ") +
                   (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral("."));
  }
  clearLayout(flow_);
  tiles_->setVisible(!state.media.empty());
  for (const auto& m : state.media) {
    const bool placed = inArticle.contains(m.id);
    auto* cell = new QWidget(tiles_);
    cell->setObjectName(QStringLiteral("article-file-") + qText(m.id));
    auto* cellColumn = new QVBoxLayout(cell);
    cellColumn->setContentsMargins(0, 0, 0, 0);
    cellColumn->setSpacing(2);
    auto* thumb = new MediaThumb(m, 72, Radii::circular(10));
    thumb->setFixedSize(72, 72);
    thumb->setSizeShown(false);
    if (!placed) {
      auto* dim = new QGraphicsOpacityEffect(thumb);
      dim->setOpacity(0.55);
      thumb->setGraphicsEffect(dim);
    }
    QPushButton* close = nullptr;
    const QString name =
        m.fileName && !m.fileName->empty() ? qText(*m.fileName) : QStringLiteral("this file");
    QWidget* box =
        withCornerClose(thumb, &close, QStringLiteral("article-file-remove-") + qText(m.id),
                        QStringLiteral("Remove ") + name + QStringLiteral(" from the post"), cell);
    connect(close, &QPushButton::clicked, this, [this, id = m.id] {
      // The tile goes with the refresh this causes: not inside its own click.
      QPointer<ArticleFilesSection> self(this);
      QMetaObject::invokeMethod(
          this,
          [self, id] {
            if (self) self->services_.composer()->notifier()->removeMedia(id);
          },
          Qt::QueuedConnection);
    });
    cellColumn->addWidget(box);
    auto* caption = mutedLabel(
        placed ? QStringLiteral("In the article") : QStringLiteral("Social only"), cell, 11);
    caption->setObjectName(QStringLiteral("article-file-place"));
    cellColumn->addWidget(caption);
    flow_->addWidget(cell);
  }
}

}  // namespace tolvara

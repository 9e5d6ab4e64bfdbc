#include "ui/compose/customize_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "adapters/adapter_registry.h"
#include "brand/platform_tile.h"
#include "platform/media_library.h"
#include "platform/picker_folders.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "text/text_counter.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/characters/emoji_insert.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/char_ring.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/media_thumb.h"
#include "widgets/switch_field.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString customizeText(const std::string& text) {
  return QString::fromStdString(text);
}

QString customizeMediaName(const MediaAttachment& media) {
  if (media.fileName && !media.fileName->empty()) return customizeText(*media.fileName);
  return media.kind() == MediaKind::video ? QStringLiteral("video") : QStringLiteral("image");
}

QString customizeValueText(const Json& value) {
  if (value.is_string()) return customizeText(value.get<std::string>());
  if (value.is_null()) return {};
  return customizeText(value.dump());
}

bool customizeAcceptsMedia(const PlatformDescriptor& d) {
  return d.media.maxImages > 0 || d.media.maxVideos > 0 || d.media.maxAudio > 0;
}

// The count the ring shows: the network's own counting when it has a limit, else characters.
int customizeCount(const std::string& text, const TextRules& rules) {
  return static_cast<int>(rules.maxLength ? TextCounter::count(text, rules)
                                          : TextCounter::graphemes(text));
}

}  // namespace

namespace {

// Over a tile: a veil that leaves a tile not chosen at 0.35 opacity, and the check or empty
// circle in the bottom right corner.
class CustomizeTileMark : public QWidget {
 public:
  explicit CustomizeTileMark(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setChosen(bool chosen) {
    chosen_ = chosen;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!chosen_) {
      QPainterPath clip;
      clip.addRoundedRect(QRectF(rect()), 10, 10);
      p.fillPath(clip, withOpacity(tl.surface, 0.65));
    }
    const int mark = width() >= 70 ? 20 : 18;
    const QRectF box(width() - mark - 4, height() - mark - 4, mark, mark);
    paintIcon(p, chosen_ ? TlIcon::check : TlIcon::circle, box,
              chosen_ ? tl.accent : QColor(Qt::white));
  }

 private:
  bool chosen_ = false;
};

}  // namespace

CustomizeMediaTile::CustomizeMediaTile(const MediaAttachment& media, int size, bool chosen,
                                       QWidget* parent)
    : QAbstractButton(parent), size_(size) {
  setCheckable(true);
  setChecked(chosen);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(size, size);
  thumb_ = new MediaThumb(media, size, 10.0, this);
  thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
  thumb_->setSizeShown(false);
  thumb_->setGeometry(0, 0, size, size);
  mark_ = new CustomizeTileMark(this);
  mark_->setGeometry(0, 0, size, size);
  setAccessibleName(customizeMediaName(media));
  connect(this, &QAbstractButton::toggled, this, [this](bool on) { setChosen(on); });
  setChosen(chosen);
}

void CustomizeMediaTile::setChosen(bool chosen) {
  if (isChecked() != chosen) setChecked(chosen);
  static_cast<CustomizeTileMark*>(mark_)->setChosen(chosen);
}

void CustomizeMediaTile::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(currentTheme().tl.accent, 2));
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}

QString customizeRememberSubtitle(const std::vector<PostOption>& options) {
  QStringList labels;
  for (const auto& o : options) {
    if (o.scope != PostOptionScope::post) labels << customizeText(o.label);
  }
  QString named;
  if (labels.size() <= 3) {
    named = labels.join(QStringLiteral(", "));
  } else {
    named = labels.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
            QString::number(labels.size() - 3) + QStringLiteral(" more");
  }
  return QStringLiteral("Saves ") + named +
         QStringLiteral(
             " as the account's default for new posts. Each post can still change them.");
}

CustomizeSheet::CustomizeSheet(AppServices& services, TargetPreview preview, QWidget* parent)
    : QWidget(parent), services_(services), preview_(std::move(preview)) {
  setObjectName(QStringLiteral("customize-sheet"));
  const TlColors& tl = currentTheme().tl;
  const TypeScale& type = currentTheme().text;
  const ComposerState& state = services_.composer()->notifier()->state();
  const PlatformDescriptor& d = preview_.descriptor;
  const QString network = customizeText(d.displayName);
  account_ = services_.accounts()->byId(preview_.account.id).value_or(preview_.account);
  // Options with a control of their own (the video's thumbnail) stay out of the generic rows.
  for (auto& o : d.userOptionsFor(account_.tier)) {
    if (o.surface != PostOptionSurface::dedicated) {
      options_.push_back(std::move(o));
    } else if (o.id == "thumbnail") {
      thumbnailOption_ = std::move(o);
    }
  }
  accountDefaults_ = customizeAccountDefaults(account_, options_);
  for (const auto& o : options_)
    baselines_.push_back(
        customizeBaseline(o, d.id, accountDefaults_, services_.settings()).value_or(Json()));
  mainText_ = customizeMainText(state, preview_);
  fields_ = customizeStart(state, preview_, options_);
  if (const auto found = fields_.extra.find("thumbnail");
      thumbnailOption_ && found != fields_.extra.end() && found->is_object()) {
    try {
      thumbnail_ = MediaAttachment::fromJson(*found);
    } catch (const std::exception&) {
      // A damaged value is no thumbnail; the next Save drops it.
      fields_.extra.erase("thumbnail");
    }
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, 20, 16, 12);
  header->addWidget(new PlatformTile(customizeText(d.id), 40, this), 0, Qt::AlignTop);
  header->addSpacing(12);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* heading =
      makeTextLabel(QStringLiteral("Customize for ") + network, type.titleMedium, tl.text, this);
  heading->setObjectName(QStringLiteral("customize-heading"));
  names->addWidget(heading);
  names->addWidget(makeTextLabel(customizeText(account_.handle.value_or(account_.displayName)),
                                 type.bodySmall, tl.textMuted, this));
  header->addLayout(names, 1);
  header->addSpacing(4);
  header->addWidget(new TierBadge(account_.tier, false, this), 0, Qt::AlignTop);
  // The panel puts what is picked into the field the user was in (the text before any).
  auto* emoji =
      new ToolButton(TlIcon::emoji, QStringLiteral("Emoji, symbols and text styles"), 38, this);
  emoji->setObjectName(QStringLiteral("customize-emoji-button"));
  connect(emoji, &QAbstractButton::clicked, this,
          [this, emoji] { toggleEmojiPanel(services_, emoji, nullptr); });
  header->addSpacing(4);
  header->addWidget(emoji, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* scroll = makeSheetScroll(this, QStringLiteral("customize-scroll"));
  auto* body = new QWidget;
  auto* list = new QVBoxLayout(body);
  list->setContentsMargins(24, 0, 24, 16);
  list->setSpacing(0);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  list->addWidget(makeTextLabel(QStringLiteral("Changes here apply only to ") + network +
                                    QStringLiteral(". Everything else keeps using the main post."),
                                type.bodySmall, tl.text, body));
  list->addSpacing(16);

  const auto fieldLabel = [&](const QString& text) {
    auto* label = makeTextLabel(text, type.labelLarge, tl.text, body);
    list->addWidget(label);
    list->addSpacing(4);
    return label;
  };

  if (d.text.title) {
    auto* titleLabel = fieldLabel(QStringLiteral("Title"));
    auto* row = new QHBoxLayout;
    title_ = new QLineEdit(customizeText(fields_.title), body);
    titleLabel->setBuddy(title_);
    title_->setObjectName(QStringLiteral("customize-title"));
    row->addWidget(title_, 1);
    if (d.text.maxTitleLength) {
      titleCount_ = makeTextLabel({}, type.labelSmall, tl.textMuted, body);
      titleCount_->setObjectName(QStringLiteral("customize-title-count"));
      row->addWidget(titleCount_);
    }
    list->addLayout(row);
    list->addSpacing(12);
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& t) {
      fields_.title = t.toStdString();
      refreshCount();
    });
    EmojiTargetField::attach(title_);
  }

  auto* textLabel = fieldLabel(QStringLiteral("Text"));
  text_ = new QPlainTextEdit(body);
  textLabel->setBuddy(text_);
  text_->setObjectName(QStringLiteral("customize-text"));
  // Tab moves on to the next field, as in the post's own text.
  text_->setTabChangesFocus(true);
  text_->setPlainText(customizeText(fields_.text));
  const int line = text_->fontMetrics().lineSpacing();
  text_->setMinimumHeight(line * 5 + 16);
  text_->setMaximumHeight(line * 12 + 16);
  ring_ = new CharRing(22, text_);
  text_->installEventFilter(this);
  list->addWidget(text_);
  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    fields_.text = text_->toPlainText().toStdString();
    refreshCount();
  });
  EmojiTargetField::attach(text_, true);

  if (d.text.contentWarnings) {
    list->addSpacing(12);
    auto* warningLabel = fieldLabel(QStringLiteral("Content warning"));
    warning_ = new QLineEdit(customizeText(fields_.contentWarning), body);
    warningLabel->setBuddy(warning_);
    warning_->setObjectName(QStringLiteral("customize-content-warning"));
    list->addWidget(warning_);
    connect(warning_, &QLineEdit::textChanged, this,
            [this](const QString& t) { fields_.contentWarning = t.toStdString(); });
    EmojiTargetField::attach(warning_);
  }

  if (!state.media.empty() && customizeAcceptsMedia(d)) {
    list->addSpacing(16);
    fieldLabel(QStringLiteral("Media to include"));
    auto* wrap = new QWidget(body);
    auto* flow = new FlowLayout(wrap, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& m : state.media) {
      const bool chosen =
          std::find(fields_.media.begin(), fields_.media.end(), m.id) != fields_.media.end();
      auto* tile = new CustomizeMediaTile(m, 72, chosen, wrap);
      tile->setObjectName(QStringLiteral("customize-media-") + customizeText(m.id));
      flow->addWidget(tile);
      const std::string id = m.id;
      connect(tile, &QAbstractButton::toggled, this, [this, id](bool on) {
        auto& ids = fields_.media;
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        if (on) ids.push_back(id);
      });
    }
    list->addWidget(wrap);
    list->addSpacing(16);
  }

  list->addSpacing(16);
  auto* visibilityLabel = fieldLabel(QStringLiteral("Visibility"));
  visibility_ = new QComboBox(body);
  visibilityLabel->setBuddy(visibility_);
  visibility_->setObjectName(QStringLiteral("customize-visibility"));
  visibility_->addItem(QStringLiteral("Same as the main post"), -1);
  visibility_->addItem(QStringLiteral("Public"), static_cast<int>(Visibility::public_));
  visibility_->addItem(QStringLiteral("Unlisted"), static_cast<int>(Visibility::unlisted));
  visibility_->addItem(QStringLiteral("Followers only"), static_cast<int>(Visibility::followers));
  visibility_->addItem(QStringLiteral("Private"), static_cast<int>(Visibility::private_));
  visibility_->setCurrentIndex(
      fields_.visibility ? visibility_->findData(static_cast<int>(*fields_.visibility)) : 0);
  list->addWidget(visibility_);
  connect(visibility_, &QComboBox::currentIndexChanged, this, [this] {
    const int v = visibility_->currentData().toInt();
    fields_.visibility =
        v < 0 ? std::nullopt : std::optional<Visibility>(static_cast<Visibility>(v));
  });

  if (!options_.empty()) {
    list->addSpacing(16);
    list->addWidget(
        makeTextLabel(network + QStringLiteral(" options"), type.titleSmall, tl.text, body));
    list->addSpacing(8);
    int moreCount = 0;
    bool moreOwn = false;
    for (size_t i = 0; i < options_.size(); ++i) {
      const auto& o = options_[i];
      if (o.surface == PostOptionSurface::more) {
        ++moreCount;
        moreOwn = moreOwn || o.rawValueIn(fields_.extra).has_value();
        continue;
      }
      list->addWidget(optionRow(o, i));
      list->addSpacing(8);
    }
    if (moreCount > 0) {
      const QString closed =
          QStringLiteral("More options (") + QString::number(moreCount) + QStringLiteral(")");
      moreButton_ =
          makeTextButton(moreOwn ? QStringLiteral("Fewer options") : closed, std::nullopt, body);
      moreButton_->setObjectName(QStringLiteral("more-options"));
      list->addWidget(moreButton_, 0, Qt::AlignLeft);
      more_ = new QWidget(body);
      more_->setObjectName(QStringLiteral("more-options-list"));
      auto* moreList = new QVBoxLayout(more_);
      moreList->setContentsMargins(0, 0, 0, 0);
      moreList->setSpacing(8);
      for (size_t i = 0; i < options_.size(); ++i) {
        if (options_[i].surface == PostOptionSurface::more)
          moreList->addWidget(optionRow(options_[i], i));
      }
      more_->setVisible(moreOwn);
      list->addWidget(more_);
      connect(moreButton_, &QPushButton::clicked, this, [this, closed] {
        const bool open = !more_->isVisible();
        more_->setVisible(open);
        moreButton_->setText(open ? QStringLiteral("Fewer options") : closed);
      });
    }
    const bool rememberable =
        std::any_of(options_.begin(), options_.end(),
                    [](const PostOption& o) { return o.scope != PostOptionScope::post; });
    if (rememberable) {
      list->addSpacing(20);
      remember_ = new QCheckBox(QStringLiteral("Keep these for every ") + network +
                                    QStringLiteral(" post from this account"),
                                body);
      remember_->setObjectName(QStringLiteral("remember-options"));
      list->addWidget(remember_);
      auto* subtitle =
          makeTextLabel(customizeRememberSubtitle(options_), type.bodySmall, tl.textMuted, body);
      subtitle->setContentsMargins(24, 0, 0, 0);
      list->addWidget(subtitle);
    }
  }
  if (thumbnailOption_) {
    list->addSpacing(20);
    list->addWidget(thumbnailSection());
  }
  list->addStretch(1);

  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  setThemedStyleSheet(divider, [=](const TlColors& tl) {
    return QStringLiteral("background: %1;").arg(hexColor(tl.divider));
  });
  column->addWidget(divider);
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(24, 12, 24, 16);
  if (customizeCanReset(preview_.target.overrides)) {
    auto* resetButton = makeTextButton(QStringLiteral("Reset"), std::nullopt, this);
    resetButton->setObjectName(QStringLiteral("customize-reset"));
    onThemeChange(resetButton, [resetButton] {
      resetButton->setIcon(iconOf(TlIcon::sync, 18, currentTheme().tl.danger));
    });
    setThemedStyleSheet(resetButton, [=](const TlColors& tl) {
      return QStringLiteral("QPushButton { color: %1; }").arg(hexColor(tl.danger));
    });
    actions->addWidget(resetButton);
    connect(resetButton, &QPushButton::clicked, this, &CustomizeSheet::reset);
  }
  actions->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("customize-cancel"));
  save_ = makeFilledButton(QStringLiteral("Save"), std::nullopt, this);
  save_->setObjectName(QStringLiteral("customize-save"));
  actions->addWidget(cancel);
  actions->addSpacing(8);
  actions->addWidget(save_);
  saveError_ = makeTextLabel({}, type.bodySmall, tl.danger, this);
  saveError_->setObjectName(QStringLiteral("customize-save-error"));
  saveError_->setContentsMargins(24, 8, 24, 0);
  saveError_->hide();
  column->addWidget(saveError_);
  column->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, &CustomizeSheet::closeRequested);
  connect(save_, &QPushButton::clicked, this, &CustomizeSheet::save);
  refreshCount();
}

QWidget* CustomizeSheet::optionRow(const PostOption& option, size_t index) {
  const TlColors& tl = currentTheme().tl;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("option-") + customizeText(option.id));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(optionField(option, index));
  if (option.hint && option.kind != PostOptionKind::text && option.kind != PostOptionKind::number) {
    auto* note = new QHBoxLayout;
    auto* icon = new QLabel(row);
    icon->setPixmap(iconPixmap(TlIcon::info, 14, tl.textMuted));
    note->addWidget(icon, 0, Qt::AlignTop);
    note->addWidget(makeTextLabel(customizeText(*option.hint), currentTheme().text.bodySmall,
                                  tl.textMuted, row),
                    1);
    column->addLayout(note);
  }
  return row;
}

QWidget* CustomizeSheet::optionField(const PostOption& option, size_t index) {
  const TlColors& tl = currentTheme().tl;
  const TypeScale& type = currentTheme().text;
  const QString id = customizeText(option.id);
  const QString help = option.help ? customizeText(*option.help) : QString();
  const Json& baseline = baselines_[index];
  std::optional<Json> own;
  if (const auto raw = option.rawValueIn(fields_.extra)) own = option.coerce(*raw);
  const std::string key = option.id;

  switch (option.kind) {
    case PostOptionKind::toggle: {
      const Json& start = own ? *own : baseline;
      auto* field = new TlSwitchField(customizeText(option.label), help,
                                      start.is_boolean() && start.get<bool>());
      field->setObjectName(QStringLiteral("toggle-") + id);
      connect(field, &TlSwitchField::changed, this,
              [this, key](bool on) { fields_.extra[key] = on; });
      return field;
    }
    case PostOptionKind::choice: {
      auto* box = new QWidget;
      auto* column = new QVBoxLayout(box);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(2);
      auto* label = makeTextLabel(customizeText(option.label), type.labelLarge, tl.text, box);
      column->addWidget(label);
      if (!help.isEmpty())
        column->addWidget(makeTextLabel(help, type.bodySmall, tl.textMuted, box));
      auto* combo = new QComboBox(box);
      label->setBuddy(combo);
      combo->setObjectName(QStringLiteral("choice-") + id);
      QString first;
      if (const auto raw = option.rawValueIn(accountDefaults_); raw && raw->is_string())
        first = customizeText(option.labelOf(raw->get<std::string>()));
      else if (option.defaultLabel)
        first = customizeText(*option.defaultLabel);
      else
        first = QStringLiteral("Not set");
      combo->addItem(QStringLiteral("This account's default: ") + first, QString());
      for (const auto& c : option.choices)
        combo->addItem(customizeText(c.label), customizeText(c.value));
      const QString current = own && own->is_string() ? customizeText(own->get<std::string>()) : "";
      combo->setCurrentIndex(current.isEmpty() ? 0 : std::max(0, combo->findData(current)));
      column->addWidget(combo);
      connect(combo, &QComboBox::currentIndexChanged, this, [this, key, combo] {
        const QString value = combo->currentData().toString();
        if (value.isEmpty())
          fields_.extra.erase(key);
        else
          fields_.extra[key] = value.toStdString();
      });
      return box;
    }
    case PostOptionKind::text:
    case PostOptionKind::number: {
      auto* box = new QWidget;
      auto* column = new QVBoxLayout(box);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(2);
      auto* label = makeTextLabel(customizeText(option.label), type.labelLarge, tl.text, box);
      column->addWidget(label);
      if (!help.isEmpty())
        column->addWidget(makeTextLabel(help, type.bodySmall, tl.textMuted, box));
      auto* edit = new QLineEdit(own ? customizeValueText(*own) : QString(), box);
      label->setBuddy(edit);
      edit->setObjectName(QStringLiteral("text-") + id);
      if (const auto raw = option.rawValueIn(accountDefaults_))
        edit->setPlaceholderText(customizeValueText(*raw));
      else if (option.hint)
        edit->setPlaceholderText(customizeText(*option.hint));
      if (option.kind == PostOptionKind::number) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
      }
      optionEdits_[key] = edit;
      column->addWidget(edit);
      return box;
    }
    case PostOptionKind::mediaSelection: {
      auto* box = new QWidget;
      auto* column = new QVBoxLayout(box);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(2);
      column->addWidget(makeTextLabel(customizeText(option.label), type.labelLarge, tl.text, box));
      if (!help.isEmpty())
        column->addWidget(makeTextLabel(help, type.bodySmall, tl.textMuted, box));
      column->addSpacing(8);
      std::vector<MediaAttachment> items;
      for (const auto& m : services_.composer()->notifier()->state().media) {
        const bool included =
            std::find(fields_.media.begin(), fields_.media.end(), m.id) != fields_.media.end();
        if (included && m.kind() != MediaKind::audio && !m.generated) items.push_back(m);
      }
      if (items.empty()) {
        column->addWidget(makeTextLabel(QStringLiteral("This post has no photos or videos for ") +
                                            customizeText(preview_.descriptor.displayName) +
                                            QStringLiteral("."),
                                        type.bodySmall, tl.textFaint, box));
        return box;
      }
      std::vector<std::string> chosen;
      if (own && own->is_array()) {
        for (const auto& v : *own) chosen.push_back(v.get<std::string>());
      }
      auto* wrap = new QWidget(box);
      auto* flow = new FlowLayout(wrap, 8, 8);
      flow->setContentsMargins(0, 0, 0, 0);
      std::vector<std::pair<std::string, CustomizeMediaTile*>> tiles;
      for (const auto& m : items) {
        const bool on = std::find(chosen.begin(), chosen.end(), m.id) != chosen.end();
        auto* tile = new CustomizeMediaTile(m, 56, on, wrap);
        tile->setObjectName(id + QStringLiteral("-") + customizeText(m.id));
        tile->setAccessibleName(customizeText(option.label) + QStringLiteral(": ") +
                                customizeMediaName(m));
        flow->addWidget(tile);
        tiles.emplace_back(m.id, tile);
      }
      for (const auto& [mediaId, tile] : tiles) {
        connect(tile, &QAbstractButton::toggled, this, [this, key, tiles] {
          Json ids = Json::array();
          for (const auto& [tileId, t] : tiles) {
            if (t->chosen()) ids.push_back(tileId);
          }
          if (ids.empty())
            fields_.extra.erase(key);
          else
            fields_.extra[key] = ids;
        });
      }
      column->addWidget(wrap);
      return box;
    }
  }
  return new QWidget;
}

bool CustomizeSheet::eventFilter(QObject* watched, QEvent* event) {
  // The ring sits in the text field's corner, wherever the field is laid out.
  if (watched == text_ && event->type() == QEvent::Resize) placeRing();
  return QWidget::eventFilter(watched, event);
}

void CustomizeSheet::placeRing() {
  ring_->adjustSize();
  ring_->move(text_->width() - ring_->width() - 10, text_->height() - ring_->height() - 10);
  ring_->raise();
}

void CustomizeSheet::refreshCount() {
  const TextRules& rules = preview_.descriptor.text;
  ring_->setValues(customizeCount(fields_.text, rules), rules.maxLength, 1);
  placeRing();
  if (titleCount_) {
    titleCount_->setText(QString::number(TextCounter::graphemes(fields_.title)) +
                         QStringLiteral("/") + QString::number(*rules.maxTitleLength));
  }
}

void CustomizeSheet::save() {
  if (saving_) return;
  ComposerNotifier* composer = services_.composer()->notifier();
  const ComposerState& state = composer->state();
  Json extra = fields_.extra;
  for (const auto& [key, edit] : optionEdits_) extra[key] = edit->text().toStdString();
  std::vector<std::string> postMedia;
  for (const auto& m : state.media) postMedia.push_back(m.id);
  extra = customizedExtra(extra, options_, baselines_, postMedia, preview_.descriptor.options);
  if (remember_ && remember_->isChecked()) {
    const auto remembered = rememberOptionDefaults(accountDefaults_, extra, options_, baselines_);
    // The post keeps its own values until the account holds them.
    rememberForAccount(remembered.defaults, remembered.extra);
    return;
  }
  apply(extra);
}

void CustomizeSheet::apply(const Json& extra) {
  ComposerNotifier* composer = services_.composer()->notifier();
  const ComposerState& state = composer->state();
  const auto& existing = state.overrides.find(preview_.account.id);
  const PostOverrides previous =
      existing == state.overrides.end() ? preview_.target.overrides : existing->second;
  const PostOverrides next = customizedOverrides(state, mainText_, previous, fields_, extra);
  if (next.isEmpty())
    composer->clearOverride(preview_.account.id);
  else
    composer->setOverride(preview_.account.id, next);
  Q_EMIT closeRequested();
}

void CustomizeSheet::rememberForAccount(const Json& defaults, const Json& extra) {
  ConnectedAccount updated = account_;
  if (!updated.config.is_object()) updated.config = Json::object();
  if (defaults.empty())
    updated.config.erase("postDefaults");
  else
    updated.config["postDefaults"] = defaults;
  auto repository = services_.accountRepository();
  saving_ = true;
  save_->setEnabled(false);
  saveError_->hide();
  runInBackground(
      this, [repository, updated] { repository->upsert(updated); },
      [this, updated, extra] {
        saving_ = false;
        save_->setEnabled(true);
        account_ = updated;
        apply(extra);
      },
      [this](std::exception_ptr error) {
        // Nothing is stored: the sheet stays open with every value the user chose.
        saving_ = false;
        save_->setEnabled(true);
        saveError_->setText(QStringLiteral("Could not save the account's defaults: ") +
                            failureReason(error));
        saveError_->show();
      });
}

QWidget* CustomizeSheet::thumbnailSection() {
  const TlColors& tl = currentTheme().tl;
  const TypeScale& type = currentTheme().text;
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("youtube-thumbnail-section"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(makeTextLabel(QStringLiteral("Thumbnail"), type.titleSmall, tl.text, section));
  column->addWidget(makeTextLabel(
      QStringLiteral("Your own picture for the video, instead of a frame YouTube picks: JPEG or "
                     "PNG, 1280 x 720 and under 2 MB is what YouTube asks for. It needs a "
                     "verified channel; if YouTube refuses it, the video still goes and TOLVARA "
                     "says why."),
      type.bodySmall, tl.textMuted, section));
  column->addSpacing(8);
  thumbnailBox_ = new QWidget(section);
  auto* box = new QVBoxLayout(thumbnailBox_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(8);
  column->addWidget(thumbnailBox_);
  refreshThumbnail();
  return section;
}

void CustomizeSheet::refreshThumbnail() {
  const TlColors& tl = currentTheme().tl;
  const TypeScale& type = currentTheme().text;
  auto* box = static_cast<QVBoxLayout*>(thumbnailBox_->layout());
  clearLayout(box);

  if (thumbnail_) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* picture = new QLabel(thumbnailBox_);
    picture->setObjectName(QStringLiteral("youtube-thumbnail-preview"));
    picture->setFixedSize(128, 72);
    QImageReader reader(QString::fromStdString(thumbnail_->path));
    reader.setAutoTransform(true);
    if (const QSize size = reader.size(); size.isValid())
      reader.setScaledSize(size.scaled(128, 72, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (!image.isNull()) {
      QPixmap cover(128 * 2, 72 * 2);
      cover.setDevicePixelRatio(2.0);
      cover.fill(Qt::transparent);
      QPainter p(&cover);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      QPainterPath clip;
      clip.addRoundedRect(QRectF(0, 0, 128, 72), 10, 10);
      p.setClipPath(clip);
      const QSizeF shown = QSizeF(image.size()).scaled(128, 72, Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF((128 - shown.width()) / 2, (72 - shown.height()) / 2, shown.width(),
                         shown.height()),
                  image);
      p.end();
      picture->setPixmap(cover);
    }
    row->addWidget(picture);
    QStringList parts;
    parts << (thumbnail_->fileName && !thumbnail_->fileName->empty()
                  ? customizeText(*thumbnail_->fileName)
                  : QStringLiteral("Thumbnail"));
    if (thumbnail_->width && thumbnail_->height)
      parts << QString::number(*thumbnail_->width) + QStringLiteral(" x ") +
                   QString::number(*thumbnail_->height);
    parts << QString::number(static_cast<double>(thumbnail_->sizeBytes) / 1'000'000.0, 'f', 1) +
                 QStringLiteral(" MB");
    auto* about = new QVBoxLayout;
    auto* line = makeTextLabel(parts.join(QStringLiteral(" \u00b7 ")), type.bodySmall, tl.textMuted,
                               thumbnailBox_);
    line->setObjectName(QStringLiteral("youtube-thumbnail-about"));
    about->addWidget(line);
    auto* remove = makeTextButton(QStringLiteral("Remove"), std::nullopt, thumbnailBox_);
    remove->setObjectName(QStringLiteral("youtube-thumbnail-remove"));
    connect(remove, &QPushButton::clicked, this, [this] { setThumbnail(std::nullopt); });
    about->addWidget(remove, 0, Qt::AlignLeft);
    about->addStretch(1);
    row->addLayout(about, 1);
    box->addLayout(row);

    // What the network's own checks say about this picture, before anything is posted.
    if (const auto registry = services_.registry()) {
      if (const auto adapter = registry->lookup(account_.platformId)) {
        PostVariant variant = preview_.variant;
        variant.extra["thumbnail"] = thumbnail_->toJson();
        for (const auto& issue : adapter->validate(variant, account_)) {
          if (!issue.code.starts_with("youtube.thumbnail") || issue.severity == IssueSeverity::info)
            continue;
          auto* said = makeTextLabel(
              customizeText(issue.message), type.bodySmall,
              issue.severity == IssueSeverity::error ? tl.danger : tl.warning, thumbnailBox_);
          said->setObjectName(QStringLiteral("youtube-thumbnail-issue"));
          box->addWidget(said);
        }
      }
    }
  }

  // The post's own JPEG and PNG pictures can be the thumbnail as they are.
  std::vector<MediaAttachment> pictures;
  for (const auto& m : services_.composer()->notifier()->state().media) {
    if (m.kind() == MediaKind::image && !m.generated &&
        (m.mimeType == "image/jpeg" || m.mimeType == "image/png"))
      pictures.push_back(m);
  }
  if (!pictures.empty()) {
    box->addWidget(
        makeTextLabel(QStringLiteral("From this post"), type.labelLarge, tl.text, thumbnailBox_));
    auto* wrap = new QWidget(thumbnailBox_);
    auto* flow = new FlowLayout(wrap, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& m : pictures) {
      const bool chosen = thumbnail_ && thumbnail_->path == m.path;
      auto* tile = new CustomizeMediaTile(m, 56, chosen, wrap);
      tile->setObjectName(QStringLiteral("youtube-thumbnail-from-") + customizeText(m.id));
      tile->setAccessibleName(QStringLiteral("Thumbnail: ") + customizeMediaName(m));
      flow->addWidget(tile);
      connect(tile, &QAbstractButton::clicked, this, [this, m, chosen] {
        // Later: the tile goes with the rows it rebuilds.
        QTimer::singleShot(0, this, [this, m, chosen] {
          setThumbnail(chosen ? std::nullopt : std::optional<MediaAttachment>(m));
        });
      });
    }
    box->addWidget(wrap);
  }

  auto* choose =
      makeOutlinedButton(thumbnail_ ? QStringLiteral("Change") : QStringLiteral("Choose thumbnail"),
                         std::nullopt, thumbnailBox_);
  choose->setObjectName(QStringLiteral("youtube-thumbnail"));
  connect(choose, &QPushButton::clicked, this, &CustomizeSheet::pickThumbnail);
  box->addWidget(choose, 0, Qt::AlignLeft);
}

void CustomizeSheet::setThumbnail(std::optional<MediaAttachment> thumbnail) {
  thumbnail_ = std::move(thumbnail);
  if (thumbnail_)
    fields_.extra["thumbnail"] = thumbnail_->toJson();
  else
    fields_.extra.erase("thumbnail");
  refreshThumbnail();
}

namespace {

// A picture read for the thumbnail, or why it cannot be one.
struct ThumbnailPick {
  std::optional<MediaAttachment> attachment;
  bool wrongType = false;
};

}  // namespace

void CustomizeSheet::pickThumbnail() {
  const QString title = QStringLiteral("Choose the video's thumbnail");
  const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                               QStringLiteral("png")};
  std::optional<QString> path;
  if (pickFile_) {
    path = pickFile_(this, title, extensions);
  } else {
    const QString chosen =
        QFileDialog::getOpenFileName(this, title, pickerStartFolder(PickerFolder::pictures),
                                     QStringLiteral("Pictures (*.jpg *.jpeg *.png)"));
    rememberPickerFolder(PickerFolder::pictures, chosen);
    if (!chosen.isEmpty()) path = chosen;
  }
  if (!path) return;
  auto media = services_.media();
  const std::string file = path->toStdString();
  // Reading and importing may take a while on a slow disk: the window keeps answering.
  runInBackground(
      this,
      [media, file]() -> ThumbnailPick {
        QFile in(QString::fromStdString(file));
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error(in.errorString().toStdString());
        // Only the header is read here; the library copies the file in chunks.
        const QByteArray head = in.read(16);
        if (in.error() != QFileDevice::NoError)
          throw std::runtime_error(in.errorString().toStdString());
        in.close();
        const QString name = QFileInfo(in.fileName()).fileName();
        // The header's word first, then the name's.
        const QMimeDatabase types;
        QMimeType type = types.mimeTypeForData(head);
        if (type.isDefault()) type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        const std::string mime = type.name().toStdString();
        if (mime != "image/jpeg" && mime != "image/png") return {std::nullopt, true};
        return {media->importFile(file, name.toStdString(), mime), false};
      },
      [this](ThumbnailPick pick) {
        if (pick.wrongType) {
          showToast(this, QStringLiteral("YouTube takes a JPEG or PNG thumbnail"), TlIcon::error);
          return;
        }
        setThumbnail(std::move(pick.attachment));
      },
      [this](std::exception_ptr error) {
        showToast(this, QStringLiteral("Could not open the picture: ") + failureReason(error),
                  TlIcon::error);
      });
}

void CustomizeSheet::reset() {
  ComposerNotifier* composer = services_.composer()->notifier();
  const auto& overrides = composer->state().overrides;
  const auto found = overrides.find(preview_.account.id);
  const PostOverrides current =
      found == overrides.end() ? preview_.target.overrides : found->second;
  const PostOverrides kept = customizeResetOverrides(current);
  if (kept.isEmpty())
    composer->clearOverride(preview_.account.id);
  else
    composer->setOverride(preview_.account.id, kept);
  Q_EMIT closeRequested();
}

void showCustomizeSheet(QWidget* parent, AppServices& services, const TargetPreview& preview) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("customize-sheet-frame"));
  frame.setWindowTitle(QStringLiteral("Customize for ") +
                       QString::fromStdString(preview.descriptor.displayName));
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* sheet = new CustomizeSheet(services, preview, &frame);
  layout->addWidget(sheet);
  QObject::connect(sheet, &CustomizeSheet::closeRequested, &frame, &QDialog::accept);
  if (compact) {
    frame.fit();
  } else {
    frame.setMaximumSize(620, 820);
    frame.resize(620, std::min(820, sheet->sizeHint().height() + 200));
  }
  frame.exec();
}

}  // namespace tolvara

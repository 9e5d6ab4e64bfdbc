#include "ui/compose/article_media_chooser.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/media_thumb.h"
#include "widgets/selection_marks.h"
#include "widgets/toast.h"

namespace tolvara {

QString articleMediaNoun(ArticleMediaKind kind, bool plural) {
  switch (kind) {
    case ArticleMediaKind::photo:
      return plural ? QStringLiteral("photos") : QStringLiteral("photo");
    case ArticleMediaKind::video:
      return plural ? QStringLiteral("videos") : QStringLiteral("video");
    case ArticleMediaKind::sound:
      break;
  }
  return plural ? QStringLiteral("sound files") : QStringLiteral("sound file");
}

bool belongsToArticleMediaKind(const MediaAttachment& media, ArticleMediaKind kind) {
  if (media.generated) return false;
  switch (kind) {
    case ArticleMediaKind::photo:
      return media.isImage();
    case ArticleMediaKind::video:
      return media.isVideo();
    case ArticleMediaKind::sound:
      break;
  }
  return media.isAudio();
}

namespace {

std::vector<MediaAttachment> mediaOfKind(AppServices& services, ArticleMediaKind kind) {
  std::vector<MediaAttachment> out;
  for (const auto& m : services.composer()->notifier()->state().media)
    if (belongsToArticleMediaKind(m, kind)) out.push_back(m);
  return out;
}

}  // namespace

ArticleMediaChooser::ArticleMediaChooser(AppServices& services, MediaFilePicker picker,
                                         ArticleMediaChooserSetup setup, QWidget* parent)
    : QWidget(parent),
      services_(services),
      picker_(std::move(picker)),
      setup_(std::move(setup)),
      picked_(setup_.selected) {
  setObjectName(QStringLiteral("article-media-chooser"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  QString title = setup_.title;
  if (title.isEmpty())
    title = setup_.multiple ? QStringLiteral("Choose ") + articleMediaNoun(setup_.kind, true)
                            : QStringLiteral("Choose a ") + articleMediaNoun(setup_.kind, false);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("article-media-title"));
  setThemedStyleSheet(heading, [=](const TlColors& tl) {
    return QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(hexColor(tl.text));
  });
  column->addWidget(heading);
  line_ = new QLabel(this);
  line_->setObjectName(QStringLiteral("article-media-line"));
  line_->setWordWrap(true);
  setTextTone(line_, TextTone::muted);
  column->addWidget(line_);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  tiles_ = new QWidget;
  flow_ = new FlowLayout(tiles_, 8, 8);
  flow_->setContentsMargins(0, 4, 0, 4);
  scroll->setWidget(tiles_);
  column->addWidget(scroll, 1);
  auto* bottom = new QHBoxLayout;
  auto* add = makeOutlinedButton(QStringLiteral("Add from this device"), TlIcon::add, this);
  add->setObjectName(QStringLiteral("article-media-add-new"));
  bottom->addWidget(add);
  bottom->addStretch(1);
  if (setup_.multiple) {
    use_ = makeFilledButton(QStringLiteral("Use"), std::nullopt, this);
    use_->setObjectName(QStringLiteral("article-media-use"));
    bottom->addWidget(use_);
    connect(use_, &QPushButton::clicked, this, [this] {
      if (!picked_.empty()) Q_EMIT chosen(picked_);
    });
  }
  column->addLayout(bottom);
  connect(add, &QPushButton::clicked, this, &ArticleMediaChooser::addNew);
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this, [this] {
    if (awaitingAddition_) mediaArrived();
    rebuild();
  });
  rebuild();
}

void ArticleMediaChooser::rebuild() {
  const auto media = mediaOfKind(services_, setup_.kind);
  line_->setText(media.empty()
                     ? QStringLiteral("This post has no ") + articleMediaNoun(setup_.kind, true) +
                           QStringLiteral(" yet. Add one from this device.")
                     : QStringLiteral("From this post's files, or add new ones from "
                                      "this device."));
  clearLayout(flow_);
  const QWidget* win = window();
  const int windowWidth = win ? win->width() : 720;
  const int side = windowWidth >= 720 ? 112 : std::max(48, (windowWidth - 32 - 16) / 3);
  for (const auto& m : media) {
    auto* tile = new QPushButton(tiles_);
    tile->setObjectName(QStringLiteral("article-media-choice-") + QString::fromStdString(m.id));
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setFixedSize(side, side);
    tile->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    auto* thumb = new MediaThumb(m, side, Radii::circular(14));
    thumb->setSizeShown(false);
    const bool selected = std::find(picked_.begin(), picked_.end(), m.id) != picked_.end();
    auto* badged = new SelectionBadged(thumb, selected, 18, tile);
    badged->setAttribute(Qt::WA_TransparentForMouseEvents);
    badged->setGeometry(0, 0, side, side);
    tile->setProperty("picked", selected);
    flow_->addWidget(tile);
    connect(tile, &QPushButton::clicked, this, [this, id = m.id] { tap(id); });
  }
  if (use_) {
    use_->setEnabled(!picked_.empty());
    use_->setText(picked_.empty() ? QStringLiteral("Use")
                                  : QStringLiteral("Use ") + QString::number(picked_.size()));
  }
}

void ArticleMediaChooser::tap(const std::string& id) {
  if (!setup_.multiple) {
    Q_EMIT chosen({id});
    return;
  }
  const auto at = std::find(picked_.begin(), picked_.end(), id);
  if (at == picked_.end())
    picked_.push_back(id);
  else
    picked_.erase(at);
  QPointer<ArticleMediaChooser> self(this);
  // The tile that was tapped is rebuilt: not while its own click is still being delivered.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) self->rebuild();
      },
      Qt::QueuedConnection);
}

void ArticleMediaChooser::addNew() {
  if (!picker_) return;
  std::optional<QStringList> files;
  try {
    files = picker_(this);
  } catch (...) {
    showToast(
        this,
        QStringLiteral("Could not open the picker: ") + failureReason(std::current_exception()),
        TlIcon::warning);
    return;
  }
  if (!files || files->isEmpty()) return;
  known_.clear();
  for (const auto& m : services_.composer()->notifier()->state().media) known_.push_back(m.id);
  awaitingAddition_ = true;
  attachFiles(this, services_, *files, 0);
}

void ArticleMediaChooser::mediaArrived() {
  std::vector<std::string> matches;
  int arrived = 0;
  for (const auto& m : services_.composer()->notifier()->state().media) {
    if (std::find(known_.begin(), known_.end(), m.id) != known_.end()) continue;
    ++arrived;
    if (belongsToArticleMediaKind(m, setup_.kind)) matches.push_back(m.id);
  }
  if (arrived == 0) return;
  awaitingAddition_ = false;
  if (static_cast<int>(matches.size()) < arrived)
    showToast(this,
              QStringLiteral("Added to the post. Only ") + articleMediaNoun(setup_.kind, true) +
                  QStringLiteral(" can go in this block."),
              TlIcon::info);
  if (matches.empty()) return;
  if (!setup_.multiple) {
    Q_EMIT chosen({matches.front()});
    return;
  }
  for (const auto& id : matches)
    if (std::find(picked_.begin(), picked_.end(), id) == picked_.end()) picked_.push_back(id);
}

std::optional<std::vector<std::string>> showArticleMediaChooser(QWidget* parent,
                                                                AppServices& services,
                                                                const MediaFilePicker& picker,
                                                                ArticleMediaChooserSetup setup) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("article-media-sheet"));
  frame.setWindowTitle(setup.title.isEmpty() ? QStringLiteral("Choose media") : setup.title);
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* chooser = new ArticleMediaChooser(services, picker, std::move(setup), &frame);
  layout->addWidget(chooser);
  std::optional<std::vector<std::string>> answer;
  QObject::connect(chooser, &ArticleMediaChooser::chosen, &frame,
                   [&](const std::vector<std::string>& ids) {
                     answer = ids;
                     frame.accept();
                   });
  const int high = parent && parent->window() ? parent->window()->height() * 8 / 10 : 600;
  if (compact) {
    frame.setMaximumHeight(high);
    frame.fit();
  } else {
    frame.setMaximumSize(640, high);
    frame.resize(560, std::min(high, 420));
  }
  frame.exec();
  return answer;
}

}  // namespace tolvara

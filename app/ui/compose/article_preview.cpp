#include "ui/compose/article_preview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "article/article_renderer.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/article_markup.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/layout_clearing.h"
#include "widgets/measured_label.h"
#include "widgets/plain_text.h"
#include "widgets/status_pill.h"

namespace tolvara {

namespace {

const TargetPreview* previewOf(AppServices& services, const std::string& accountId) {
  for (const auto& p : services.composer()->previews()->previews())
    if (p.account.id == accountId) return &p;
  return nullptr;
}

QString issueLabel(const ArticleRenderIssue& issue, const ArticleDocument* variantArticle,
                   const ArticleDocument& article, const std::vector<MediaAttachment>& media) {
  if (issue.blockId) {
    if (*issue.blockId == "cover") return QStringLiteral("Cover");
    const ArticleBlock* block =
        variantArticle ? variantArticle->blockById(*issue.blockId) : nullptr;
    if (!block) block = article.blockById(*issue.blockId);
    if (block) return articleBlockLabel(*block, media);
  }
  const std::string field = issue.field.value_or("");
  if (field == "subtitle") return QStringLiteral("Subtitle");
  if (field == "excerpt") return QStringLiteral("Excerpt");
  if (field == "slug") return QStringLiteral("Address ending");
  if (field == "canonicalUrl") return QStringLiteral("Canonical URL");
  if (field == "status") return QStringLiteral("Publish as");
  return QStringLiteral("Article");
}

}  // namespace

std::optional<QString> articleShortVersionNote(const TargetPreview& preview, bool isArticle) {
  if (!isArticle || preview.variant.article) return std::nullopt;
  const QString name = qText(preview.descriptor.displayName);
  if (preview.target.overrides.text)
    return name + QStringLiteral(" gets the words you wrote for it, not the article.");
  const auto& d = preview.descriptor;
  if (d.articleFormat && d.articleOptionId && preview.account.tier != PlatformTier::handoff) {
    QString option = QStringLiteral("its article option");
    for (const auto& o : d.options)
      if (o.id == *d.articleOptionId) option = qText(o.label);
    return name + QStringLiteral(" gets the short version. To send the whole article, turn on “") +
           option + QStringLiteral("” in Customize.");
  }
  return name +
         QStringLiteral(" gets the short version: the article's words and files as one post.");
}

ArticlePreviewSection::ArticlePreviewSection(AppServices& services, std::string accountId,
                                             QWidget* parent)
    : QWidget(parent), services_(services), accountId_(std::move(accountId)) {
  setObjectName(QStringLiteral("article-preview-") + qText(accountId_));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 4, 0, 0);
  column_->setSpacing(6);
  // The previews are rebuilt after every change of the composer, the article's blocks chosen
  // for this network included: one signal is enough.
  connect(services_.composer()->previews(), &ComposerPreviews::changed, this,
          &ArticlePreviewSection::refresh);
  refresh();
}

void ArticlePreviewSection::flip(const std::string& item) {
  auto* notifier = services_.composer()->notifier();
  const auto& state = notifier->state();
  if (!state.article) return;
  std::vector<std::string> excluded;
  if (const auto o = state.overrides.find(accountId_); o != state.overrides.end())
    excluded = o->second.excludedBlockIds;
  const bool out = std::find(excluded.begin(), excluded.end(), item) != excluded.end();
  const auto isOut = [&](const std::string& id) {
    const bool listed = std::find(excluded.begin(), excluded.end(), id) != excluded.end();
    return id == item ? !out : listed;
  };
  // "cover" first, then the left-out blocks in document order.
  std::vector<std::string> next;
  if (state.article->cover && isOut("cover")) next.push_back("cover");
  for (const auto& b : state.article->blocks)
    if (isOut(b.id())) next.push_back(b.id());
  notifier->setExcludedBlocks(accountId_, next);
}

void ArticlePreviewSection::refresh() {
  const auto& state = services_.composer()->notifier()->state();
  const TargetPreview* preview = previewOf(services_, accountId_);
  if (!preview) {
    setVisible(false);
    return;
  }
  const auto note = articleShortVersionNote(*preview, state.article.has_value());
  const bool showsArticle = state.article && preview->variant.article;
  std::vector<std::string> excluded;
  if (const auto o = state.overrides.find(accountId_); o != state.overrides.end())
    excluded = o->second.excludedBlockIds;
  const auto left = [&](const std::string& id) {
    return std::find(excluded.begin(), excluded.end(), id) != excluded.end();
  };
  const ArticleRenderReport report =
      showsArticle
          ? ArticleRenderer::reportFor(preview->variant, preview->descriptor, preview->account.tier)
          : ArticleRenderReport{};
  const ArticleDocument* article = showsArticle ? &*state.article : nullptr;
  const ArticleDocument* variantArticle =
      preview->variant.article ? &*preview->variant.article : nullptr;
  const int total =
      article ? static_cast<int>(article->blocks.size()) + (article->cover ? 1 : 0) : 0;
  int included = 0;
  if (article) {
    for (const auto& b : article->blocks)
      if (!left(b.id())) ++included;
    if (article->cover && !left("cover")) ++included;
  }
  QStringList issueLabels;
  for (const auto& issue : report.issues())
    issueLabels << issueLabel(issue, variantArticle, *article, state.media);
  // The chooser's rows, only while it is open.
  struct Choice {
    std::string id;
    TlIcon icon;
    QString label;
  };
  std::vector<Choice> choices;
  if (article && chooserOpen_) {
    if (article->cover) choices.push_back({"cover", TlIcon::photo, QStringLiteral("Cover photo")});
    for (const auto& b : article->blocks)
      choices.push_back({b.id(), articleBlockIcon(b.type()), articleBlockLabel(b, state.media)});
  }
  // Rebuilt only when what it shows changed: typing into a block changes none of it unless a
  // label or a finding changes, so most keys rebuild nothing.
  QString signature = QString::number(chooserOpen_) + (note ? *note : QString());
  if (article) {
    signature += QStringLiteral("|%1|%2|%3|")
                     .arg(total)
                     .arg(included)
                     .arg(static_cast<int>(preview->account.tier));
    signature += qText(preview->descriptor.displayName);
    for (const auto& id : excluded) signature += qText(id) + ',';
    for (std::size_t i = 0; i < report.issues().size(); ++i)
      signature += qText(report.issues()[i].toString()) + issueLabels[static_cast<int>(i)];
    for (const auto& [id, icon, label] : choices) {
      signature += qText(id) + '\n' + label;
      for (const auto& issue : report.forBlock(id)) signature += qText(issue.message);
    }
  }
  if (signature == signature_) return;
  signature_ = signature;
  clearLayout(column_);
  setVisible(note || showsArticle);
  const TlColors& tl = currentTheme().tl;
  const auto mutedText = [&](const QString& text, int size) {
    auto* label = plainLabel(new MeasuredLabel(text, this));
    label->setWordWrap(true);
    setThemedStyleSheet(label, [=](const TlColors& tl) {
      return QStringLiteral("color: %1; font-size: %2px; background: transparent;")
          .arg(hexColor(tl.textMuted))
          .arg(size);
    });
    return label;
  };
  if (note) {
    auto* line = mutedText(*note, 12);
    line->setObjectName(QStringLiteral("article-short-note-") + qText(accountId_));
    column_->addWidget(line);
  }
  if (!article) return;

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  auto* icon = new QLabel(this);
  icon->setPixmap(iconPixmap(TlIcon::document, 16, tl.textMuted));
  head->addWidget(icon);
  const QString words =
      preview->account.tier == PlatformTier::handoff
          ? QStringLiteral("Article, pasted as formatted text")
          : QStringLiteral("Article · ") + QString::number(included) + QStringLiteral(" of ") +
                QString::number(total) +
                (total == 1 ? QStringLiteral(" block") : QStringLiteral(" blocks"));
  auto* title = new QLabel(words, this);
  title->setObjectName(QStringLiteral("article-preview-header-") + qText(accountId_));
  setThemedStyleSheet(title, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-weight: 600; background: transparent;")
        .arg(hexColor(tl.text));
  });
  head->addWidget(title);
  const auto dropped = report.dropped();
  const auto degraded = report.degraded();
  if (report.issues().empty()) {
    head->addWidget(new StatusPill(QStringLiteral("Goes out whole"), Tone::success, TlIcon::check,
                                   false, this));
  } else {
    if (!dropped.empty())
      head->addWidget(new StatusPill(QString::number(dropped.size()) + QStringLiteral(" left out"),
                                     Tone::warning, std::nullopt, false, this));
    if (!degraded.empty())
      head->addWidget(new StatusPill(QString::number(degraded.size()) + QStringLiteral(" changed"),
                                     Tone::info, std::nullopt, false, this));
  }
  head->addStretch(1);
  column_->addLayout(head);
  for (std::size_t i = 0; i < report.issues().size(); ++i) {
    const auto& issue = report.issues()[i];
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* mark = new QLabel(this);
    mark->setPixmap(
        iconPixmap(issue.isDropped() ? TlIcon::notAllowed : TlIcon::sync, 15, tl.textMuted));
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* text = new MeasuredLabel(this);
    text->setObjectName(QStringLiteral("article-report-") + qText(accountId_) + '-' +
                        qText(issue.blockId.value_or(issue.field.value_or(""))) + '-' +
                        qText(issue.code));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    setThemedStyleSheet(text, [=](const TlColors& tl) {
      return QStringLiteral("color: %1; font-size: 12px; background: transparent;")
          .arg(hexColor(tl.textMuted));
    });
    text->setText(QStringLiteral("<b>") + issueLabels[static_cast<int>(i)].toHtmlEscaped() +
                  QStringLiteral("</b>. ") + qText(issue.message).toHtmlEscaped());
    row->addWidget(text, 1);
    column_->addLayout(row);
  }
  if (total == 0) return;
  auto* actions = new QHBoxLayout;
  auto* choose = makeTextButton(chooserOpen_ ? QStringLiteral("Done")
                                             : QStringLiteral("Choose what goes to ") +
                                                   qText(preview->descriptor.displayName),
                                chooserOpen_ ? TlIcon::chevronUp : TlIcon::palette, this);
  choose->setObjectName(QStringLiteral("article-choose-") + qText(accountId_));
  connect(choose, &QPushButton::clicked, this, [this] {
    chooserOpen_ = !chooserOpen_;
    QMetaObject::invokeMethod(this, &ArticlePreviewSection::refresh, Qt::QueuedConnection);
  });
  actions->addWidget(choose);
  actions->addStretch(1);
  if (!excluded.empty()) {
    auto* all = makeTextButton(QStringLiteral("Everything"), std::nullopt, this);
    all->setObjectName(QStringLiteral("article-include-all-") + qText(accountId_));
    connect(all, &QPushButton::clicked, this, [this] {
      QMetaObject::invokeMethod(
          this, [this] { services_.composer()->notifier()->setExcludedBlocks(accountId_, {}); },
          Qt::QueuedConnection);
    });
    actions->addWidget(all);
  }
  column_->addLayout(actions);
  if (!chooserOpen_) return;
  const auto item = [&](const std::string& id, TlIcon type, const QString& label) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* box = new QCheckBox(label, this);
    box->setObjectName(QStringLiteral("article-include-") + qText(accountId_) + '-' + qText(id));
    box->setIcon(iconOf(type, 16, tl.textMuted));
    box->setChecked(!left(id));
    box->setAccessibleName(
        label + QStringLiteral(": ") +
        (left(id) ? QStringLiteral("left out for ") : QStringLiteral("goes to ")) +
        qText(preview->descriptor.displayName));
    if (left(id)) {
      QFont struck = box->font();
      struck.setStrikeOut(true);
      box->setFont(struck);
      setTextTone(box, TextTone::muted);
    }
    connect(box, &QCheckBox::clicked, this, [this, id] {
      QMetaObject::invokeMethod(
          this, [this, id] { flip(id); }, Qt::QueuedConnection);
    });
    row->addWidget(box, 1);
    const auto issues = report.forBlock(id);
    if (!issues.empty()) {
      QStringList messages;
      bool drops = false;
      for (const auto& issue : issues) {
        messages << qText(issue.message);
        drops = drops || issue.isDropped();
      }
      auto* mark = new QLabel(this);
      mark->setObjectName(QStringLiteral("article-include-issues-") + qText(accountId_) + '-' +
                          qText(id));
      mark->setPixmap(iconPixmap(drops ? TlIcon::warning : TlIcon::info, 15,
                                 drops ? tl.warning : tl.textMuted));
      mark->setToolTip(messages.join(QLatin1Char('\n')));
      box->setToolTip(mark->toolTip());
      row->addWidget(mark);
    }
    column_->addLayout(row);
  };
  for (const auto& [id, icon, label] : choices) item(id, icon, label);
}

}  // namespace tolvara

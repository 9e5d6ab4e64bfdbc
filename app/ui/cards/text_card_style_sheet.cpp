#include "ui/cards/text_card_style_sheet.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include "media/text_card.h"
#include "media/text_card_painter.h"
#include "media/text_card_readers.h"
#include "media/text_card_view.h"
#include "publish/target_preview.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "theme/theme.h"
#include "ui/cards/card_look.h"
#include "ui/cards/card_photo_backdrop.h"
#include "ui/cards/text_card_style_editor.h"
#include "ui/cards/text_card_words_fit.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/buttons.h"
#include "widgets/text_label.h"

namespace tolvara {

namespace {

QString cardWordsOf(AppServices& services, const TargetPreview& preview) {
  return QString::fromStdString(textCardText(composerPreviewPost(services), preview.target));
}

QSizeF cardSize(const MediaAttachment& card) {
  return QSizeF(static_cast<double>(card.width.value_or(1080)),
                static_cast<double>(card.height.value_or(1080)));
}

}  // namespace

TextCardStyleSheet::TextCardStyleSheet(AppServices& services, std::string accountId, bool compact,
                                       QWidget* parent)
    : QWidget(parent), services_(services), accountId_(std::move(accountId)), compact_(compact) {
  setObjectName(QStringLiteral("text-card-style-sheet"));
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const TargetPreview* shown = preview();
  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, 20, 16, 4);
  header->setSpacing(8);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(
      makeTextLabel(QStringLiteral("Text & @handle"), theme.text.titleLarge, tl.text, this));
  const QString network = shown ? QString::fromStdString(shown->descriptor.displayName) : QString();
  auto* subtitle = makeTextLabel(QStringLiteral("For the ") + network + QStringLiteral(" card"),
                                 theme.text.bodyMedium, tl.textMuted, this);
  subtitle->setObjectName(QStringLiteral("text-card-style-subtitle"));
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  auto* close = makeTextButton(QStringLiteral("Close"), std::nullopt, this);
  close->setObjectName(QStringLiteral("text-card-style-close"));
  connect(close, &QPushButton::clicked, this, &TextCardStyleSheet::closeRequested);
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* scroll = makeSheetScroll(this, QStringLiteral("text-card-style-scroll"));
  auto* inner = new QWidget(scroll);
  content_ = new QVBoxLayout(inner);
  content_->setContentsMargins(24, 8, 24, 20);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);

  const auto card = shown ? textCardOfPreview(*shown) : std::nullopt;
  if (!card) {
    gone_ = true;
    content_->addWidget(makeTextLabel(QStringLiteral("This network no longer gets a text card."),
                                      theme.text.bodyMedium, tl.textMuted, inner));
    return;
  }

  body_ = new QWidget(inner);
  QBoxLayout* row = compact_ ? static_cast<QBoxLayout*>(new QVBoxLayout(body_))
                             : static_cast<QBoxLayout*>(new QHBoxLayout(body_));
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  picture_ = new TextCardView(body_);
  picture_->setObjectName(QStringLiteral("text-card-picture-") +
                          QString::fromStdString(shown->account.platformId));
  picture_->setMaximumWidth(240);
  picture_->setMinimumWidth(160);
  row->addWidget(picture_, 0, Qt::AlignTop | (compact_ ? Qt::AlignHCenter : Qt::AlignLeft));

  const ComposerState& state = services_.composer()->notifier()->state();
  TextCardStyleEditorOptions options;
  options.keyPrefix = QStringLiteral("text-card-style");
  options.defaultHandles = {
      QString::fromStdString(shown->account.handle.value_or(shown->account.displayName))};
  options.theme = textCardThemeOf(*card).value_or(TextCardTheme::dark);
  options.handleHidden = !textCardShowsHandleOf(*card);
  if (state.textCardBackground)
    options.background = TextCardBackground::tryParse(*state.textCardBackground);
  if (const auto design = state.textDesign(services_.settings()))
    options.design = CardDesign::tryParse(*design);
  // How the words of this card fit the style (or the design) of the moment.
  options.measureFit = [this](WordsFitAsker& asker, const WordsFitAsker::Answer& answer) {
    const TargetPreview* p = preview();
    if (!p) {
      asker.forget();
      answer(std::nullopt);
      return;
    }
    const std::vector<TargetPreview> cards{*p};
    asker.ask(composerWordsFitQuestion(services_, cards), answer);
  };
  auto* editor = new TextCardStyleEditor(services_, std::move(options), body_);
  editor->setObjectName(QStringLiteral("text-card-style"));
  row->addWidget(editor, 1);
  content_->addWidget(body_);
  content_->addStretch(1);

  connect(services_.composer()->previews(), &ComposerPreviews::changed, this,
          &TextCardStyleSheet::showCard);
  showCard();
}

const TargetPreview* TextCardStyleSheet::preview() const {
  for (const auto& p : services_.composer()->previews()->previews())
    if (p.account.id == accountId_) return &p;
  return nullptr;
}

void TextCardStyleSheet::showCard() {
  if (gone_) return;
  const TargetPreview* p = preview();
  const auto card = p ? textCardOfPreview(*p) : std::nullopt;
  if (!card) {
    // The network went (or gets no card any more): the editor would edit nothing it shows.
    gone_ = true;
    body_->hide();
    body_->deleteLater();
    auto* gone = makeTextLabel(QStringLiteral("This network no longer gets a text card."),
                               currentTheme().text.bodyMedium, currentTheme().tl.textMuted,
                               content_->parentWidget());
    gone->setObjectName(QStringLiteral("text-card-style-gone"));
    content_->insertWidget(0, gone);
    return;
  }
  TextCardPainterInput input =
      textCardPainterInputOf(*card, p->account.platformId, cardWordsOf(services_, *p));
  input.backdrop = cardPhotoBackdrop(services_, *card, [self = QPointer<TextCardStyleSheet>(this)] {
    if (self) self->showCard();
  });
  picture_->setCard(input, cardSize(*card));
}

void showTextCardStyleSheet(QWidget* parent, AppServices& services, const std::string& accountId) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("text-card-style-frame"));
  frame.setWindowTitle(QStringLiteral("Text & @handle"));
  auto* sheet = new TextCardStyleSheet(services, accountId, compact, &frame);
  frame.setContent(sheet);
  QObject::connect(sheet, &TextCardStyleSheet::closeRequested, &frame, &QDialog::accept);
  frame.execSized({760, 820});
}

}  // namespace tolvara

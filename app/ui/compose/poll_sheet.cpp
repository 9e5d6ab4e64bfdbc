#include "ui/compose/poll_sheet.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "text/text_counter.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/characters/emoji_insert.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/buttons.h"
#include "widgets/focus_chain.h"
#include "widgets/text_label.h"

namespace tolvara {

namespace {

constexpr int kPollMaxLength = 65;
constexpr int kQuizMaxLength = 80;
constexpr int kExplanationMax = 500;
constexpr int kMaxOptions = 4;
constexpr int kMinOptions = 2;

int graphemesOf(const QString& text) {
  return static_cast<int>(TextCounter::graphemes(text.toStdString()));
}

}  // namespace

PollSheet::PollSheet(PollEditorRequest request, QWidget* parent)
    : QWidget(parent), request_(std::move(request)) {
  setObjectName(QStringLiteral("poll-sheet"));
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;

  if (const auto& poll = request_.current) {
    kind_ = poll->imageOptions             ? PollSheetKind::imagePoll
            : poll->kind == PollKind::quiz ? PollSheetKind::quiz
                                           : PollSheetKind::poll;
    for (const auto& option : poll->options) options_ << QString::fromStdString(option);
    if (poll->correctIndex) correct_ = static_cast<int>(*poll->correctIndex);
    if (poll->explanation) explanation_ = QString::fromStdString(*poll->explanation);
  }
  while (options_.size() < kMinOptions) options_ << QString();
  if (kind_ == PollSheetKind::imagePoll) fitToImages();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, 20, 16, 4);
  header->addWidget(
      makeTextLabel(QStringLiteral("Poll or quiz"), theme.text.titleLarge, tl.text, this), 1);
  if (request_.openEmojiPanel) {
    // The panel puts what is picked into the answer or explanation the user was in.
    auto* emoji =
        new ToolButton(TlIcon::emoji, QStringLiteral("Emoji, symbols and text styles"), 38, this);
    emoji->setObjectName(QStringLiteral("poll-emoji-button"));
    connect(emoji, &QAbstractButton::clicked, this,
            [this, emoji] { request_.openEmojiPanel(emoji, nullptr); });
    header->addWidget(emoji);
  }
  column->addLayout(header);

  auto* goes = makeTextLabel(QStringLiteral("Goes to ") + request_.networks +
                                 QStringLiteral("; other networks get the post without it. Your "
                                                "post text is the question."),
                             theme.text.bodyMedium, tl.textMuted, this);
  goes->setObjectName(QStringLiteral("poll-networks"));
  goes->setContentsMargins(24, 0, 24, 0);
  column->addWidget(goes);
  column->addSpacing(12);

  auto* scroll = makeSheetScroll(this);
  auto* body = new QWidget(scroll);
  auto* inner = new QVBoxLayout(body);
  inner->setContentsMargins(24, 0, 24, 0);
  inner->setSpacing(0);

  auto* segmentRow = new QHBoxLayout;
  segmentRow->setSpacing(0);
  auto* segmentGroup = new QButtonGroup(this);
  std::vector<std::pair<PollSheetKind, QString>> kinds{{PollSheetKind::poll, "Poll"},
                                                       {PollSheetKind::quiz, "Quiz"}};
  if (request_.rules.imagePolls) kinds.emplace_back(PollSheetKind::imagePoll, "Image poll");
  const int radius = static_cast<int>(Radii::circular(10));
  for (size_t i = 0; i < kinds.size(); ++i) {
    const auto [kind, label] = kinds[i];
    auto* button = new QPushButton(label, body);
    static const char* const names[] = {"poll-kind-poll", "poll-kind-quiz", "poll-kind-image"};
    button->setObjectName(QString::fromLatin1(names[static_cast<int>(kind)]));
    button->setCheckable(true);
    button->setMinimumHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    const QString left = i == 0 ? QString::number(radius) : QStringLiteral("0");
    const QString right = i + 1 == kinds.size() ? QString::number(radius) : QStringLiteral("0");
    setThemedStyleSheet(button, [=](const TlColors& tl) {
      return QStringLiteral(
                 "QPushButton { background: %1; color: %2; border: 1px solid %3;"
                 " border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                 " border-top-right-radius: %5px; border-bottom-right-radius: %5px;"
                 " font-weight: 600; padding: 0 14px; }"
                 " QPushButton:checked { background: %6; color: %7; border-color: %6; }"
                 " QPushButton:disabled { color: %8; }")
          .arg(hexColor(tl.surface), hexColor(tl.text), hexColor(tl.border), left, right,
               hexColor(tl.selectedFill()), hexColor(tl.onAccent), hexColor(tl.textFaint));
    });
    if (kind == PollSheetKind::imagePoll && !imagePollPossible()) {
      button->setEnabled(false);
      button->setToolTip(QStringLiteral("Attach %1 to %2 images to the post first")
                             .arg(request_.rules.minOptions)
                             .arg(request_.rules.maxOptions));
    }
    segmentGroup->addButton(button);
    segmentRow->addWidget(button);
    segments_.push_back(button);
    connect(button, &QPushButton::clicked, this, [this, kind] { setKind(kind); });
  }
  segmentRow->addStretch(1);
  inner->addLayout(segmentRow);
  inner->addSpacing(16);

  auto* quizHint =
      makeTextLabel(QStringLiteral("Pick the correct answer with the circle next to it."),
                    theme.text.bodySmall, tl.textMuted, body);
  quizHint->setContentsMargins(0, 0, 0, 8);
  quizHint_ = quizHint;
  inner->addWidget(quizHint);
  auto* imageHint =
      makeTextLabel(QStringLiteral("Each answer is one of the post's images, in order."),
                    theme.text.bodySmall, tl.textMuted, body);
  imageHint->setContentsMargins(0, 0, 0, 8);
  imageHint_ = imageHint;
  inner->addWidget(imageHint);

  rows_ = new QVBoxLayout;
  rows_->setSpacing(8);
  rows_->setContentsMargins(0, 0, 0, 8);
  inner->addLayout(rows_);

  add_ = makeTextButton(QStringLiteral("Add answer"), TlIcon::add, body);
  add_->setObjectName(QStringLiteral("poll-add"));
  connect(add_, &QPushButton::clicked, this, &PollSheet::addOption);
  inner->addWidget(add_, 0, Qt::AlignLeft);

  explanationBox_ = new QWidget(body);
  auto* explanationColumn = new QVBoxLayout(explanationBox_);
  explanationColumn->setContentsMargins(0, 8, 0, 0);
  explanationColumn->setSpacing(4);
  auto* explanationLabel =
      makeTextLabel(QStringLiteral("Explanation (optional, shown after answering)"),
                    theme.text.labelMedium, tl.textMuted, explanationBox_);
  explanationColumn->addWidget(explanationLabel);
  explanationEdit_ = new QPlainTextEdit(explanation_, explanationBox_);
  explanationLabel->setBuddy(explanationEdit_);
  explanationEdit_->setObjectName(QStringLiteral("poll-explanation"));
  const int line = explanationEdit_->fontMetrics().lineSpacing();
  explanationEdit_->setMinimumHeight(2 * line + 16);
  explanationEdit_->setMaximumHeight(5 * line + 16);
  connect(explanationEdit_, &QPlainTextEdit::textChanged, this, [this] {
    explanation_ = explanationEdit_->toPlainText();
    refresh();
  });
  EmojiTargetField::attach(explanationEdit_);
  explanationColumn->addWidget(explanationEdit_);
  inner->addWidget(explanationBox_);

  if (request_.rules.note && !request_.rules.note->empty()) {
    auto* note = makeTextLabel(QString::fromStdString(*request_.rules.note), theme.text.bodySmall,
                               tl.textFaint, body);
    note->setObjectName(QStringLiteral("poll-note"));
    note->setContentsMargins(0, 8, 0, 0);
    inner->addWidget(note);
  }
  inner->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  setThemedStyleSheet(divider, [=](const TlColors& tl) {
    return QStringLiteral("background: %1;").arg(hexColor(tl.divider));
  });
  column->addWidget(divider);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(24, 12, 24, 16);
  footer->setSpacing(0);
  if (request_.current) {
    auto* remove = makeTextButton(QStringLiteral("Remove poll"), std::nullopt, this);
    remove->setObjectName(QStringLiteral("poll-remove"));
    const QString removeBase = remove->styleSheet();
    setThemedStyleSheet(remove, [=](const TlColors& tl) {
      return removeBase + QStringLiteral(" QPushButton { color: %1; }").arg(hexColor(tl.danger));
    });
    connect(remove, &QPushButton::clicked, this, [this] { Q_EMIT answered(PostPoll{}); });
    footer->addWidget(remove);
  }
  footer->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("poll-cancel"));
  const QString cancelBase = cancel->styleSheet();
  setThemedStyleSheet(cancel, [=](const TlColors& tl) {
    return cancelBase + QStringLiteral(" QPushButton { color: %1; }").arg(hexColor(tl.textMuted));
  });
  connect(cancel, &QPushButton::clicked, this, &PollSheet::cancelled);
  footer->addWidget(cancel);
  footer->addSpacing(8);
  done_ = makeFilledButton(QStringLiteral("Done"), std::nullopt, this);
  done_->setObjectName(QStringLiteral("poll-done"));
  connect(done_, &QPushButton::clicked, this, [this] {
    if (valid()) Q_EMIT answered(result());
  });
  footer->addWidget(done_);
  column->addLayout(footer);

  rebuildRows();
}

std::optional<int> PollSheet::maxLength() const {
  switch (kind_) {
    case PollSheetKind::poll:
      return kPollMaxLength;
    case PollSheetKind::quiz:
      return kQuizMaxLength;
    case PollSheetKind::imagePoll:
      return request_.rules.maxImageCaptionLength;
  }
  return std::nullopt;
}

bool PollSheet::imagePollPossible() const {
  return request_.rules.imagePolls && request_.photos >= 2;
}

void PollSheet::fitToImages() {
  const int target = std::clamp(request_.photos, kMinOptions, kMaxOptions);
  while (options_.size() < target) options_ << QString();
  while (options_.size() > target) options_.removeLast();
  if (correct_ && *correct_ >= target) correct_.reset();
}

void PollSheet::setKind(PollSheetKind kind) {
  if (kind == PollSheetKind::imagePoll && !imagePollPossible()) return;
  kind_ = kind;
  if (kind_ == PollSheetKind::imagePoll) fitToImages();
  rebuildRows();
}

void PollSheet::addOption() {
  if (kind_ == PollSheetKind::imagePoll || options_.size() >= kMaxOptions) return;
  options_ << QString();
  rebuildRows();
  if (!fields_.empty()) fields_.back()->setFocus();
}

void PollSheet::removeOption(int index) {
  if (index < 0 || index >= options_.size() || options_.size() <= kMinOptions) return;
  options_.removeAt(index);
  if (correct_ && *correct_ >= index) {
    if (*correct_ == index)
      correct_.reset();
    else
      --*correct_;
  }
  rebuildRows();
}

void PollSheet::rebuildRows() {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  // The old rows leave the sheet at once (a click handler of one may still be running, so they
  // are deleted later), so nothing finds a stale answer field by its name.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    delete item;
  }
  fields_.clear();
  counters_.clear();
  delete circles_;
  circles_ = new QButtonGroup(this);
  circles_->setExclusive(false);
  const bool quiz = kind_ == PollSheetKind::quiz;
  const bool image = kind_ == PollSheetKind::imagePoll;
  const auto max = maxLength();
  QWidget* host = rows_->parentWidget() ? rows_->parentWidget() : this;
  // The rows are made after everything under them; Tab meets them after the kind of poll.
  QWidget* tabbedBefore = segments_.empty() ? nullptr : segments_.back();
  for (int i = 0; i < options_.size(); ++i) {
    auto* row = new QWidget(host);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    if (quiz) {
      auto* circle = new QRadioButton(row);
      circle->setObjectName(QStringLiteral("poll-correct-%1").arg(i));
      circle->setChecked(correct_ == i);
      circle->setToolTip(QStringLiteral("Correct answer"));
      // Each circle says which answer it marks, so a screen reader does not hear four alike.
      circle->setAccessibleName(QStringLiteral("Answer %1 is the correct one").arg(i + 1));
      circles_->addButton(circle, i);
      connect(circle, &QRadioButton::clicked, this, [this, i] {
        correct_ = i;
        for (auto* button : circles_->buttons()) button->setChecked(circles_->id(button) == i);
        refresh();
      });
      line->addWidget(circle, 0, Qt::AlignTop);
    }
    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(2);
    auto* field = new QLineEdit(options_[i], row);
    field->setObjectName(QStringLiteral("poll-option-%1").arg(i));
    field->setPlaceholderText(image ? QStringLiteral("Caption for image %1").arg(i + 1)
                                    : QStringLiteral("Answer %1").arg(i + 1));
    field->setAccessibleName(field->placeholderText());
    fieldColumn->addWidget(field);
    auto* counter = makeTextLabel(QString(), theme.text.labelSmall, tl.textFaint, row);
    counter->setObjectName(QStringLiteral("poll-count-%1").arg(i));
    counter->setAlignment(Qt::AlignRight);
    counter->setVisible(max.has_value());
    fieldColumn->addWidget(counter);
    line->addLayout(fieldColumn, 1);
    // The field stops at the maximum; text already longer (from a longer limit) may only shrink.
    const auto edited = [this, i, field](const QString& text) {
      const auto limit = maxLength();
      if (limit && graphemesOf(text) > *limit && graphemesOf(text) > graphemesOf(options_[i])) {
        const int caret = field->cursorPosition() - (text.size() - options_[i].size());
        field->setText(options_[i]);
        field->setCursorPosition(std::clamp(caret, 0, static_cast<int>(options_[i].size())));
        return;
      }
      options_[i] = text;
      refresh();
    };
    connect(field, &QLineEdit::textEdited, this, edited);
    // What the emoji panel inserts counts as typed, under the same limit.
    EmojiTargetField::attach(field, i == 0, edited);
    if (!image && options_.size() > kMinOptions) {
      auto* remove = new ToolButton(TlIcon::close, QStringLiteral("Remove answer"), 32, row);
      remove->setObjectName(QStringLiteral("poll-remove-%1").arg(i));
      connect(remove, &QAbstractButton::clicked, this, [this, i] { removeOption(i); });
      line->addWidget(remove, 0, Qt::AlignTop);
    }
    rows_->addWidget(row);
    tabbedBefore = placeFocusChainAfter(tabbedBefore, row);
    fields_.push_back(field);
    counters_.push_back(counter);
  }
  for (auto* segment : segments_) {
    const QString name = segment->objectName();
    segment->setChecked((name == "poll-kind-poll" && kind_ == PollSheetKind::poll) ||
                        (name == "poll-kind-quiz" && quiz) || (name == "poll-kind-image" && image));
  }
  quizHint_->setVisible(quiz);
  imageHint_->setVisible(image);
  add_->setVisible(!image && options_.size() < kMaxOptions);
  explanationBox_->setVisible(quiz);
  refresh();
}

void PollSheet::refresh() {
  const auto max = maxLength();
  for (size_t i = 0; i < counters_.size(); ++i) {
    auto* counter = static_cast<QLabel*>(counters_[i]);
    if (max)
      counter->setText(
          QStringLiteral("%1/%2").arg(graphemesOf(options_[static_cast<int>(i)])).arg(*max));
  }
  done_->setEnabled(valid());
}

bool PollSheet::valid() const {
  int filled = 0;
  for (const auto& option : options_)
    if (!option.trimmed().isEmpty()) ++filled;
  if (filled < kMinOptions) return false;
  if (const auto max = maxLength()) {
    for (const auto& option : options_)
      if (graphemesOf(option.trimmed()) > *max) return false;
  }
  if (kind_ == PollSheetKind::quiz) {
    if (!correct_ || *correct_ < 0 || *correct_ >= options_.size()) return false;
    if (options_[*correct_].trimmed().isEmpty()) return false;
    if (graphemesOf(explanation_.trimmed()) > kExplanationMax) return false;
  }
  return true;
}

PostPoll PollSheet::result() const {
  PostPoll poll;
  for (const auto& option : options_) poll.options.push_back(option.trimmed().toStdString());
  const bool quiz = kind_ == PollSheetKind::quiz;
  poll.kind = quiz ? PollKind::quiz : PollKind::poll;
  if (quiz) {
    if (correct_) poll.correctIndex = *correct_;
    const QString explanation = explanation_.trimmed();
    if (!explanation.isEmpty()) poll.explanation = explanation.toStdString();
  }
  poll.imageOptions = kind_ == PollSheetKind::imagePoll;
  return poll;
}

PollRules pollRulesWithoutPollNetwork() {
  PollRules rules;
  rules.quizzes = true;
  rules.imagePolls = false;
  rules.maxImageCaptionLength = std::nullopt;
  return rules;
}

std::optional<PostPoll> showPollEditor(QWidget* parent, const PollEditorRequest& request) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("poll-sheet-frame"));
  frame.setWindowTitle(QStringLiteral("Poll or quiz"));
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* sheet = new PollSheet(request, &frame);
  layout->addWidget(sheet);
  std::optional<PostPoll> answer;
  QObject::connect(sheet, &PollSheet::answered, &frame, [&](const PostPoll& poll) {
    answer = poll;
    frame.accept();
  });
  QObject::connect(sheet, &PollSheet::cancelled, &frame, [&] { frame.done(QDialog::Rejected); });
  if (compact) {
    frame.fit();
  } else {
    frame.setMaximumSize(560, 760);
    frame.resize(560, std::min(760, sheet->sizeHint().height() + 40));
  }
  frame.exec();
  return answer;
}

}  // namespace tolvara

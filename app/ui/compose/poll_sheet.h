// Poll, quiz or image-poll editor. Works on a copy; the caller decides what to apply.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/post_poll.h"
#include "ui/compose/composer_sheet_hooks.h"

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

enum class PollSheetKind { poll, quiz, imagePoll };

class PollSheet : public QWidget {
  Q_OBJECT
 public:
  explicit PollSheet(PollEditorRequest request, QWidget* parent = nullptr);

  PollSheetKind kind() const { return kind_; }
  void setKind(PollSheetKind kind);
  const QStringList& options() const { return options_; }
  std::optional<int> correctIndex() const { return correct_; }
  // At least two answers, none over the limit, and for a quiz a chosen non-empty answer.
  bool valid() const;
  PostPoll result() const;

 Q_SIGNALS:
  // The poll to apply: the result on "Done", the empty poll on "Remove poll".
  void answered(const tolvara::PostPoll& poll);
  void cancelled();

 private:
  std::optional<int> maxLength() const;
  bool imagePollPossible() const;
  void fitToImages();
  void addOption();
  void removeOption(int index);
  void rebuildRows();
  void refresh();

  PollEditorRequest request_;
  PollSheetKind kind_ = PollSheetKind::poll;
  QStringList options_;
  std::optional<int> correct_;
  QString explanation_;

  std::vector<QPushButton*> segments_;
  QWidget* quizHint_ = nullptr;
  QWidget* imageHint_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QButtonGroup* circles_ = nullptr;
  std::vector<QLineEdit*> fields_;
  std::vector<QWidget*> counters_;
  QPushButton* add_ = nullptr;
  QPlainTextEdit* explanationEdit_ = nullptr;
  QWidget* explanationBox_ = nullptr;
  QPushButton* done_ = nullptr;
};

// The rules a poll is written under while no chosen network takes polls: text polls and
// quizzes, no image polls.
PollRules pollRulesWithoutPollNetwork();

// Shows the sheet (a dialog at most 560 by 760, or along the bottom of compact windows) and
// answers the poll from "Done", the empty poll from "Remove poll", or nothing when dismissed.
std::optional<PostPoll> showPollEditor(QWidget* parent, const PollEditorRequest& request);

}  // namespace tolvara

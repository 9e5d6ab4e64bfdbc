// The schedule notes under the schedule sheet's choices: one row per note, its icon in the
// note's tone and the sentence beside it.
#pragma once

#include <QWidget>
#include <vector>

#include "model/post.h"
#include "state/composer/schedule_notes.h"

namespace tolvara {

class AppServices;

class ScheduleNotesView : public QWidget {
  Q_OBJECT
 public:
  explicit ScheduleNotesView(const std::vector<ScheduleNote>& notes, QWidget* parent = nullptr);
  const std::vector<ScheduleNote>& notes() const { return notes_; }

 private:
  std::vector<ScheduleNote> notes_;
};

// The notes for `post` as the workspace would publish it: its accounts, sign-ins, settings and
// networks, worded in the user's time zone and clock.
[[nodiscard]] std::vector<ScheduleNote> scheduleNotesFor(AppServices& services, const Post& post);
QWidget* makeScheduleNotes(QWidget* parent, AppServices& services, const Post& post);

}  // namespace tolvara

#include "ui/compose/schedule_notes_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/automatic_handoff.h"
#include "state/providers.h"
#include "state/sign_in_providers.h"
#include "state/sign_in_state.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "util/clock.h"
#include "widgets/text_label.h"
#include "widgets/time_formatting.h"

namespace tolvara {

namespace {

TlIcon noteIcon(ScheduleNoteKind kind) {
  switch (kind) {
    case ScheduleNoteKind::signInEnded:
    case ScheduleNoteKind::signInRefused:
    case ScheduleNoteKind::signInEndsFirst:
    case ScheduleNoteKind::signInRenewsFirst:
    case ScheduleNoteKind::signInDeadlineFirst:
      return TlIcon::key;
    case ScheduleNoteKind::turnedOff:
      return TlIcon::notAllowed;
    case ScheduleNoteKind::nightTimeTap:
      return TlIcon::moon;
    case ScheduleNoteKind::farAwayOnDevice:
      return TlIcon::calendar;
    case ScheduleNoteKind::beyondHold:
      return TlIcon::schedule;
    case ScheduleNoteKind::heldByPlatform:
      return TlIcon::cloud;
    case ScheduleNoteKind::deviceOn:
      return TlIcon::desktop;
    case ScheduleNoteKind::handoff:
    case ScheduleNoteKind::automaticHandoff:
      return TlIcon::send;
  }
  return TlIcon::info;
}

const char* kindName(ScheduleNoteKind kind) {
  static const char* const names[] = {
      "signInEnded", "signInRefused", "signInEndsFirst", "signInRenewsFirst", "signInDeadlineFirst",
      "turnedOff",   "nightTimeTap",  "farAwayOnDevice", "beyondHold",        "heldByPlatform",
      "deviceOn",    "handoff",       "automaticHandoff"};
  return names[static_cast<int>(kind)];
}

}  // namespace

ScheduleNotesView::ScheduleNotesView(const std::vector<ScheduleNote>& notes, QWidget* parent)
    : QWidget(parent), notes_(notes) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(0);
  for (const auto& note : notes_) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("schedule-note-") + QString::fromLatin1(kindName(note.kind)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 8);
    line->setSpacing(8);
    auto* icon = new QLabel(row);
    icon->setFixedSize(16, 16);
    // In the colours of the theme in force, also after a switch while the notes are shown.
    onThemeChange(icon, [icon, kind = note.kind, tone = note.tone] {
      const TlColors& now = currentTheme().tl;
      const QColor colour = tone == ScheduleNoteTone::danger    ? now.danger
                            : tone == ScheduleNoteTone::warning ? now.warning
                                                                : now.textFaint;
      icon->setPixmap(iconPixmap(noteIcon(kind), 16, colour));
    });
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* text =
        makeTextLabel(QString::fromStdString(note.text), theme.text.bodySmall, tl.text, row);
    text->setObjectName(QStringLiteral("schedule-note-text"));
    line->addWidget(text, 1);
    column->addWidget(row);
  }
}

std::vector<ScheduleNote> scheduleNotesFor(AppServices& services, const Post& post) {
  const AppSettings& settings = services.settings();
  ScheduleNoteSources sources;
  sources.accounts = services.accounts()->items();
  const bool fills = services.extensionFillsHandoffs();
  const auto accounts = sources.accounts;
  sources.automaticApplies = [fills, settings, accounts](const ConnectedAccount& account) {
    return automaticPostingAppliesTo(fills, settings, account, accounts);
  };
  sources.delegateSchedules = settings.delegateSchedules;
  sources.now = systemClock();
  sources.registry = services.registry();
  sources.signIns = SignInProviders::of(services).statuses()->byAccount();
  sources.resolver = VariantResolver{settings.resolverOptions()};
  const TimeFormatting formatting = TimeFormatting::from(settings);
  ScheduleNoteWording wording;
  wording.clock = [formatting](Timestamp t) {
    return formatting.clock(toDateTime(t)).toStdString();
  };
  const auto local = [formatting](Timestamp t) {
    const QDateTime moment = toDateTime(t);
    return formatting.zone() ? moment.toTimeZone(*formatting.zone()) : moment.toLocalTime();
  };
  wording.date = [local](Timestamp t) {
    return QLocale(QLocale::English)
        .toString(local(t).date(), QStringLiteral("MMM d, yyyy"))
        .toStdString();
  };
  wording.hour = [local](Timestamp t) { return local(t).time().hour(); };
  return scheduleNotes(scheduleNoteTargets(post, sources), wording, settings.minimizeToTray,
                       kCurrentScheduleDevice, sources.now);
}

QWidget* makeScheduleNotes(QWidget* parent, AppServices& services, const Post& post) {
  return new ScheduleNotesView(scheduleNotesFor(services, post), parent);
}

}  // namespace tolvara

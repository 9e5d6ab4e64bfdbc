// Expandable "Connection" area on an account card: the connection method on this machine,
// sign-in status, locally stored keys and whether sync carries them, plus a key-free export
// of the configuration.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include "model/connected_account.h"
#include "state/account_connection.h"
#include "widgets/time_formatting.h"
#include "widgets/tone.h"

class QVBoxLayout;
class QVariantAnimation;

namespace tolvara {

class AccountConnectionNotifier;
class AppServices;

// "Connection for " + account + " on " + network.
[[nodiscard]] QString connectionSemanticsLabel(const QString& accountName, const QString& network);
// "5 Mar 2026, 14:05": the local date, then the clock the settings ask for.
[[nodiscard]] QString connectionWhen(const TimeFormatting& time, Timestamp at);

struct KeysTravelWords {
  QString pill;
  Tone tone = Tone::neutral;
  std::optional<TlIcon> icon;
  QString sentence;
};
[[nodiscard]] KeysTravelWords keysTravelWords(KeysTravel travel);
// Said of a network that rotates its refresh tokens while the keys are not synced.
[[nodiscard]] QString oneDeviceOnlyNote(const QString& network);

// The details panel; reads the account's keys on a worker when it is made.
class ConnectionDetails : public QWidget {
  Q_OBJECT
 public:
  ConnectionDetails(AppServices& services, ConnectedAccount account, QWidget* parent = nullptr);
  // Puts the set-up on the clipboard, as "Copy setup" does.
  void copySetup();

 private:
  void rebuild();

  AppServices& services_;
  ConnectedAccount account_;
  AccountConnectionNotifier* connection_;
  QVBoxLayout* column_;
};

class AccountConnectionSection : public QWidget {
  Q_OBJECT
 public:
  AccountConnectionSection(AppServices& services, ConnectedAccount account,
                           QWidget* parent = nullptr);

  [[nodiscard]] bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  [[nodiscard]] QAbstractButton* header() const { return header_; }
  // Null until the section was first expanded.
  [[nodiscard]] ConnectionDetails* details() const { return details_; }

 private:
  AppServices& services_;
  ConnectedAccount account_;
  bool expanded_ = false;
  QAbstractButton* header_;
  QWidget* body_;
  QPointer<ConnectionDetails> details_;
  QVariantAnimation* fold_;
};

}  // namespace tolvara

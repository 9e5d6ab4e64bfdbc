// Alerts for posts scheduled after an account's login expires: the pre-schedule confirm
// dialog, per-post notes, and the single-line notice in the composer.
#pragma once

#include <QFrame>
#include <QPointer>
#include <vector>

#include "state/sign_in_risks.h"
#include "theme/icons.h"
#include "ui/sign_ins/navigate.h"

class QLabel;
class QVBoxLayout;

namespace tolvara {

class ComposerSignInRisksNotifier;

inline const QString& signInsLocation() {
  static const QString location = QStringLiteral("/accounts/sign-ins");
  return location;
}

// Every risk but the ones where the network holds the post itself.
[[nodiscard]] std::vector<SignInRisk> blockingSignInRisks(const std::vector<SignInRisk>& risks);
[[nodiscard]] bool signInRiskBlocks(const SignInRisk& risk);
[[nodiscard]] TlIcon signInRiskIcon(const SignInRisk& risk);
// "Mastodon may miss this post", or "3 networks may miss this post".
[[nodiscard]] QString signInRisksTitle(const std::vector<SignInRisk>& blocking);
// The composer's line: the only risk's sentence, or the count of them.
[[nodiscard]] QString composerSignInWarningText(const std::vector<SignInRisk>& risks);

// Asks before a post goes ahead despite blocking risks; true at once when none blocks.
bool confirmSignInRisks(QWidget* parent, const std::vector<SignInRisk>& risks);

// The risks of one post in a tinted box, with a way to the sign-ins page.
class SignInRiskNotes : public QFrame {
  Q_OBJECT
 public:
  SignInRiskNotes(const std::vector<SignInRisk>& risks, bool compact, Navigate go,
                  QWidget* parent = nullptr);
  void setRisks(const std::vector<SignInRisk>& risks);
  [[nodiscard]] const std::vector<SignInRisk>& risks() const { return risks_; }

 private:
  void rebuild();
  std::vector<SignInRisk> risks_;
  bool compact_;
  Navigate go_;
  QVBoxLayout* rows_;
};

// The composer's warning row; hidden while the post being written has no risks.
class ComposerSignInWarning : public QFrame {
  Q_OBJECT
 public:
  explicit ComposerSignInWarning(Navigate go, QWidget* parent = nullptr);
  // Follows the composer's risks from now on.
  void watch(ComposerSignInRisksNotifier* risks);
  void setRisks(const std::vector<SignInRisk>& risks);
  [[nodiscard]] QString text() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void elide();
  // The icons in the inks of the theme in force.
  void ink();
  Navigate go_;
  QPointer<ComposerSignInRisksNotifier> watched_;
  bool blocks_ = false;
  QLabel* icon_;
  QLabel* text_;
  QLabel* chevron_;
  QString full_;
};

}  // namespace tolvara

// The sign-in address when no browser opened it: the user copies it into a browser themselves,
// or gives up the sign-in, instead of waiting in silence for the time limit.
#pragma once

#include <QPointer>
#include <functional>

#include "ui/shell/prompt_sheet.h"

namespace tolvara {

class SignInAddressDialog : public PromptSheet {
  Q_OBJECT
 public:
  // `cancel` ends the sign-in; it is called once, by "Cancel" or by closing the dialog.
  SignInAddressDialog(QWidget* context, const QString& address, std::function<void()> cancel);

  // The sign-in ended on its own: closes without cancelling it.
  void finish();

 protected:
  void reject() override;

 private:
  std::function<void()> cancel_;
};

// Shows the dialog over `context` without waiting; it deletes itself when closed.
QPointer<SignInAddressDialog> showSignInAddressDialog(QWidget* context, const QString& address,
                                                      std::function<void()> cancel);

}  // namespace tolvara

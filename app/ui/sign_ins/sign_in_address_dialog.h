// The sign-in address when no browser opened it: the user copies it into a browser themselves,
// or gives up the sign-in, instead of waiting in silence for the time limit.
#pragma once

#include <QPointer>
#include <functional>

#include "ui/sheets/prompt_sheet.h"

namespace tolvara {

// Adds the address, selectable in a well with "Copy" beside it and the line that confirms the
// copy, to a sheet's column: every sign-in that no browser opened shows it so.
void addSignInAddress(PromptSheet* sheet, const QString& address);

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

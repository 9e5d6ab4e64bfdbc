// Connecting an account: the form generated from a network's description for a given tier,
// the callback URL used when signing in through the browser, and the attempt that saves the
// account plus its keys. Reconnecting reuses the same form.
#pragma once

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "adapters/sign_in_form.h"
#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "ui/accounts/accounts_page_parts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class BusySpinner;
class CancellationSignal;
class PrimaryAction;
class TlSwitchField;

class ConnectForm : public QWidget {
  Q_OBJECT
 public:
  using Connected = std::function<void(const ConnectedAccount& account)>;

  ConnectForm(AppServices& services, PlatformDescriptor descriptor, PlatformTier tier,
              Connected onConnected, AccountScreensHooks hooks = {}, QWidget* parent = nullptr);

  // Sign-in happens in the browser for this network, so there is no token field.
  bool usesBrowser() const;
  bool busy() const { return busy_; }
  QString formError() const { return formError_; }
  QString fieldError(const QString& key) const { return fieldErrors_.value(key); }
  // The values handed to the adapter: text trimmed, choices, switches as "true"/"false".
  std::map<std::string, std::string> values() const;
  // Presses the primary action.
  void submit();
  // Gives up a sign-in that waits for the browser (the form's Cancel button).
  void cancel();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Field {
    ConnectField spec;
    QLineEdit* line = nullptr;
    QPlainTextEdit* multi = nullptr;
    QComboBox* choice = nullptr;
    TlSwitchField* flag = nullptr;
    QLabel* error = nullptr;
  };

  QWidget* buildField(Field& field);
  QString textOf(const Field& field) const;
  bool tokenPasted() const;
  void refreshRoute();
  void showFieldError(const QString& key, const QString& message);
  void showFormError(const QString& shown, const QString& details);
  void clearErrors();
  void setBusy(bool busy, const QString& progress = {});
  // The line beside the spinner while connecting; empty hides both.
  void setProgress(const QString& progress);
  void store(ConnectResult result);
  void failed(std::exception_ptr error);

  AppServices& services_;
  PlatformDescriptor descriptor_;
  PlatformTier tier_;
  ConnectSpec spec_;
  Connected onConnected_;
  AccountScreensHooks hooks_;
  std::vector<Field> fields_;
  QMap<QString, QString> fieldErrors_;
  QString formError_;
  QString formDetails_;
  bool busy_ = false;
  bool showRedirect_ = false;
  bool lastTokenPasted_ = false;
  // The attempt in flight; fired by Cancel.
  std::shared_ptr<CancellationSignal> cancellation_;

  QPushButton* guide_ = nullptr;
  QWidget* redirectReveal_ = nullptr;
  QWidget* redirectPanel_ = nullptr;
  QWidget* errorBox_ = nullptr;
  QLabel* errorText_ = nullptr;
  QLabel* progress_ = nullptr;
  BusySpinner* progressSpinner_ = nullptr;
  PrimaryAction* submit_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace tolvara

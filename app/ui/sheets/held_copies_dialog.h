// The dialog for copies of a post that networks still hold and that could not be withdrawn: the
// composer and the post pages show it alike.
#pragma once

#include <QString>
#include <exception>
#include <functional>

class QDialog;
class QWidget;

namespace tolvara {

class HeldCopiesException;

// "Still scheduled on " and the networks' names.
QString heldCopiesTitle(const HeldCopiesException& held);

// True when `error` is copies a network still holds: its dialog is shown while `context` lives.
bool guardHeldCopies(QWidget* context, std::exception_ptr error);
// Not modal to the application: returns the open dialog ("held-copies-dialog").
QDialog* showHeldCopiesDialog(QWidget* context, const HeldCopiesException& held,
                              std::function<void()> closed = {});

}  // namespace tolvara

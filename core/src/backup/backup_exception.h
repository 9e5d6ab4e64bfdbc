// The only exception backup code throws for a bad file, code or payload. The message reaches
// the user verbatim, so word it for them and keep internals out.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class BackupErrorKind {
  notABackup,
  tooNew,
  wrongPassphraseOrDamaged,
  tooLarge,
  invalidContent
};

template <>
struct EnumTraits<BackupErrorKind> {
  static constexpr std::array<std::string_view, 5> names{
      "notABackup", "tooNew", "wrongPassphraseOrDamaged", "tooLarge", "invalidContent"};
};

class BackupException : public std::runtime_error {
 public:
  BackupException(BackupErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}

  BackupErrorKind kind() const { return kind_; }
  std::string message() const { return what(); }
  // "BackupException(" + kind name + "): " + message, for logs.
  std::string toString() const;

 private:
  BackupErrorKind kind_;
};

// The user-facing texts, shared by the envelope, the one-shot operations and the payload.
namespace backup_messages {
inline constexpr const char* kTooLarge = "This file is too large to be a TOLVARA backup.";
inline constexpr const char* kNotABackupFile = "This is not a TOLVARA backup file.";
inline constexpr const char* kWrongPassphrase = "Wrong passphrase or damaged file.";
inline constexpr const char* kTooNew =
    "This backup was made by a newer TOLVARA. Update TOLVARA here first.";
inline constexpr const char* kUnreadable = "The backup opened but its contents are not readable.";
inline constexpr const char* kNotATolvaraBackup = "This file is not a TOLVARA backup.";
inline constexpr const char* kNoVersion = "The backup has no version.";
inline constexpr const char* kCostsAboveEverSet =
    "This backup is damaged: it asks for more work to open than TOLVARA ever sets.";
inline constexpr const char* kContentsTooLarge =
    "This backup holds more than TOLVARA can open: its contents would fill too much memory.";
}  // namespace backup_messages

}  // namespace tolvara

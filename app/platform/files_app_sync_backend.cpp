#include "platform/files_app_sync_backend.h"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

#include "backup/backup_envelope.h"
#include "platform/platform_channel.h"
#include "util/digest.h"
#include "util/whitespace.h"

namespace tolvara {

std::string toString(PickMode mode) {
  return "PickMode." + enumNameString(mode);
}

namespace {

const QString kName = QStringLiteral("name");
const QString kBytes = QStringLiteral("bytes");
const QString kSize = QStringLiteral("size");
const QString kMaxBytes = QStringLiteral("maxBytes");

std::string inQuotes(const std::string& text) {
  return "\"" + text + "\"";
}

// Any value's text form; nothing is the empty text.
std::string versionText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  return value.toString().toStdString();
}

// No copy larger than a sync file can be is used: the envelope's own bound.
constexpr qsizetype kCopyMaxSize = static_cast<qsizetype>(kEnvelopeMaxSize);

// What a copy held when it was read, kept in place of its bytes.
std::string digestOf(const QByteArray& bytes) {
  return sha256Hex(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A size a handler gave: a whole number of bytes, else none.
std::optional<qlonglong> sizeOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      break;
    default:
      return std::nullopt;
  }
  bool whole = false;
  const qlonglong size = value.toLongLong(&whole);
  if (!whole || size < 0) return std::nullopt;
  return size;
}

QByteArray toBytes(std::span<const std::uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

}  // namespace

FilesAppSyncBackend::FilesAppSyncBackend(std::string bookmark, std::string label, bool fileMode,
                                         Logger log)
    : bookmark_(std::move(bookmark)),
      label_(std::move(label)),
      fileMode_(fileMode),
      fileName_(kSyncFileName),
      log_(std::move(log)) {}

std::unique_ptr<FilesAppSyncBackend> FilesAppSyncBackend::fromSettings(
    const std::optional<std::string>& bookmark, const std::optional<std::string>& folder,
    const std::optional<std::string>& target, const std::string& providerName) {
  // No desktop host answers this channel; desktop systems use the folder backend instead.
  const std::string grant = bookmark ? trimSpace(*bookmark) : std::string();
  if (grant.empty()) return nullptr;
  std::string label = folder ? trimSpace(*folder) : std::string();
  if (label.empty()) label = providerName;
  return std::make_unique<FilesAppSyncBackend>(grant, label, target && *target == "file");
}

QVariant FilesAppSyncBackend::call(const QString& method, const QVariantMap& own) const {
  QVariantMap arguments{{QStringLiteral("bookmark"), QString::fromStdString(bookmark_)},
                        {QStringLiteral("file"), fileMode_}};
  for (auto it = own.begin(); it != own.end(); ++it) arguments.insert(it.key(), it.value());
  const QString channel = QString::fromLatin1(kChannel);
  auto& channels = PlatformChannels::instance();
  const ChannelReply reply = channels.invoke(channel, method, arguments);
  if (reply.isValue()) return reply.value;
  const bool unanswered =
      reply.kind == ChannelReply::Kind::notImplemented ||
      (reply.error.code == QStringLiteral("unsupported") && !channels.hasHandler(channel));
  if (unanswered) {
    throw SyncBackendException(
        "The sync location cannot be reached right now; TOLVARA syncs when it is open.", true);
  }
  const std::string code = reply.error.code.toStdString();
  const std::string message = reply.error.message.toStdString();
  if (code == "conflict") throw SyncConflict();
  if (code == "bookmark") {
    throw SyncBackendException(
        message.empty() ? "Choose the location again in Settings > Sync." : message, false);
  }
  throw SyncBackendException(
      "Could not use " + inQuotes(label_) + ": " + (message.empty() ? code : message), true);
}

void FilesAppSyncBackend::check() {
  const QVariant writable = call(QStringLiteral("probe"), {});
  if (writable.typeId() != QMetaType::Bool || !writable.toBool()) {
    throw SyncBackendException("TOLVARA may not change files there: " + inQuotes(label_) +
                                   " is read-only for other apps. Check that your account may "
                                   "edit it, or choose another location.",
                               false);
  }
  if (fileMode_) return;
  // A folder the picker offers may still refuse new files; prove it with a throwaway one.
  const QString checkName = QString::fromStdString("." + fileName_ + ".check");
  call(QStringLiteral("write"),
       {{kName, checkName}, {kBytes, QByteArray("N")}, {QStringLiteral("force"), true}});
  call(QStringLiteral("delete"), {{kName, checkName}});
}

std::optional<std::pair<QByteArray, QVariant>> FilesAppSyncBackend::readNamed(
    const std::string& name, bool asConflictCopy, bool* tooLarge) const {
  QVariantMap own{{kName, QString::fromStdString(name)}};
  if (asConflictCopy) {
    own.insert(QStringLiteral("file"), false);
    // A handler that knows the size first answers a larger copy with its size alone.
    own.insert(kMaxBytes, static_cast<qlonglong>(kCopyMaxSize));
  }
  const QVariant answer = call(QStringLiteral("read"), own);
  if (answer.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = answer.toMap();
  const QVariant bytes = map.value(kBytes);
  if (tooLarge) {
    const std::optional<qlonglong> size = sizeOf(map.value(kSize));
    *tooLarge = bytes.typeId() == QMetaType::QByteArray ? bytes.toByteArray().size() > kCopyMaxSize
                                                        : size && *size > kCopyMaxSize;
  }
  if (bytes.typeId() != QMetaType::QByteArray || bytes.toByteArray().isEmpty()) {
    return std::nullopt;
  }
  return std::pair{bytes.toByteArray(), map.value(QStringLiteral("version"))};
}

std::optional<SyncBlob> FilesAppSyncBackend::read() {
  const auto answer = readNamed(fileName_, false);
  if (!answer) return std::nullopt;
  return SyncBlob{std::vector<std::uint8_t>(answer->first.begin(), answer->first.end()),
                  versionText(answer->second)};
}

std::optional<std::string> FilesAppSyncBackend::write(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& expectedVersion) {
  const QVariant ifMatch =
      expectedVersion ? QVariant(QString::fromStdString(*expectedVersion)) : QVariant();
  const QVariant answer = call(QStringLiteral("write"), {{kName, QString::fromStdString(fileName_)},
                                                         {kBytes, toBytes(bytes)},
                                                         {QStringLiteral("ifMatch"), ifMatch}});
  return versionText(answer);
}

void FilesAppSyncBackend::eachConflictCopy(const std::function<void(SyncSideCopy&)>& take) {
  if (fileMode_) return;
  const QVariant listed = call(QStringLiteral("list"), {});
  if (listed.typeId() != QMetaType::QVariantList && listed.typeId() != QMetaType::QStringList) {
    return;
  }
  const auto leftUnused = [&](const std::string& name) {
    log_.warn("Left the copy " + inQuotes(name) + " in " + inQuotes(label_) +
              " unused: it is larger than a sync file can be");
  };
  for (const QVariant& entry : listed.toList()) {
    // A name, or a name with the size the handler found for it.
    QVariant named = entry;
    std::optional<qlonglong> size;
    if (entry.typeId() == QMetaType::QVariantMap) {
      named = entry.toMap().value(kName);
      size = sizeOf(entry.toMap().value(kSize));
    }
    if (named.typeId() != QMetaType::QString) continue;
    const std::string name = named.toString().toStdString();
    if (!isSyncConflictCopyName(name, fileName_)) continue;
    if (size && *size > kCopyMaxSize) {
      leftUnused(name);
      continue;
    }
    std::optional<SyncSideCopy> copy;
    try {
      bool tooLarge = false;
      const auto answer = readNamed(name, true, &tooLarge);
      if (tooLarge) {
        leftUnused(name);
        continue;
      }
      if (!answer) continue;
      copy =
          SyncSideCopy{name, std::vector<std::uint8_t>(answer->first.begin(), answer->first.end()),
                       digestOf(answer->first)};
    } catch (const SyncBackendException&) {
      // A side copy that cannot be read never stops a sync; the next one tries again.
      continue;
    }
    // The answer is let go of before the copy is handed over: one copy is held at a time.
    take(*copy);
  }
}

void FilesAppSyncBackend::removeConflictCopy(const SyncSideCopy& copy) {
  if (fileMode_ || !isSyncConflictCopyName(copy.name, fileName_)) return;
  try {
    // Only the copy that was merged: whatever the cloud app has put under that name since holds
    // writes nobody merged yet.
    const auto now = readNamed(copy.name, true);
    if (!now) return;
    const bool unchanged =
        copy.version
            ? digestOf(now->first) == *copy.version
            : std::equal(now->first.begin(), now->first.end(), copy.bytes.begin(), copy.bytes.end(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    if (!unchanged) return;
    call(QStringLiteral("delete"), {{kName, QString::fromStdString(copy.name)}});
  } catch (const SyncBackendException&) {
    // Left for a later sync to remove.
  }
}

}  // namespace tolvara

#include "platform/file_export.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "util/utf8.h"

namespace tolvara {

namespace {

constexpr std::size_t kMaxBaseCharacters = 80;

bool exportIsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Byte offset after the first `count` code points of UTF-8 text.
std::size_t exportCodePointPrefix(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

std::string exportTrimBlanks(const std::string& text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && text[start] == ' ') ++start;
  while (end > start && text[end - 1] == ' ') --end;
  return text.substr(start, end - start);
}

bool exportIsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Writes the bytes to a hidden file beside `path`, then links it in under its name only when
// nothing is there yet: a file that appears meanwhile is never overwritten, the name never shows
// a half-written file, and a failed write leaves nothing behind. False when the name is taken.
bool exportWriteNewFile(const std::filesystem::path& path, const std::string& bytes) {
  std::string staging = (path.parent_path() / ".tolvara-XXXXXX").string();
  const int fd = ::mkostemp(staging.data(), O_CLOEXEC);
  if (fd < 0) {
    throw std::filesystem::filesystem_error("Could not write the file", path,
                                            std::error_code(errno, std::generic_category()));
  }
  const auto failure = [&](int error) {
    ::unlink(staging.c_str());
    return std::filesystem::filesystem_error("Could not write the file", path,
                                             std::error_code(error, std::generic_category()));
  };
  (void)::fchmod(fd, 0644);  // mkostemp makes it private; an export is an ordinary file
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw failure(error);
    }
    written += static_cast<std::size_t>(n);
  }
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  if (synced != 0 || closed != 0) throw failure(synced != 0 ? synced : closed);
  if (::link(staging.c_str(), path.c_str()) != 0) {
    const int error = errno;
    if (error == EEXIST) {
      ::unlink(staging.c_str());
      return false;
    }
    throw failure(error);
  }
  ::unlink(staging.c_str());
  return true;
}

// The base and the extension (with its ".") of a safe name.
std::pair<std::string, std::string> exportSplitName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string FileExport::safeName(const std::string& text) {
  // Malformed UTF-8 would reach the file system as it is; make it valid first.
  const std::string input = isValidUtf8(text) ? text : QString::fromUtf8(text).toStdString();
  std::string cleaned;
  bool lastBlank = false;
  for (char c : input) {
    const auto u = static_cast<unsigned char>(c);
    const bool reserved = std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    if (reserved || u < 0x20 || u == 0x7F || exportIsBlank(c)) {
      if (!lastBlank) cleaned += ' ';
      lastBlank = true;
      continue;
    }
    cleaned += c;
    lastBlank = false;
  }
  cleaned = exportTrimBlanks(cleaned);

  std::string base = cleaned;
  std::string extension;
  const auto dot = cleaned.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    const std::string after = cleaned.substr(dot + 1);
    // Letters and digits only: anything else is part of the name, not a type.
    if (!after.empty() && after.size() <= 5 &&
        std::all_of(after.begin(), after.end(), exportIsAsciiAlnum)) {
      base = cleaned.substr(0, dot);
      extension = "." + after;
    }
  }
  base = exportTrimBlanks(base.substr(0, exportCodePointPrefix(base, kMaxBaseCharacters)));
  while (!base.empty() && (base.back() == '.' || base.back() == ' ')) base.pop_back();
  if (base.empty()) base = "TOLVARA";
  return base + extension;
}

std::filesystem::path downloadsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) {
    appLogger("export").info("No Downloads folder: the system names none");
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  if (!folder.isEmpty()) return folder.toStdString();
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return QDir::tempPath().toStdString();
}

bool revealInFileManager(const std::filesystem::path& path) {
  try {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.FileManager1"),
          QStringLiteral("/org/freedesktop/FileManager1"),
          QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
      call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path.string())).toString()}
           << QString();
      const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
      if (reply.type() == QDBusMessage::ReplyMessage) return true;
    }
    // The folder, through the desktop's opener; the path is an argument, never a shell text.
    if (QProcess::startDetached(QStringLiteral("xdg-open"),
                                {QString::fromStdString(path.parent_path().string())})) {
      return true;
    }
    throw std::runtime_error("no file manager answered");
  } catch (const std::exception& error) {
    appLogger("export").info(std::string("Could not open the file manager: ") + error.what());
    return false;
  }
}

ExportResult saveFiles(const std::string& safeFolderName, const std::vector<ExportFile>& files,
                       const FileExportOptions& options) {
  const std::filesystem::path downloads =
      options.downloads ? *options.downloads : downloadsFolder();
  ExportResult result;
  result.folder = downloads / "TOLVARA" / safeFolderName;
  std::filesystem::create_directories(result.folder);
  for (const auto& file : files) {
    const auto [base, extension] = exportSplitName(file.name);
    std::filesystem::path written;
    for (int n = 1; n <= 999 && written.empty(); ++n) {
      const std::string name =
          n == 1 ? file.name : base + " (" + std::to_string(n) + ")" + extension;
      const std::filesystem::path candidate = result.folder / name;
      if (!isInsideFolder(candidate, result.folder)) {
        throw std::invalid_argument("An exported name left its folder: " + name);
      }
      if (!std::filesystem::exists(candidate) && exportWriteNewFile(candidate, file.bytes)) {
        written = candidate;
      }
    }
    if (written.empty()) {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(options.clock().time_since_epoch())
              .count();
      written = result.folder / (base + " " + std::to_string(ms) + extension);
      if (!exportWriteNewFile(written, file.bytes)) {
        throw std::filesystem::filesystem_error("Every name is taken", written,
                                                std::make_error_code(std::errc::file_exists));
      }
    }
    result.files.push_back(written);
  }
  if (!result.files.empty()) {
    (options.reveal ? options.reveal : revealInFileManager)(result.files.front());
  }
  return result;
}

ExportResult FileExport::save(const std::string& folderName, const std::vector<ExportFile>& files,
                              const FileExportOptions& options) {
  std::vector<ExportFile> safe;
  safe.reserve(files.size());
  for (const auto& file : files) safe.push_back({safeName(file.name), file.bytes, file.mimeType});
  return saveFiles(safeName(folderName), safe, options);
}

}  // namespace tolvara

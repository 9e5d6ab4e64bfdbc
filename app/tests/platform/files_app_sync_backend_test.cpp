// The phone folder backend against a host handler installed in the test, standing in for the
// native side of the channel.
#include "platform/files_app_sync_backend.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/platform_channel.h"

namespace tolvara {
namespace {

// A logger that keeps the warnings the backend logs.
Logger warningsInto(std::vector<std::string>& warnings) {
  return Logger("sync.filesapp", [&warnings](LogLevel level, std::string_view,
                                             std::string_view message, const std::exception*) {
    if (level == LogLevel::warn) warnings.emplace_back(message);
  });
}

const QString kChannel = QString::fromLatin1(FilesAppSyncBackend::kChannel);

std::vector<std::uint8_t> bytesOf(const char* text) {
  const std::string s(text);
  return {s.begin(), s.end()};
}

// A picked location held in memory; versions count the writes.
class FakeHost {
 public:
  struct Call {
    QString method;
    QVariantMap arguments;
  };

  FakeHost() {
    PlatformChannels::instance().install(kChannel,
                                         [this](const QString& method, const QVariant& arguments) {
                                           calls.push_back({method, arguments.toMap()});
                                           return answer(method, arguments.toMap());
                                         });
  }
  ~FakeHost() { PlatformChannels::instance().remove(kChannel); }

  std::vector<QString> methods() const {
    std::vector<QString> out;
    for (const auto& call : calls) out.push_back(call.method);
    return out;
  }

  std::map<QString, std::pair<QByteArray, int>> files;
  std::vector<Call> calls;
  QVariant probe = true;
  std::optional<ChannelReply> override;
  std::map<QString, ChannelReply> failingReads;
  QVariant listAnswer;
  bool omitVersion = false;
  // A handler that knows sizes: it lists each name with its file's size, or answers a read
  // asking for at most "maxBytes" with the size alone when the file is larger.
  bool listsSizes = false;
  bool honoursMaxBytes = false;
  // The names whose bytes a read answered.
  std::vector<QString> bytesSent;

 private:
  ChannelReply answer(const QString& method, const QVariantMap& args) {
    if (override) return *override;
    const QString name = args.value("name").toString();
    if (method == "probe") return ChannelReply::of(probe);
    if (method == "read") {
      if (auto failing = failingReads.find(name); failing != failingReads.end()) {
        return failing->second;
      }
      const auto it = files.find(name);
      if (it == files.end()) return ChannelReply::of({});
      const qlonglong size = it->second.first.size();
      if (honoursMaxBytes && args.contains("maxBytes") &&
          size > args.value("maxBytes").toLongLong()) {
        return ChannelReply::of(QVariantMap{{"size", size}, {"version", it->second.second}});
      }
      bytesSent.push_back(name);
      QVariantMap out{{"bytes", it->second.first}};
      if (!omitVersion) out.insert("version", it->second.second);
      return ChannelReply::of(out);
    }
    if (method == "write") {
      const auto it = files.find(name);
      if (!args.value("force").toBool()) {
        const QVariant expected = args.value("ifMatch");
        const bool matches = it == files.end()
                                 ? expected.isNull()
                                 : expected.toString() == QString::number(it->second.second);
        if (!matches) return ChannelReply::failure("conflict", "Changed meanwhile.");
      }
      const int version = it == files.end() ? 1 : it->second.second + 1;
      files[name] = {args.value("bytes").toByteArray(), version};
      return ChannelReply::of(QString::number(version));
    }
    if (method == "delete") {
      files.erase(name);
      return ChannelReply::of({});
    }
    if (method == "list") {
      if (listAnswer.isValid()) return ChannelReply::of(listAnswer);
      QVariantList names;
      for (const auto& [n, file] : files) {
        if (listsSizes) {
          names.push_back(QVariantMap{{"name", n}, {"size", qlonglong(file.first.size())}});
        } else {
          names.push_back(n);
        }
      }
      return ChannelReply::of(names);
    }
    return ChannelReply::notImplemented();
  }
};

TEST(FilesAppSyncBackend, ChecksReadsAndWritesThroughTheHost) {
  FakeHost host;
  FilesAppSyncBackend backend("grant-1", "Dropbox", false);
  EXPECT_FALSE(backend.atomicWrites());

  backend.check();
  EXPECT_EQ(host.methods(), (std::vector<QString>{"probe", "write", "delete"}));
  const QVariantMap checkWrite = host.calls[1].arguments;
  EXPECT_EQ(checkWrite.value("bookmark"), "grant-1");
  EXPECT_EQ(checkWrite.value("file"), false);
  EXPECT_EQ(checkWrite.value("name"), ".TOLVARA.tolvarasync.check");
  EXPECT_EQ(checkWrite.value("bytes").toByteArray(), QByteArray("N"));
  EXPECT_EQ(checkWrite.value("force"), true);
  EXPECT_TRUE(host.files.empty());

  EXPECT_FALSE(backend.read());
  const auto first = backend.write(bytesOf("one"), std::nullopt);
  EXPECT_EQ(first, "1");
  EXPECT_TRUE(host.calls.back().arguments.value("ifMatch").isNull());
  const auto blob = backend.read();
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->bytes, bytesOf("one"));
  EXPECT_EQ(blob->version, "1");

  // Another device wrote in between: the host refuses and the engine sees a conflict.
  host.files["TOLVARA.tolvarasync"].second = 5;
  EXPECT_THROW(backend.write(bytesOf("two"), first), SyncConflict);
  EXPECT_EQ(host.files["TOLVARA.tolvarasync"].first, QByteArray("one"));
  EXPECT_EQ(backend.write(bytesOf("two"), "5"), "6");

  // A missing version is the empty text, not nothing; empty bytes are no file.
  host.omitVersion = true;
  EXPECT_EQ(backend.read()->version, std::optional<std::string>(""));
  host.files["TOLVARA.tolvarasync"].first.clear();
  EXPECT_FALSE(backend.read());
}

TEST(FilesAppSyncBackend, ReadOnlyLocationFailsTheCheckWithoutWriting) {
  FakeHost host;
  FilesAppSyncBackend backend("grant-1", "Team folder", false);
  for (const QVariant& answer : {QVariant(false), QVariant(), QVariant("true")}) {
    host.probe = answer;
    host.calls.clear();
    try {
      backend.check();
      ADD_FAILURE() << "a read-only location passed the check";
    } catch (const SyncBackendException& e) {
      EXPECT_EQ(e.message(),
                "TOLVARA may not change files there: \"Team folder\" is read-only for other apps. "
                "Check that your account may edit it, or choose another location.");
      EXPECT_FALSE(e.retryable());
    }
    EXPECT_EQ(host.methods(), std::vector<QString>{"probe"});
  }
  // In file mode the probe is the whole check.
  host.probe = true;
  host.calls.clear();
  FilesAppSyncBackend file("grant-2", "OneDrive", true);
  file.check();
  EXPECT_EQ(host.methods(), std::vector<QString>{"probe"});
  EXPECT_EQ(host.calls[0].arguments.value("file"), true);
}

TEST(FilesAppSyncBackend, HostErrorsBecomeSyncErrors) {
  struct Case {
    const char* name;
    std::optional<ChannelReply> reply;  // nothing: no handler on the channel
    std::string message;
    bool retryable;
  };
  const std::vector<Case> cases = {
      {"grant gone, with a message", ChannelReply::failure("bookmark", "The folder moved."),
       "The folder moved.", false},
      {"grant gone, no message", ChannelReply::failure("bookmark", ""),
       "Choose the location again in Settings > Sync.", false},
      {"other code", ChannelReply::failure("io", "Disk full."), "Could not use \"Box\": Disk full.",
       true},
      {"other code, no message", ChannelReply::failure("io", ""), "Could not use \"Box\": io",
       true},
      {"not implemented", ChannelReply::notImplemented(),
       "The sync location cannot be reached right now; TOLVARA syncs when it is open.", true},
      {"no handler", std::nullopt,
       "The sync location cannot be reached right now; TOLVARA syncs when it is open.", true},
  };
  FilesAppSyncBackend backend("grant-1", "Box", false);
  for (const auto& c : cases) {
    std::optional<FakeHost> host;
    if (c.reply) {
      host.emplace();
      host->override = *c.reply;
    }
    try {
      (void)backend.read();
      ADD_FAILURE() << c.name;
    } catch (const SyncBackendException& e) {
      EXPECT_EQ(e.message(), c.message) << c.name;
      EXPECT_EQ(e.retryable(), c.retryable) << c.name;
    }
  }
}

TEST(FilesAppSyncBackend, ConflictCopiesInFolderModeOnly) {
  FakeHost host;
  host.files["TOLVARA.tolvarasync"] = {"main", 1};
  host.files["TOLVARA (conflicted copy).tolvarasync"] = {"side", 1};
  host.files["TOLVARA 2.tolvarasync"] = {"", 1};
  host.files["TOLVARA 3.tolvarasync"] = {"unreadable", 1};
  host.files["notes.txt"] = {"x", 1};
  host.failingReads["TOLVARA 3.tolvarasync"] = ChannelReply::failure("io", "Locked.");

  FilesAppSyncBackend folder("grant-1", "Dropbox", false);
  const auto copies = folder.conflictCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].name, "TOLVARA (conflicted copy).tolvarasync");
  EXPECT_EQ(copies[0].bytes, bytesOf("side"));
  for (const auto& call : host.calls) {
    if (call.method == "read") {
      EXPECT_EQ(call.arguments.value("file"), false);
    }
  }

  host.calls.clear();
  folder.removeConflictCopy(copies[0]);
  folder.removeConflictCopy({"TOLVARA.tolvarasync", {}});
  EXPECT_EQ(host.methods(), (std::vector<QString>{"read", "delete"}));
  EXPECT_FALSE(host.files.contains("TOLVARA (conflicted copy).tolvarasync"));
  EXPECT_TRUE(host.files.contains("TOLVARA.tolvarasync"));

  // Non-text entries are skipped; a delete the host refuses does not stop a sync.
  host.listAnswer = QVariantList{7, "TOLVARA 4.tolvarasync"};
  host.files["TOLVARA 4.tolvarasync"] = {"four", 2};
  ASSERT_EQ(folder.conflictCopies().size(), 1u);
  host.override = ChannelReply::failure("io", "Busy.");
  EXPECT_NO_THROW(folder.removeConflictCopy({"TOLVARA 4.tolvarasync", {}}));
  host.override.reset();

  // File mode: nothing listed, nothing removed, whatever the location holds.
  host.calls.clear();
  FilesAppSyncBackend file("grant-2", "OneDrive", true);
  EXPECT_TRUE(file.conflictCopies().empty());
  file.removeConflictCopy({"TOLVARA 4.tolvarasync", {}});
  EXPECT_TRUE(host.calls.empty());
}

TEST(FilesAppSyncBackend, CopiesAreReadOneAtATimeAndOneTooLargeIsLeftUnused) {
  FakeHost host;
  host.files["TOLVARA.tolvarasync"] = {"main", 1};
  host.files["TOLVARA 2.tolvarasync"] = {"two", 1};
  // One byte over what a sync file can be; its pages are never touched.
  host.files["TOLVARA 3.tolvarasync"] = {QByteArray(200 * 1024 * 1024 + 1, Qt::Uninitialized), 1};
  host.files["TOLVARA 4.tolvarasync"] = {"four", 1};
  std::vector<std::string> warnings;
  FilesAppSyncBackend folder("grant-1", "Dropbox", false, warningsInto(warnings));

  const auto readsSoFar = [&] {
    std::vector<std::string> names;
    for (const auto& call : host.calls) {
      if (call.method == "read")
        names.push_back(call.arguments.value("name").toString().toStdString());
    }
    return names;
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> handed;
  folder.eachConflictCopy(
      [&](SyncSideCopy& copy) { handed.emplace_back(copy.name, readsSoFar()); });
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].first, "TOLVARA 2.tolvarasync");
  EXPECT_EQ(handed[0].second, std::vector<std::string>{"TOLVARA 2.tolvarasync"})
      << "the next copy waits its turn";
  EXPECT_EQ(handed[1].first, "TOLVARA 4.tolvarasync");
  EXPECT_EQ(handed[1].second,
            (std::vector<std::string>{"TOLVARA 2.tolvarasync", "TOLVARA 3.tolvarasync",
                                      "TOLVARA 4.tolvarasync"}));
  EXPECT_EQ(warnings, std::vector<std::string>{"Left the copy \"TOLVARA 3.tolvarasync\" in "
                                               "\"Dropbox\" unused: it is larger than a sync "
                                               "file can be"});
  const std::vector<QString> methods = host.methods();
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "delete"), 0);
}

// A handler that gives a copy's size, in the list or in place of its bytes, is never asked for
// the bytes of one larger than a sync file can be; one that gives none still has it let go of.
TEST(FilesAppSyncBackend, ACopyOverTheBoundIsNotReadWholeWhenTheHandlerGivesItsSize) {
  constexpr qsizetype kBound = 200 * 1024 * 1024;
  const struct {
    const char* what;
    bool listsSizes;
    bool honoursMaxBytes;
    std::vector<std::string> reads;  // the copies the backend asked the handler to read
    bool largeBytesSent;             // whether the handler answered the large copy's bytes
  } cases[] = {
      {"a handler that gives no sizes",
       false,
       false,
       {"TOLVARA 2.tolvarasync", "TOLVARA 3.tolvarasync", "TOLVARA 4.tolvarasync"},
       true},
      {"sizes in the list", true, false, {"TOLVARA 2.tolvarasync", "TOLVARA 4.tolvarasync"}, false},
      {"a size in place of the bytes",
       false,
       true,
       {"TOLVARA 2.tolvarasync", "TOLVARA 3.tolvarasync", "TOLVARA 4.tolvarasync"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.listsSizes = c.listsSizes;
    host.honoursMaxBytes = c.honoursMaxBytes;
    host.files["TOLVARA 2.tolvarasync"] = {"two", 1};
    // One byte over what a sync file can be; its pages are never touched unless it is sent.
    host.files["TOLVARA 3.tolvarasync"] = {QByteArray(kBound + 1, Qt::Uninitialized), 1};
    // Exactly at the bound: read as any other.
    host.files["TOLVARA 4.tolvarasync"] = {QByteArray(kBound, Qt::Uninitialized), 1};
    std::vector<std::string> warnings;
    FilesAppSyncBackend folder("grant-1", "Dropbox", false, warningsInto(warnings));

    std::vector<std::string> handed;
    folder.eachConflictCopy([&](SyncSideCopy& copy) { handed.push_back(copy.name); });
    EXPECT_EQ(handed, (std::vector<std::string>{"TOLVARA 2.tolvarasync", "TOLVARA 4.tolvarasync"}));
    EXPECT_EQ(warnings, std::vector<std::string>{"Left the copy \"TOLVARA 3.tolvarasync\" in "
                                                 "\"Dropbox\" unused: it is larger than a sync "
                                                 "file can be"});
    std::vector<std::string> reads;
    for (const auto& call : host.calls) {
      if (call.method != "read") continue;
      reads.push_back(call.arguments.value("name").toString().toStdString());
      EXPECT_EQ(call.arguments.value("maxBytes").toLongLong(), kBound) << reads.back();
    }
    EXPECT_EQ(reads, c.reads);
    const bool largeSent = std::find(host.bytesSent.begin(), host.bytesSent.end(),
                                     "TOLVARA 3.tolvarasync") != host.bytesSent.end();
    EXPECT_EQ(largeSent, c.largeBytesSent);
  }
}

// A merged copy the cloud app has since made larger than a sync file can be is left, and its
// bytes are not asked for again to find that out.
TEST(FilesAppSyncBackend, ACopyGrownPastTheBoundSinceItWasReadIsNeitherReadNorDeleted) {
  FakeHost host;
  host.honoursMaxBytes = true;
  host.files["TOLVARA 2.tolvarasync"] = {"two", 1};
  FilesAppSyncBackend folder("grant-1", "Dropbox", false);
  const std::vector<SyncSideCopy> copies = folder.conflictCopies();
  ASSERT_EQ(copies.size(), 1u);
  host.files["TOLVARA 2.tolvarasync"] = {QByteArray(200 * 1024 * 1024 + 1, Qt::Uninitialized), 2};
  host.bytesSent.clear();
  host.calls.clear();
  folder.removeConflictCopy(copies[0]);
  EXPECT_EQ(host.methods(), std::vector<QString>{"read"});
  EXPECT_TRUE(host.bytesSent.empty());
  EXPECT_TRUE(host.files.contains("TOLVARA 2.tolvarasync"));
}

TEST(FilesAppSyncBackend, AMergedCopyIsDeletedOnlyWhileItHoldsWhatWasRead) {
  FakeHost host;
  host.files["TOLVARA 2.tolvarasync"] = {"two", 1};
  host.files["TOLVARA 3.tolvarasync"] = {"three", 1};
  FilesAppSyncBackend folder("grant-1", "Dropbox", false);
  std::vector<SyncSideCopy> copies = folder.conflictCopies();
  ASSERT_EQ(copies.size(), 2u);
  // Merged, its bytes are gone; what was read of it is still known.
  copies[0].bytes.clear();
  host.files["TOLVARA 3.tolvarasync"] = {"three, written again by the cloud app", 2};

  host.calls.clear();
  folder.removeConflictCopy(copies[0]);
  folder.removeConflictCopy(copies[1]);
  EXPECT_FALSE(host.files.contains("TOLVARA 2.tolvarasync"));
  ASSERT_TRUE(host.files.contains("TOLVARA 3.tolvarasync"));
  EXPECT_EQ(host.files.at("TOLVARA 3.tolvarasync").first,
            QByteArray("three, written again by the cloud app"));
  std::vector<QString> deleted;
  for (const auto& call : host.calls) {
    if (call.method == "delete") deleted.push_back(call.arguments.value("name").toString());
  }
  EXPECT_EQ(deleted, std::vector<QString>{"TOLVARA 2.tolvarasync"});
}

TEST(FilesAppSyncBackend, ListedNamesWithPathPartsAreNeitherReadNorDeleted) {
  FakeHost host;
  host.files["TOLVARA 2.tolvarasync"] = {"side", 1};
  const QStringList hostile{"TOLVARA/../secret.tolvarasync", "TOLVARA\\..\\x.tolvarasync",
                            "TOLVARA sub/x.tolvarasync", "TOLVARA ../x.tolvarasync"};
  for (const QString& name : hostile) host.files[name] = {"elsewhere", 1};
  QVariantList listed;
  for (const QString& name : hostile) listed.push_back(name);
  listed.push_back(QStringLiteral("TOLVARA 2.tolvarasync"));
  host.listAnswer = listed;

  FilesAppSyncBackend folder("grant-1", "Dropbox", false);
  const auto copies = folder.conflictCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].name, "TOLVARA 2.tolvarasync");
  for (const QString& name : hostile) folder.removeConflictCopy({name.toStdString(), {}});
  for (const auto& call : host.calls) {
    if (call.method == "read" || call.method == "delete") {
      EXPECT_EQ(call.arguments.value("name").toString(), "TOLVARA 2.tolvarasync");
    }
  }
  EXPECT_EQ(host.methods(), (std::vector<QString>{"list", "read"}));
}

TEST(FilesAppSyncBackend, BuiltFromTheSyncSettings) {
  EXPECT_FALSE(FilesAppSyncBackend::fromSettings(std::nullopt, "x", "file", "Box"));
  EXPECT_FALSE(FilesAppSyncBackend::fromSettings("  ", "x", "file", "Box"));
  const auto named = FilesAppSyncBackend::fromSettings(" g ", " Work ", "file", "Box");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->bookmark(), "g");
  EXPECT_EQ(named->label(), "Work");
  EXPECT_TRUE(named->fileMode());
  const auto fallback = FilesAppSyncBackend::fromSettings("g", " ", "folder", "Box");
  EXPECT_EQ(fallback->label(), "Box");
  EXPECT_FALSE(fallback->fileMode());
  EXPECT_EQ(toString(PickMode::folder), "PickMode.folder");
}

}  // namespace
}  // namespace tolvara

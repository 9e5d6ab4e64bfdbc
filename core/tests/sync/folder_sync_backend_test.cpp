#include "sync/folder_sync_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

template <typename Action>
SyncBackendException backendError(Action action) {
  try {
    action();
  } catch (const SyncBackendException& error) {
    return error;
  }
  ADD_FAILURE() << "no SyncBackendException";
  return SyncBackendException("", false);
}

TEST(SyncConflictCopyNameTest, RecognisesCopiesBesideTheSyncFile) {
  const struct {
    const char* name;
    bool copy;
  } cases[] = {
      {"TOLVARA.tolvarasync", false},
      {"TOLVARA 2.tolvarasync", true},
      {"TOLVARA (conflicted copy 2026-03-01).tolvarasync", true},
      {"TOLVARA-2026-03-01.tolvarasync", true},
      {"TOLVARA.tolvarasync.tolvarasync", true},
      {"tolvara.tolvarasync", false},
      {"TOLVARA 2.TOLVARASYNC", false},
      {".TOLVARA.tolvarasync.check", false},
      {".TOLVARA.tolvarasync.1a2b3c4d.tmp", false},
      {".TOLVARA 2.tolvarasync", false},
      {"TOLVARA 2.tolvarasync.tmp", false},
      {"Other.tolvarasync", false},
      // Path parts never make a copy's name, whoever listed it.
      {"TOLVARA/../x.tolvarasync", false},
      {"TOLVARA sub/x.tolvarasync", false},
      {"TOLVARA\\..\\x.tolvarasync", false},
      {"TOLVARA\\x.tolvarasync", false},
      {"TOLVARA ../x.tolvarasync", false},
      {"TOLVARA ...tolvarasync", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSyncConflictCopyName(c.name), c.copy) << c.name;
  using namespace std::string_literals;
  EXPECT_FALSE(isSyncConflictCopyName("TOLVARA 2\0/x.tolvarasync"s));
  EXPECT_FALSE(isSyncConflictCopyName("TOLVARA 2\0.tolvarasync"s));
  EXPECT_EQ(SyncConflict().what(),
            std::string("SyncConflict: the sync file changed while TOLVARA was writing it"));
  EXPECT_EQ(SyncBackendException("Nope.", true).toString(), "SyncBackendException: Nope.");
}

TEST(FolderSyncBackendTest, WritesOnlyAgainstTheCurrentVersion) {
  TempFolder temp;
  FolderSyncBackend backend(temp.path());
  EXPECT_FALSE(backend.atomicWrites());
  EXPECT_EQ(backend.read(), std::nullopt);

  const std::optional<std::string> first = backend.write(bytesOf("one"), std::nullopt);
  ASSERT_TRUE(first.has_value());
  struct stat info {};
  ASSERT_EQ(::stat((temp / "TOLVARA.tolvarasync").c_str(), &info), 0);
  EXPECT_EQ(*first, std::to_string(static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000 +
                                   info.st_mtim.tv_nsec / 1000) +
                        ":3");
  EXPECT_THROW((void)backend.write(bytesOf("two"), std::nullopt), SyncConflict);
  EXPECT_THROW((void)backend.write(bytesOf("two"), std::string("0:3")), SyncConflict);

  const std::optional<SyncBlob> blob = backend.read();
  ASSERT_TRUE(blob.has_value());
  EXPECT_EQ(blob->bytes, bytesOf("one"));
  EXPECT_EQ(blob->version, first);
  const std::optional<std::string> second = backend.write(bytesOf("four"), blob->version);
  EXPECT_NE(second, first);
  EXPECT_EQ(temp.read("TOLVARA.tolvarasync"), "four");

  // Another program changed the file: the old tag no longer fits.
  temp.write("TOLVARA.tolvarasync", "changed elsewhere");
  EXPECT_THROW((void)backend.write(bytesOf("five"), second), SyncConflict);
  EXPECT_EQ(temp.read("TOLVARA.tolvarasync"), "changed elsewhere");
  EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"TOLVARA.tolvarasync"});

  // An empty file counts as no file.
  temp.write("TOLVARA.tolvarasync", "");
  EXPECT_EQ(backend.read(), std::nullopt);
  EXPECT_TRUE(backend.write(bytesOf("six"), std::nullopt).has_value());
  EXPECT_EQ(temp.read("TOLVARA.tolvarasync"), "six");
}

TEST(FolderSyncBackendTest, TwoDevicesOnOneVersionCannotBothWrite) {
  TempFolder temp;
  FolderSyncBackend seed(temp.path());
  const std::optional<std::string> stale = seed.write(bytesOf("base"), std::nullopt);
  ASSERT_TRUE(stale.has_value());
  // Many rounds of same-sized writes, quicker than the file system's clock moves.
  for (int round = 0; round < 50; ++round) {
    FolderSyncBackend first(temp.path());
    FolderSyncBackend second(temp.path());
    const std::optional<std::string> version = first.read()->version;
    ASSERT_EQ(second.read()->version, version);
    const std::string mine = "A" + std::to_string(round % 10) + "xx";
    const std::string theirs = "B" + std::to_string(round % 10) + "xx";
    ASSERT_TRUE(first.write(bytesOf(mine), version).has_value());
    EXPECT_THROW((void)second.write(bytesOf(theirs), version), SyncConflict) << round;
    EXPECT_THROW((void)seed.write(bytesOf(theirs), stale), SyncConflict) << round;
    ASSERT_EQ(temp.read("TOLVARA.tolvarasync"), mine) << round;
  }
  // Nothing new in a folder: a second first write loses too.
  TempFolder empty;
  FolderSyncBackend a(empty.path());
  FolderSyncBackend b(empty.path());
  ASSERT_TRUE(a.write(bytesOf("a"), std::nullopt).has_value());
  EXPECT_THROW((void)b.write(bytesOf("b"), std::nullopt), SyncConflict);
  EXPECT_EQ(empty.read("TOLVARA.tolvarasync"), "a");
}

TEST(FolderSyncBackendTest, WritesThroughAHiddenTemporaryFile) {
  TempFolder temp;
  std::vector<std::uint32_t> drawn;
  auto random = [&] {
    drawn.push_back(0x00abcdefu);
    return 0x00abcdefu;
  };
  FolderSyncBackend backend(temp.path(), "TOLVARA.tolvarasync", random);

  // Something already under the temporary name is never written through.
  fs::create_directory(temp / ".TOLVARA.tolvarasync.abcdef.tmp");
  const SyncBackendException busy =
      backendError([&] { (void)backend.write(bytesOf("x"), std::nullopt); });
  EXPECT_EQ(busy.message(),
            "Could not write " + (temp / "TOLVARA.tolvarasync").string() + ": File exists");
  EXPECT_TRUE(busy.retryable());
  EXPECT_FALSE(fs::exists(temp / "TOLVARA.tolvarasync"));
  fs::remove(temp / ".TOLVARA.tolvarasync.abcdef.tmp");

  // An empty folder in the file's place is replaced (the delete-then-rename fallback).
  fs::create_directory(temp / "TOLVARA.tolvarasync");
  ASSERT_TRUE(backend.write(bytesOf("x"), std::nullopt).has_value());
  EXPECT_EQ(temp.read("TOLVARA.tolvarasync"), "x");
  EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"TOLVARA.tolvarasync"});
  EXPECT_EQ(drawn.size(), 2u);
}

TEST(FolderSyncBackendTest, ChecksTheFolderAndReportsAMissingOne) {
  TempFolder temp;
  FolderSyncBackend backend(temp.path());
  backend.check();
  EXPECT_TRUE(namesIn(temp.path()).empty());

  const fs::path gone = temp / "gone";
  FolderSyncBackend missing(gone);
  const SyncBackendException checkError = backendError([&] { missing.check(); });
  EXPECT_EQ(checkError.message(), "The folder " + gone.string() + " does not exist.");
  EXPECT_FALSE(checkError.retryable());
  const SyncBackendException readError = backendError([&] { (void)missing.read(); });
  EXPECT_EQ(readError.message(),
            "The folder " + gone.string() +
                " is not there. Is the cloud app running and the drive connected?");
  EXPECT_TRUE(readError.retryable());

  temp.write("plain", "a file, not a folder");
  FolderSyncBackend notAFolder(temp / "plain");
  const SyncBackendException denied = backendError([&] { notAFolder.check(); });
  EXPECT_EQ(denied.message(),
            "TOLVARA may not write in " + (temp / "plain").string() + ": Not a directory");
  EXPECT_FALSE(denied.retryable());
  EXPECT_EQ(backendError([&] { (void)notAFolder.read(); }).message(),
            "The folder " + (temp / "plain").string() +
                " is not there. Is the cloud app running and the drive connected?");

  fs::create_directory(temp / "TOLVARA.tolvarasync");
  const SyncBackendException unreadable = backendError([&] { (void)backend.read(); });
  EXPECT_EQ(unreadable.message(),
            "Could not read " + (temp / "TOLVARA.tolvarasync").string() + ": Is a directory");
  EXPECT_TRUE(unreadable.retryable());
}

TEST(FolderSyncBackendTest, ListsAndRemovesCopiesLeftByOtherPrograms) {
  TempFolder temp;
  temp.write("TOLVARA.tolvarasync", "main");
  temp.write("TOLVARA (conflicted copy).tolvarasync", "copy one");
  temp.write("TOLVARA 2.tolvarasync", "copy two");
  temp.write(".TOLVARA.tolvarasync.0badf00d.tmp", "half written");
  temp.write(".TOLVARA.tolvarasync.check", "N");
  temp.write("tolvara.tolvarasync", "other case");
  fs::create_directory(temp / "TOLVARA dir.tolvarasync");
  TempFolder outside;
  outside.write("secret.tolvarasync", "not ours");
  fs::create_symlink(outside / "secret.tolvarasync", temp / "TOLVARA link.tolvarasync");

  FolderSyncBackend backend(temp.path());
  std::vector<SyncSideCopy> copies = backend.conflictCopies();
  std::sort(copies.begin(), copies.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].name, "TOLVARA (conflicted copy).tolvarasync");
  EXPECT_EQ(copies[0].bytes, bytesOf("copy one"));
  EXPECT_EQ(copies[1].name, "TOLVARA 2.tolvarasync");

  backend.removeConflictCopy(copies[0]);
  backend.removeConflictCopy(SyncSideCopy{"TOLVARA.tolvarasync", {}});
  backend.removeConflictCopy(SyncSideCopy{".TOLVARA.tolvarasync.check", {}});
  EXPECT_FALSE(fs::exists(temp / "TOLVARA (conflicted copy).tolvarasync"));
  EXPECT_EQ(temp.read("TOLVARA.tolvarasync"), "main");
  EXPECT_TRUE(fs::exists(temp / ".TOLVARA.tolvarasync.check"));
  backend.removeConflictCopy(copies[0]);  // already gone: nothing happens
  // A cloud app put another copy under the merged one's name since: it holds writes nobody
  // merged, so it stays.
  temp.write("TOLVARA 2.tolvarasync", "copy two, written again");
  backend.removeConflictCopy(copies[1]);
  EXPECT_EQ(temp.read("TOLVARA 2.tolvarasync"), "copy two, written again");

  // A copy's name is an entry of the folder, never a path out of it.
  fs::create_directory(temp / "TOLVARA sub");
  const std::string escape =
      "TOLVARA sub/../../" + outside.path().filename().string() + "/secret.tolvarasync";
  ASSERT_TRUE(fs::exists(temp / escape));
  backend.removeConflictCopy(SyncSideCopy{escape, {}});
  EXPECT_EQ(outside.read("secret.tolvarasync"), "not ours");
}

// A file of `size` bytes that takes no disk: a hole.
void makeSparse(const fs::path& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST(FolderSyncBackendTest, ReadsOnlyRegularFilesOfASyncFilesSize) {
  const off_t tooLarge = static_cast<off_t>(kFolderSyncFileMaxSize) + 1;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string reason;
  } cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "Is not a regular file"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "Is a link, which TOLVARA does not follow"},
      {"a link to a sync file",
       [](const fs::path& p) {
         std::ofstream(p.parent_path() / "elsewhere") << "sealed";
         fs::create_symlink(p.parent_path() / "elsewhere", p);
       },
       "Is a link, which TOLVARA does not follow"},
      {"a file over the envelope's bound", [&](const fs::path& p) { makeSparse(p, tooLarge); },
       "Is larger than a sync file can be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path path = temp / "TOLVARA.tolvarasync";
    c.make(path);
    FolderSyncBackend backend(temp.path());
    const SyncBackendException error = backendError([&] { (void)backend.read(); });
    EXPECT_EQ(error.message(), "Could not read " + path.string() + ": " + c.reason);
    EXPECT_TRUE(error.retryable());

    // The same beside the sync file: skipped, and the genuine copy is still read.
    TempFolder side;
    c.make(side / "TOLVARA bad.tolvarasync");
    side.write("TOLVARA 2.tolvarasync", "copy");
    FolderSyncBackend sideBackend(side.path());
    const std::vector<SyncSideCopy> copies = sideBackend.conflictCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].name, "TOLVARA 2.tolvarasync");
  }
}

TEST(FolderSyncBackendTest, OnePassReadsABoundedNumberOfCopiesSmallestFirst) {
  TempFolder temp;
  temp.write("TOLVARA.tolvarasync", "main");
  const std::size_t made = kFolderSyncCopiesPerPass + 4;
  for (std::size_t i = 0; i < made; ++i) {
    // Sizes fall as the names rise, so the order read is not the order listed by name.
    temp.write("TOLVARA " + std::to_string(100 + i) + ".tolvarasync", std::string(made - i, 'x'));
  }
  FolderSyncBackend backend(temp.path());
  const std::vector<SyncSideCopy> copies = backend.conflictCopies();
  ASSERT_EQ(copies.size(), kFolderSyncCopiesPerPass);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(copies[i].bytes.size(), i + 1);
    EXPECT_EQ(copies[i].name, "TOLVARA " + std::to_string(100 + made - 1 - i) + ".tolvarasync");
  }
  // Merged copies leave room for the rest on the next pass.
  for (const SyncSideCopy& copy : copies) backend.removeConflictCopy(copy);
  EXPECT_EQ(backend.conflictCopies().size(), made - kFolderSyncCopiesPerPass);
}

// A pass takes the copies one at a time and lets each one's bytes go as it reads them; what it
// removes afterwards is still only a copy that holds what was read.
TEST(FolderSyncBackendTest, HandsCopiesOverOneAtATimeAndRemovesOnlyThoseUnchangedSince) {
  TempFolder temp;
  temp.write("TOLVARA.tolvarasync", "main");
  temp.write("TOLVARA 3.tolvarasync", "three");
  temp.write("TOLVARA 2.tolvarasync", "two");
  temp.write("TOLVARA 4.tolvarasync", "four!");
  FolderSyncBackend backend(temp.path());
  std::vector<SyncSideCopy> merged;
  std::vector<std::string> read;
  backend.eachConflictCopy([&](SyncSideCopy& copy) {
    read.push_back(std::string(copy.bytes.begin(), copy.bytes.end()));
    std::vector<std::uint8_t>().swap(copy.bytes);  // let go of, as a merge does
    merged.push_back(std::move(copy));
  });
  EXPECT_EQ(read, (std::vector<std::string>{"two", "three", "four!"}));
  ASSERT_EQ(merged.size(), 3u);

  // Written again since, to the same size: it holds writes nobody merged, so it stays.
  temp.write("TOLVARA 3.tolvarasync", "THREE");
  for (const SyncSideCopy& copy : merged) backend.removeConflictCopy(copy);
  EXPECT_FALSE(fs::exists(temp / "TOLVARA 2.tolvarasync"));
  EXPECT_FALSE(fs::exists(temp / "TOLVARA 4.tolvarasync"));
  EXPECT_EQ(temp.read("TOLVARA 3.tolvarasync"), "THREE");
  EXPECT_EQ(temp.read("TOLVARA.tolvarasync"), "main");
}

// A look takes the file's status only; it answers the version the next read answers.
TEST(FolderSyncBackendTest, ALookGivesTheVersionAReadWouldGive) {
  TempFolder temp;
  FolderSyncBackend backend(temp.path());
  EXPECT_EQ(backend.lookVersion(), (SyncVersionLook{true, std::nullopt}));
  temp.write("TOLVARA.tolvarasync", "");
  EXPECT_EQ(backend.lookVersion(), (SyncVersionLook{true, std::nullopt})) << "empty: no file";

  const auto written = backend.write(bytesOf("mine"), std::nullopt);
  EXPECT_EQ(backend.lookVersion(), (SyncVersionLook{true, written}));
  FolderSyncBackend other(temp.path());
  const auto theirs = other.write(bytesOf("another device's"), written);
  EXPECT_EQ(backend.lookVersion(), (SyncVersionLook{true, theirs}));
  EXPECT_EQ(backend.read()->version, theirs);

  // A link or a folder in the file's place: only a pass can say what is wrong.
  fs::remove(temp / "TOLVARA.tolvarasync");
  fs::create_directory(temp / "TOLVARA.tolvarasync");
  EXPECT_FALSE(backend.lookVersion().known);

  const fs::path gone = temp / "gone";
  const SyncBackendException missing =
      backendError([&] { (void)FolderSyncBackend(gone).lookVersion(); });
  EXPECT_EQ(missing.message(),
            "The folder " + gone.string() +
                " is not there. Is the cloud app running and the drive connected?");
  EXPECT_TRUE(missing.retryable());
}

TEST(FolderSyncBackendTest, TheVersionBelongsToTheBytesRead) {
  TempFolder temp;
  FolderSyncBackend writer(temp.path());
  ASSERT_TRUE(writer.write(bytesOf("old bytes"), std::nullopt).has_value());

  // Another device's file is renamed into place after the read: the bytes answered come with
  // their own file's version, never with the newcomer's (the old ones would be refused by the
  // next write; here the read starts again and answers the newcomer whole).
  FolderSyncBackend reader(temp.path());
  std::optional<std::string> newer;
  bool fired = false;
  reader.afterReadForTest([&] {
    if (std::exchange(fired, true)) return;
    FolderSyncBackend other(temp.path());
    newer = other.write(bytesOf("newer, longer bytes"), other.read()->version);
  });
  const std::optional<SyncBlob> blob = reader.read();
  ASSERT_TRUE(blob.has_value());
  ASSERT_TRUE(newer.has_value());
  if (blob->bytes == bytesOf("old bytes")) {
    EXPECT_NE(blob->version, newer);
    EXPECT_THROW((void)reader.write(bytesOf("mine"), blob->version), SyncConflict);
    EXPECT_EQ(temp.read("TOLVARA.tolvarasync"), "newer, longer bytes");
  } else {
    EXPECT_EQ(blob->bytes, bytesOf("newer, longer bytes"));
    EXPECT_EQ(blob->version, newer);
  }

  // Written in place while being read: the read starts again and answers the new bytes with
  // their own version.
  fired = false;
  reader.afterReadForTest([&] {
    if (std::exchange(fired, true)) return;
    std::ofstream(temp / "TOLVARA.tolvarasync", std::ios::trunc) << "rewritten in place";
  });
  const std::optional<SyncBlob> again = reader.read();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->bytes, bytesOf("rewritten in place"));
  EXPECT_TRUE(reader.write(bytesOf("mine"), again->version).has_value());
  EXPECT_EQ(temp.read("TOLVARA.tolvarasync"), "mine");

  // A file that never holds still is given up on for this pass, not paired with anything.
  int rewrites = 0;
  std::function<void()> keepChanging = [&] {
    std::ofstream(temp / "TOLVARA.tolvarasync", std::ios::trunc) << std::string(++rewrites, 'z');
  };
  reader.afterReadForTest(keepChanging);
  const SyncBackendException busy = backendError([&] { (void)reader.read(); });
  EXPECT_EQ(busy.message(), "Could not read " + (temp / "TOLVARA.tolvarasync").string() +
                                ": It kept changing while TOLVARA read it");
  EXPECT_TRUE(busy.retryable());
}

}  // namespace
}  // namespace tolvara

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/app_storage.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;

class AppStorageTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::atomic<int> waits{0};
  fs::path root() const { return fs::path(dir.path().toStdString()) / "tolvara"; }
  std::shared_ptr<AppStorage> storage = openAppStorage(root());
  AppStorage quick{root(), [this](std::chrono::milliseconds) { ++waits; }};

  void put(const std::string& name, const std::string& text) {
    std::ofstream(root() / name) << text;
  }
  std::string text(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(AppStorageTest, OpeningMakesTheFolderWithItsMediaFolder) {
  EXPECT_TRUE(fs::is_directory(root() / "media"));
}

TEST_F(AppStorageTest, ReadsOnlyJsonObjects) {
  put("array.json", "[1,2]");
  put("cut.json", "{");
  put("object.json", R"({"demo": true})");
  EXPECT_EQ(storage->readJson("missing.json"), std::nullopt);
  EXPECT_EQ(storage->readJson("array.json"), std::nullopt);
  EXPECT_EQ(storage->readJson("cut.json"), std::nullopt);
  EXPECT_EQ(storage->readJson("object.json"), Json({{"demo", true}}));
}

TEST_F(AppStorageTest, WritesTwoSpaceJsonWithoutFinalBreakAndKeepsText) {
  storage->writeJson("state.json", Json{{"name", "Caf\xC3\xA9"}, {"list", {1}}});
  EXPECT_EQ(text(root() / "state.json"),
            "{\n  \"name\": \"Caf\xC3\xA9\",\n  \"list\": [\n    1\n  ]\n}");
  EXPECT_FALSE(fs::exists(root() / "state.json.tmp"));
}

TEST_F(AppStorageTest, WritesOfOneNameLandInCallOrder) {
  for (int i = 0; i < 3; ++i) storage->writeJson("order.json", Json{{"n", i}});
  EXPECT_EQ(storage->readJson("order.json"), Json({{"n", 2}}));
}

TEST_F(AppStorageTest, AWriteThatCannotSucceedFailsWithoutWaiting) {
  // A folder where the file's lock belongs: waiting would not help, so nothing is retried.
  fs::create_directories(root() / "blocked.json.lock" / "x");
  EXPECT_THROW(quick.writeJson("blocked.json", Json::object()), fs::filesystem_error);
  EXPECT_EQ(waits, 0);
  EXPECT_FALSE(fs::exists(root() / "blocked.json"));
}

TEST_F(AppStorageTest, DamagedFileIsCopiedBesideItself) {
  put("settings.json", "{oops");
  EXPECT_TRUE(storage->keepDamagedCopy("settings.json"));
  EXPECT_EQ(text(root() / "settings.json.bad"), "{oops");
  EXPECT_FALSE(storage->keepDamagedCopy("absent.json"));
}

TEST_F(AppStorageTest, MediaFilesStayInsideTheMediaFolder) {
  const fs::path a = storage->saveMedia("stem", "jpg", "abc");
  const fs::path b = storage->saveMedia("stem", ".jpg", "abcd");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.filename(), "stem.jpg");
  EXPECT_EQ(storage->readMedia(a), "abcd");

  fs::create_directories(root() / "media" / "sub");
  std::ofstream(root() / "media" / "sub" / "hidden.bin") << "0123456789";
  EXPECT_EQ(storage->mediaBytes(), 4u);  // files in subfolders do not count

  put("outside.txt", "keep");
  storage->deleteMedia(root() / "outside.txt");
  storage->deleteMedia(root() / "media");
  storage->deleteMedia(root() / "media" / ".." / "outside.txt");
  EXPECT_TRUE(fs::exists(root() / "outside.txt"));
  EXPECT_TRUE(fs::is_directory(root() / "media"));
  storage->deleteMedia(a);
  EXPECT_FALSE(fs::exists(a));
}

TEST_F(AppStorageTest, ListsMediaFilesWithoutFollowingLinks) {
  storage->saveMedia("one", "png", "x");
  fs::create_symlink(root() / "media" / "one.png", root() / "media" / "link.png");
  const auto files = listMediaFiles(root());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path.filename(), "one.png");
  EXPECT_TRUE(listMediaFiles(root() / "nowhere").empty());
}

TEST_F(AppStorageTest, ExpiredShareCopiesGoAndEmptyFoldersDeepestFirst) {
  const fs::path temp = fs::path(dir.path().toStdString()) / "tmp";
  const fs::path share = temp / "tolvara-share";
  fs::create_directories(share / "a" / "b");
  std::ofstream(share / "a" / "b" / "old.jpg") << "x";
  std::ofstream(share / "edge.jpg") << "x";
  std::ofstream(share / "new.jpg") << "x";
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(share / "a" / "b" / "old.jpg", now - std::chrono::hours(30));
  fs::last_write_time(share / "edge.jpg", now - std::chrono::hours(24));
  fs::last_write_time(share / "new.jpg", now - std::chrono::hours(1));

  EXPECT_EQ(deleteExpiredShareExports(std::chrono::hours(24), now, temp), 1u);
  EXPECT_FALSE(fs::exists(share / "a"));        // emptied by removing "b" first
  EXPECT_TRUE(fs::exists(share / "edge.jpg"));  // exactly the age limit stays
  EXPECT_TRUE(fs::exists(share / "new.jpg"));
  EXPECT_TRUE(fs::is_directory(share));
  EXPECT_EQ(deleteExpiredShareExports(std::chrono::hours(24), now, temp / "none"), 0u);
}

TEST_F(AppStorageTest, FilesExist) {
  const fs::path a = storage->saveMedia("a", "png", "x");
  EXPECT_TRUE(filesExist({}));
  EXPECT_TRUE(filesExist({a}));
  EXPECT_FALSE(filesExist({a, root() / "media" / "b.png"}));
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

// Sets the process's file-creation mask for a test, to the common 022 that leaves new files
// readable by everyone unless the code asks otherwise.
class OpenUmask {
 public:
  OpenUmask() : previous_(::umask(022)) {}
  OpenUmask(const OpenUmask&) = delete;
  OpenUmask& operator=(const OpenUmask&) = delete;
  ~OpenUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// Other users of the machine must not read posts, accounts or media: what the storage makes is
// the user's alone from the moment it exists (folders 0700, files 0600), parents it had to
// make included.
TEST(DataFolder, EverythingItMakesIsPrivate) {
  QTemporaryDir dir;
  const fs::path base = dir.path().toStdString();
  const fs::path root = base / "share" / "tolvara";
  OpenUmask umask;
  const auto storage = openAppStorage(root);
  storage->writeJson("settings.json", Json{{"a", 1}});
  const fs::path media = storage->saveMedia("photo", "jpg", "bytes");
  const struct {
    fs::path path;
    unsigned mode;
  } cases[] = {
      {base / "share", 0700},
      {root, 0700},
      {root / "media", 0700},
      {root / "settings.json", 0600},
      {root / "settings.json.lock", 0600},
      {media, 0600},
  };
  for (const auto& c : cases) EXPECT_EQ(modeOf(c.path), c.mode) << c.path;
}

// A data folder an older build made open to everyone is closed at the next opening: every
// folder and file in it, lock files included; a link is not followed to what lies outside.
TEST(DataFolder, AnOlderOpenFolderIsTightenedAtOpening) {
  QTemporaryDir dir;
  const fs::path base = dir.path().toStdString();
  const fs::path root = base / "tolvara";
  {
    OpenUmask umask;
    fs::create_directories(root / "media");
    fs::create_directories(root / "fonts" / "previews");
    for (const char* name : {"posts.json", "posts.json.lock", "accounts.json", "media/a.jpg",
                             "fonts/previews/p.png"}) {
      std::ofstream(root / name) << "x";
    }
    std::ofstream(base / "elsewhere.txt") << "x";
  }
  fs::permissions(root / "accounts.json", fs::perms(0640));
  fs::create_symlink(base / "elsewhere.txt", root / "link.txt");
  ASSERT_EQ(modeOf(root), 0755u);

  (void)openAppStorage(root);
  const struct {
    const char* name;
    unsigned mode;
  } cases[] = {
      {"", 0700},
      {"media", 0700},
      {"fonts", 0700},
      {"fonts/previews", 0700},
      {"posts.json", 0600},
      {"posts.json.lock", 0600},
      {"accounts.json", 0600},
      {"media/a.jpg", 0600},
      {"fonts/previews/p.png", 0600},
  };
  for (const auto& c : cases) EXPECT_EQ(modeOf(root / c.name), c.mode) << c.name;
  EXPECT_EQ(modeOf(base / "elsewhere.txt"), 0644u);
}

TEST(DataFolder, FollowsXdgDataHome) {
  QTemporaryDir home;
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  EXPECT_EQ(defaultDataFolder(), fs::path(home.path().toStdString()) / "tolvara");
  qputenv("XDG_DATA_HOME", previous);
}

}  // namespace
}  // namespace tolvara

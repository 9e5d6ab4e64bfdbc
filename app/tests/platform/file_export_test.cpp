// Exported files into a temporary Downloads folder: safe names, hostile names kept inside the
// folder, free names, and the reveal of the first file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <set>

#include "platform/file_export.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;

TEST(FileExportNames, SafeNames) {
  const std::string hundred(100, 'b');
  struct Case {
    std::string input;
    std::string safe;
  };
  const std::vector<Case> cases = {
      {"a.jpg", "a.jpg"},
      {". . ..", "TOLVARA"},
      {"report.final.json", "report.final.json"},
      {".profile", ".profile"},
      {"what?\nnow  here.png", "what now here.png"},
      {hundred + ".png", std::string(80, 'b') + ".png"},
      {"", "TOLVARA"},
      // Hostile names: separators, parents, control characters, odd extensions.
      {"..", "TOLVARA"},
      {"../../etc/passwd", ".. .. etc passwd"},
      {"..\\..\\win.ini", ".. .. win.ini"},
      {"/", "TOLVARA"},
      {"card\x01\x7f.png", "card.png"},
      {"x.sh;rm", "x.sh;rm"},
      {"photo.p/ng", "photo.p ng"},
      {"photo.jpg  .", "photo.jpg"},
      {"name.verylongext", "name.verylongext"},
      {"\xff\xfe.png", "\xef\xbf\xbd\xef\xbf\xbd.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExport::safeName(c.input), c.safe) << c.input;
  }
}

class FileExportTest : public ::testing::Test {
 protected:
  FileExportOptions options() {
    FileExportOptions o;
    o.downloads = fs::path(downloads.path().toStdString());
    o.reveal = [this](const fs::path& path) {
      revealed.push_back(path);
      return true;
    };
    return o;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  QTemporaryDir downloads;
  std::vector<fs::path> revealed;
};

TEST_F(FileExportTest, WritesIntoItsFolderUnderFreeNamesAndRevealsTheFirst) {
  const auto first = FileExport::save("Text cards", {{"a.jpg", "one", "image/jpeg"}}, options());
  const auto second = FileExport::save(
      "Text cards", {{"a.jpg", "two", "image/jpeg"}, {"b", "three", ""}}, options());
  const fs::path folder = fs::path(downloads.path().toStdString()) / "TOLVARA" / "Text cards";
  EXPECT_EQ(first.folder, folder);
  EXPECT_EQ(first.files, std::vector<fs::path>{folder / "a.jpg"});
  EXPECT_EQ(second.files, (std::vector<fs::path>{folder / "a (2).jpg", folder / "b"}));
  EXPECT_EQ(read(folder / "a.jpg"), "one");
  EXPECT_EQ(read(folder / "a (2).jpg"), "two");
  EXPECT_EQ(revealed, (std::vector<fs::path>{folder / "a.jpg", folder / "a (2).jpg"}));
  std::set<std::string> names;  // nothing left over from writing
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"a.jpg", "a (2).jpg", "b"}));

  (void)FileExport::save("Text cards", {}, options());
  EXPECT_EQ(revealed.size(), 2u);  // nothing written, nothing shown
}

TEST_F(FileExportTest, HostileNamesStayInsideTheChosenFolder) {
  const fs::path root = fs::path(downloads.path().toStdString());
  const auto result = FileExport::save(
      "../../outside",
      {{"../../../escape.txt", "x", ""}, {"..", "y", ""}, {"/etc/passwd", "z", ""}}, options());
  EXPECT_EQ(result.folder, root / "TOLVARA" / ".. .. outside");
  for (const auto& path : result.files) {
    EXPECT_EQ(path.parent_path(), result.folder) << path;
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(root / "escape.txt"));
  EXPECT_FALSE(fs::exists(root.parent_path() / "outside"));
}

TEST_F(FileExportTest, AllNumberedNamesTakenFallsBackToTheTime) {
  const fs::path folder = fs::path(downloads.path().toStdString()) / "TOLVARA" / "Full";
  fs::create_directories(folder);
  std::ofstream(folder / "x.png") << "taken";
  for (int n = 2; n <= 999; ++n) {
    std::ofstream(folder / ("x (" + std::to_string(n) + ").png")) << "taken";
  }
  auto o = options();
  o.clock = [] { return *parseTimestamp("2026-03-05T10:00:00Z"); };
  const auto result = FileExport::save("Full", {{"x.png", "new", ""}}, o);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].filename(), "x 1772704800000.png");
  EXPECT_EQ(read(result.files[0]), "new");
}

}  // namespace
}  // namespace tolvara

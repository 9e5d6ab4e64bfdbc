// The limits of the in-memory ZIP reader under Word packages: per part, per package, and the
// number of parts.
#include <gtest/gtest.h>

#include "documents/docx_test_package.h"
#include "documents/zip_package.h"

namespace tolvara {
namespace {

using testing_support::zipPackage;

ZipPackageError::Kind openFailure(const std::string& bytes, ZipLimits limits) {
  try {
    ZipPackage package(bytes, limits);
  } catch (const ZipPackageError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "opened";
  return ZipPackageError::Kind::notZip;
}

TEST(ZipPackage, ReadsFilesByFullNameAndSkipsFolders) {
  const std::string bytes =
      zipPackage({{"word/document.xml", "<d/>"}, {"word/media/", ""}, {"word/empty", ""}});
  ZipPackage package(bytes);
  EXPECT_EQ(package.read("word/document.xml"), "<d/>");
  EXPECT_EQ(package.read("word/empty"), "");
  EXPECT_FALSE(package.contains("word/media/"));
  EXPECT_EQ(package.read("document.xml"), std::nullopt);
}

TEST(ZipPackage, LimitsHold) {
  const std::string bytes = zipPackage({{"a", std::string(600, 'a')},
                                        {"b", std::string(600, 'b')},
                                        {"big", std::string(5000, 'c')}});
  {
    // A part over the per-part limit reads as absent, the others still read.
    ZipPackage package(bytes, {.maxEntries = 10, .maxEntryBytes = 1000, .maxTotalBytes = 1 << 20});
    EXPECT_EQ(package.read("big"), std::nullopt);
    EXPECT_EQ(package.read("a")->size(), 600u);
    // A reader's own budget for one part holds as the per-part limit does.
    EXPECT_EQ(package.readPart("a", 599).status, ZipPart::Status::tooLarge);
    EXPECT_EQ(package.readPart("a", 600).bytes.size(), 600u);
    EXPECT_EQ(package.readPart("a", 5000).status, ZipPart::Status::ok);
    EXPECT_EQ(package.readPart("big", 1 << 20).status, ZipPart::Status::tooLarge);
  }
  {
    // The total counts every read: the second part overdraws it.
    ZipPackage package(bytes, {.maxEntries = 10, .maxEntryBytes = 1000, .maxTotalBytes = 1000});
    EXPECT_EQ(package.read("a")->size(), 600u);
    try {
      (void)package.read("b");
      ADD_FAILURE() << "read beyond the total";
    } catch (const ZipPackageError& e) {
      EXPECT_EQ(e.kind(), ZipPackageError::Kind::tooLarge);
    }
  }
  EXPECT_EQ(openFailure(bytes, {.maxEntries = 2}), ZipPackageError::Kind::tooManyEntries);
  EXPECT_EQ(openFailure("PK\x03\x04 not really", {}), ZipPackageError::Kind::notZip);
}

TEST(ZipPackage, SaysWhyAPartCannotBeRead) {
  std::string bytes = zipPackage({{"a", "the first part"}, {"big", std::string(5000, 'c')}});
  // A wrong checksum in the central directory: the data inflates, then fails its check.
  const auto central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x5A);
  ZipPackage package(bytes, {.maxEntries = 10, .maxEntryBytes = 1000, .maxTotalBytes = 1 << 20});

  const ZipPart damaged = package.readPart("a");
  EXPECT_EQ(damaged.status, ZipPart::Status::damaged);
  EXPECT_EQ(damaged.detail, "CRC error");
  EXPECT_EQ(package.read("a"), std::nullopt);
  EXPECT_EQ(package.readPart("big").status, ZipPart::Status::tooLarge);
  EXPECT_EQ(package.readPart("nothing").status, ZipPart::Status::missing);

  const std::string sound = zipPackage({{"a", "the first part"}});
  ZipPackage whole(sound);
  const ZipPart read = whole.readPart("a");
  EXPECT_EQ(read.status, ZipPart::Status::ok);
  EXPECT_EQ(read.bytes, "the first part");
}

}  // namespace
}  // namespace tolvara

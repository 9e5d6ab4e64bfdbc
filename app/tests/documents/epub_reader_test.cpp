#include <gtest/gtest.h>
#include <zip.h>

#include "document_description.h"
#include "documents/document_fixtures.h"
#include "documents/epub_reader.h"

namespace tolvara {
namespace {

using testing_support::describe;
using testing_support::fixtureBytes;
using Lines = std::vector<std::string>;

// Writes a ZIP package in memory with libzip: name and content of each entry, stored.
QByteArray zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, content] : entries) {
    zip_source_t* data = zip_source_buffer_create(content.data(), content.size(), 0, &error);
    const auto index = zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  zip_close(archive);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  const auto size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  QByteArray out(static_cast<qsizetype>(size), '\0');
  zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

const std::string kContainer =
    "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>";

std::string packageWithSpine(const std::string& spine) {
  return "<package><manifest><item id=\"c\" href=\"c.xhtml\" "
         "media-type=\"application/xhtml+xml\"/></manifest>"
         "<spine>" +
         spine + "</spine></package>";
}

TEST(Epub, ReadsTheSpineInOrderWithPicturesAndOneSetOfWarnings) {
  const auto document = readEpub(fixtureBytes("book.epub"));
  EXPECT_EQ(describe(document.blocks),
            (Lines{"H1 Chapter One", "P It was a fine day.",
                   "IMG image/png alt=A grey cat name=cat.png", "H2 Chapter Two", "P The end."}));
  EXPECT_EQ(
      document.warnings,
      (Lines{
          "2 pictures were left out (missing, on the web, or in a format that cannot be posted)"}));
  EXPECT_FALSE(document.pageCount);
}

TEST(Epub, DamagedBooksFailWithASentence) {
  const auto chapter = std::pair<std::string, std::string>{"c.xhtml", "<p>x</p>"};
  const struct {
    const char* name;
    QByteArray bytes;
    std::string message;
  } cases[] = {
      {"not a ZIP", QByteArray("PK\3\4 not really"),
       "This EPUB file is damaged: it is not a ZIP package."},
      {"no container", zipOf({chapter}), "This EPUB file has no META-INF/container.xml."},
      {"container not XML", zipOf({{"META-INF/container.xml", "<container><rootfile"}}),
       "This EPUB file is damaged: Error parsing start element tag."},
      {"no .opf rootfile",
       zipOf({{"META-INF/container.xml",
               "<container><rootfile full-path=\"book.xml\"/></container>"}}),
       "This EPUB file does not name its package document."},
      {"package missing", zipOf({{"META-INF/container.xml", kContainer}}),
       "This EPUB file does not name its package document."},
      {"package not XML",
       zipOf({{"META-INF/container.xml", kContainer}, {"content.opf", "<package>"}}),
       "This EPUB file is damaged: Start-end tags mismatch."},
      {"every chapter non-linear",
       zipOf({{"META-INF/container.xml", kContainer},
              {"content.opf", packageWithSpine("<itemref idref=\"c\" linear=\"no\"/>")},
              chapter}),
       "This EPUB file lists no chapters to read."},
      {"chapter file missing",
       zipOf({{"META-INF/container.xml", kContainer},
              {"content.opf", packageWithSpine("<itemref idref=\"c\"/>")}}),
       "This EPUB file lists no chapters to read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)readEpub(c.bytes);
      ADD_FAILURE() << "no exception";
    } catch (const DocumentReadException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(Epub, AChapterDamagedInsideTheArchiveFailsWithTheReadersWords) {
  QByteArray book = fixtureBytes("book.epub");
  // The first occurrence of a name is its local header; python's zipfile writes no extra field.
  const QByteArray name("OEBPS/Text/two.xhtml");
  const auto header = book.indexOf(name);
  ASSERT_GT(header, 0);
  book[header + name.size() + 20] = static_cast<char>(book[header + name.size() + 20] ^ 0x5A);
  try {
    (void)readEpub(book);
    ADD_FAILURE() << "no exception";
  } catch (const DocumentReadException& e) {
    EXPECT_TRUE(e.message().starts_with("This EPUB file is damaged: ")) << e.message();
    EXPECT_TRUE(e.message().ends_with(".")) << e.message();
  }
}

TEST(Epub, EntityExpansionAndOversizedEntriesCannotBlowUp) {
  // A billion laughs: entity declarations are never expanded.
  std::string laughs;
  laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE container [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
      "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i "
      "\"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
      "<container><rootfile full-path=\"&i;.opf\"/></container>";
  try {
    (void)readEpub(zipOf({{"META-INF/container.xml", laughs}}));
    ADD_FAILURE() << "no exception";
  } catch (const DocumentReadException& e) {
    EXPECT_EQ(e.message(), "This EPUB file does not name its package document.");
  }

  // An entry larger than the limit is never held whole: the book is refused.
  const std::string big(static_cast<size_t>(kEpubMaxEntryBytes) + 1, ' ');
  try {
    (void)readEpub(zipOf({{"META-INF/container.xml", big}}));
    ADD_FAILURE() << "no exception";
  } catch (const DocumentReadException& e) {
    EXPECT_EQ(e.message(), "This EPUB file is too large to read.");
  }

  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i <= kEpubMaxEntries; ++i) many.emplace_back("f" + std::to_string(i), "");
  try {
    (void)readEpub(zipOf(many));
    ADD_FAILURE() << "no exception";
  } catch (const DocumentReadException& e) {
    EXPECT_EQ(e.message(), "This EPUB file holds too many files to read.");
  }
}

TEST(Epub, AnEmptyFileIsNotAZipPackage) {
  try {
    (void)readEpub(QByteArray());
    ADD_FAILURE() << "no exception";
  } catch (const DocumentReadException& e) {
    EXPECT_EQ(e.message(), "This EPUB file is damaged: it is not a ZIP package.");
  }
}

TEST(Epub, APictureThatCannotBeReadIsLeftOutAndTheBookStillReads) {
  const std::string chapter = "<p>x</p><img src=\"pic.png\" alt=\"a\">";
  const auto book = [&](const std::string& picture) {
    return zipOf({{"META-INF/container.xml", kContainer},
                  {"content.opf", packageWithSpine("<itemref idref=\"c\"/>")},
                  {"c.xhtml", chapter},
                  {"pic.png", picture}});
  };
  QByteArray damagedPicture = book("a picture whose bytes were damaged");
  const auto at = damagedPicture.indexOf("whose bytes");
  ASSERT_GT(at, 0);
  damagedPicture[at] = 'W';
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"too large", book(std::string(static_cast<size_t>(kEpubMaxEntryBytes) + 1, ' '))},
      {"damaged", damagedPicture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = readEpub(c.bytes);
    EXPECT_EQ(describe(document.blocks), (Lines{"P x"}));
    EXPECT_EQ(document.warnings.size(), 1u);
  }
}

}  // namespace
}  // namespace tolvara

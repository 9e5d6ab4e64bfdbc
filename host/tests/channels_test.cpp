// The host's small channels on the offscreen clipboard and a temporary folder, and the
// application's clients over them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "channels/host_channels.h"
#include "platform/clipboard_media.h"
#include "platform/folder_access.h"

namespace tolvara {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QImage picture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  return image;
}

void putOnClipboard(QMimeData* data) {
  QGuiApplication::clipboard()->setMimeData(data);
}

class HostChannelsTest : public ::testing::Test {
 protected:
  HostChannelsTest() { installHostChannels(); }
  ~HostChannelsTest() override {
    for (const char* name : {PlatformChannels::kClipboard, PlatformChannels::kBookmarks,
                             PlatformChannels::kNotificationAccess}) {
      PlatformChannels::instance().remove(QString::fromLatin1(name));
    }
  }
  static ChannelReply call(const char* channel, const char* method,
                           const QVariant& arguments = {}) {
    return PlatformChannels::instance().invoke(QString::fromLatin1(channel),
                                               QString::fromLatin1(method), arguments);
  }
  QTemporaryDir folder;
};

TEST_F(HostChannelsTest, ReadImagePrefersFilesThenPngThenOtherPictures) {
  const QString file = folder.filePath("notes.txt");
  QFile(file).open(QIODevice::WriteOnly);
  auto* both = new QMimeData;
  both->setUrls({QUrl::fromLocalFile(file)});
  both->setData("image/png", encoded(picture(4, 4), "PNG"));
  putOnClipboard(both);
  EXPECT_EQ(call(PlatformChannels::kClipboard, "readImage").value.toMap(),
            (QVariantMap{{"files", QVariantList{file}}}));
  const auto pasted = ClipboardMedia::readImage();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->files, QStringList{file});
  EXPECT_FALSE(pasted->png);

  auto* tiffOnly = new QMimeData;
  tiffOnly->setData("image/tiff", encoded(picture(6, 3), "TIFF"));
  putOnClipboard(tiffOnly);
  const auto fromTiff = ClipboardMedia::readImage();
  ASSERT_TRUE(fromTiff && fromTiff->png);
  EXPECT_EQ(QImage::fromData(*fromTiff->png, "PNG").size(), QSize(6, 3));

  auto* text = new QMimeData;
  text->setText("no picture");
  putOnClipboard(text);
  const ChannelReply empty = call(PlatformChannels::kClipboard, "readImage");
  EXPECT_EQ(empty.value.typeId(), QMetaType::QVariantMap);
  EXPECT_TRUE(empty.value.toMap().isEmpty());
  EXPECT_FALSE(ClipboardMedia::readImage());
}

TEST_F(HostChannelsTest, CopyImagePutsOneItemOrLeavesTheClipboard) {
  const QString file = folder.filePath("photo.png");
  picture(10, 10).save(file);
  auto* before = new QMimeData;
  before->setText("kept");
  putOnClipboard(before);

  EXPECT_FALSE(call(PlatformChannels::kClipboard, "copyImage", QVariantMap{{"png", QByteArray()}})
                   .value.toBool());
  EXPECT_FALSE(call(PlatformChannels::kClipboard, "copyImage",
                    QVariantMap{{"png", QByteArray()}, {"path", folder.filePath("gone.png")}})
                   .value.toBool());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");

  EXPECT_TRUE(call(PlatformChannels::kClipboard, "copyImage",
                   QVariantMap{{"png", QByteArray()}, {"path", file}})
                  .value.toBool());
  const QMimeData* onlyFile = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(onlyFile->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
  EXPECT_FALSE(onlyFile->hasFormat("image/png"));
  EXPECT_FALSE(onlyFile->hasFormat("text/plain"));  // the earlier text is gone

  // The client shrinks a large photo to 2048 on its longer side; the host adds TIFF.
  ASSERT_TRUE(ClipboardMedia::copyImage(encoded(picture(4000, 3000), "JPEG"), file));
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(QImage::fromData(copied->data("image/png"), "PNG").size(), QSize(2048, 1536));
  EXPECT_EQ(QImage::fromData(copied->data("image/tiff"), "TIFF").size(), QSize(2048, 1536));
  EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
}

TEST_F(HostChannelsTest, CopyHtmlAndTheWireRules) {
  auto* before = new QMimeData;
  before->setText("kept");
  putOnClipboard(before);
  EXPECT_FALSE(ClipboardMedia::copyHtml("", ""));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  ASSERT_TRUE(ClipboardMedia::copyHtml("", "plain only"));
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "plain only");
  ASSERT_TRUE(ClipboardMedia::copyHtml("<b>bold</b>", "bold"));
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->html(), "<b>bold</b>");

  EXPECT_EQ(call(PlatformChannels::kClipboard, "paste").kind, ChannelReply::Kind::notImplemented);
  EXPECT_EQ(call(PlatformChannels::kClipboard, "copyHtml", QStringLiteral("bare")).kind,
            ChannelReply::Kind::notImplemented);
  EXPECT_EQ(call(PlatformChannels::kBookmarks, "save", QStringLiteral("/tmp")).kind,
            ChannelReply::Kind::notImplemented);
  EXPECT_EQ(call(PlatformChannels::kNotificationAccess, "request").kind,
            ChannelReply::Kind::notImplemented);
  const ChannelReply nobody = call("tolvara/nothing", "read");
  EXPECT_EQ(nobody.kind, ChannelReply::Kind::error);
  EXPECT_EQ(nobody.error.code, "unsupported");
}

TEST_F(HostChannelsTest, BookmarksRoundTripAndRefuseWhatIsGone) {
  const QString chosen = folder.filePath("Sync folder");
  ASSERT_TRUE(QDir().mkpath(chosen));
  const auto bookmark = FolderAccess::remember(chosen);
  ASSERT_TRUE(bookmark);
  EXPECT_EQ(FolderAccess::reopen(*bookmark), chosen);
  EXPECT_FALSE(FolderAccess::reopen("not base64 !"));
  EXPECT_FALSE(FolderAccess::reopen(QString::fromLatin1(QByteArray("relative/dir").toBase64())));
  EXPECT_FALSE(FolderAccess::remember(folder.filePath("missing")));
  const QString file = folder.filePath("file.txt");
  QFile(file).open(QIODevice::WriteOnly);
  EXPECT_FALSE(FolderAccess::remember(file));
  ASSERT_TRUE(QDir(chosen).removeRecursively());
  EXPECT_FALSE(FolderAccess::reopen(*bookmark));
}

TEST_F(HostChannelsTest, NotificationStatusWithoutAServer) {
  const QDBusConnection none =
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "no-bus-here");
  EXPECT_TRUE(answerNotificationAccess("read", {}, none).value.isNull());
}

}  // namespace
}  // namespace tolvara

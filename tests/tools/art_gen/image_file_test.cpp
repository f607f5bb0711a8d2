// The generators' file writer: a reader that has the old picture open keeps reading it whole
// while the new one is written, the new one replaces it at once, and a failed write leaves the old
// picture and no stray file behind.

#include "image_file.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zd::art_image_file_test {
namespace {

// fill() takes the raw ARGB value, so the top byte is the alpha: 0xFF3366CC is an opaque colour,
// and a PNG gives the same pixel value back when it is read.
QImage filled(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A file that cannot be opened gives an empty array, the same as an empty file. The rewrite test
// therefore asserts that its first read holds something, or two failed reads would compare equal.
QByteArray bytesOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

TEST(ArtImageFile, WritesIntoANewFolderInTheFormatAsked) {
    QTemporaryDir root;
    for (const char* format : {"PNG", "JPG"}) {
        SCOPED_TRACE(format);
        // None of these folders exists in the new temporary folder, so the writer has to make the
        // whole chain. Each format has a folder of its own, which keeps the listing below to one
        // picture.
        const QString folder = root.filePath(QStringLiteral("card_art/") + QString::fromLatin1(format) + "/deep");
        const QString file = folder + QStringLiteral("/picture.") + QString::fromLatin1(format);
        QString error;
        ASSERT_TRUE(art::writeImageFile(filled(QSize(40, 30), 0xFF3366CC), file, format, 90, &error))
            << error.toStdString();
        const QImage back(file, format);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), QSize(40, 30));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("picture.") + format})
            << "only the picture itself";
    }
}

TEST(ArtImageFile, ARewriteReplacesThePictureWholeUnderAnOpenReader) {
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("portraits/face.png"));
    ASSERT_TRUE(art::writeImageFile(filled(QSize(300, 300), 0xFF00FF00), file));
    const QByteArray old = bytesOf(file);
    ASSERT_FALSE(old.isEmpty());
    // A reader that opened the picture before the rewrite, as the game or a test may.
    QFile reader(file);
    // Opened but not read yet: the bytes are fetched after the rewrite. Had the writer truncated
    // and refilled the same file, readAll() would return bytes of the new picture here.
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(art::writeImageFile(filled(QSize(120, 80), 0xFFFF0000), file));
    EXPECT_EQ(reader.readAll(), old) << "the open reader saw a part of the new picture";
    const QImage now(file);
    ASSERT_FALSE(now.isNull());
    EXPECT_EQ(now.size(), QSize(120, 80));
    EXPECT_EQ(now.pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("portraits"))).entryList(QDir::Files),
              QStringList{QStringLiteral("face.png")});
}

TEST(ArtImageFile, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("tiles/grass.png"));
    ASSERT_TRUE(art::writeImageFile(filled(QSize(16, 16), 0xFF228822), file));
    const QByteArray old = bytesOf(file);
    struct Case {
        const char* name;
        QImage image;
        QString file;
        const char* format;
    };
    // A regular file where a folder of the path should be.
    QFile blocker(root.filePath(QStringLiteral("blocked")));
    // Opening for writing creates an empty regular file. A path that goes through it cannot become
    // a folder, so the third case fails whatever rights the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::vector<Case> cases{
        {"no picture", QImage(), file, "PNG"},
        {"a format nobody writes", filled(QSize(16, 16), 0xFF000000), file, "NO-SUCH-FORMAT"},
        {"a folder that cannot be made", filled(QSize(16, 16), 0xFF000000),
         root.filePath(QStringLiteral("blocked/inside/grass.png")), "PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(art::writeImageFile(c.image, c.file, c.format, -1, &error));
        EXPECT_FALSE(error.isEmpty());
        // Checked for each case, also for the one whose target lies elsewhere: the earlier picture
        // is byte for byte the same, and the listing shows that no half-written file stayed beside
        // it.
        EXPECT_EQ(bytesOf(file), old);
        EXPECT_EQ(QDir(root.filePath(QStringLiteral("tiles"))).entryList(QDir::Files),
                  QStringList{QStringLiteral("grass.png")});
    }
}

TEST(ArtImageFile, BytesAreWrittenTheSameWay) {
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("CREDITS.txt"));
    ASSERT_TRUE(art::writeBytesFile("first\n", file));
    QFile reader(file);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    // Longer than the first text, so a writer that reused the open file would show the reader more
    // than "first\n".
    ASSERT_TRUE(art::writeBytesFile("second, longer\n", file));
    EXPECT_EQ(reader.readAll(), QByteArray("first\n"));
    EXPECT_EQ(bytesOf(file), QByteArray("second, longer\n"));
}

} // namespace
} // namespace zd::art_image_file_test

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Platform/Linux/QtImageCodec.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

std::string encoded(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QSize sizeOf(const fs::path& png) {
    QImage image;
    if (!image.load(QString::fromStdString(png.string()), "PNG")) return {};
    return image.size();
}

class ImageStoreTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tekstush-images-" + UUID::random().string());
        setLogSink(log);
    }
    void TearDown() override {
        setLogSink(std::make_shared<StderrLogSink>());
        fs::remove_all(folder);
    }
    fs::path folder;
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    ClipImageStore open() { return ClipImageStore(folder / "Images", std::make_shared<QtImageCodec>()); }
};

TEST_F(ImageStoreTest, ImportsFormatsAsPNGWithRenditions) {
    struct Case {
        const char* format;
        int width, height;
        std::string sourceFormat;
        QSize thumbnail;
        std::optional<QSize> preview;
    };
    const Case cases[] = {
        {"PNG", 200, 100, "PNG", {200, 100}, std::nullopt},
        {"JPEG", 1600, 900, "JPEG", {320, 180}, std::nullopt},
        {"TIFF", 1601, 10, "TIFF", {320, 2}, QSize(1600, 10)},
        {"PNG", 900, 2000, "PNG", {144, 320}, QSize(720, 1600)},
    };
    const ClipImageStore images = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width));
        const std::string data = encoded(c.width, c.height, c.format);
        const auto image = images.importImage(data);
        ASSERT_TRUE(image);
        EXPECT_TRUE(ClipImage::isValidHash(image->hash));
        EXPECT_EQ(image->pixelWidth, c.width);
        EXPECT_EQ(image->pixelHeight, c.height);
        EXPECT_EQ(image->sourceFormat, c.sourceFormat);
        const auto main = images.mainFile(image->hash);
        EXPECT_EQ(image->byteCount, std::int64_t(fs::file_size(main)));
        if (c.sourceFormat == "PNG") {
            EXPECT_EQ(readFile(main, 64 << 20), data);
        }
        EXPECT_EQ(sizeOf(main), QSize(c.width, c.height));
        EXPECT_EQ(sizeOf(images.thumbnailFile(image->hash)), c.thumbnail);
        EXPECT_EQ(fs::exists(images.previewFile(image->hash)), c.preview.has_value());
        if (c.preview) {
            EXPECT_EQ(sizeOf(images.previewFile(image->hash)), *c.preview);
            EXPECT_EQ(images.previewURL(*image), images.previewFile(image->hash));
        } else {
            EXPECT_EQ(images.previewURL(*image), main);
        }
        struct stat info {};
        ::stat(main.c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(ImageStoreTest, ReimportWritesNothing) {
    const ClipImageStore images = open();
    const std::string data = encoded(40, 30, "JPEG");
    const auto first = images.importImage(data);
    ASSERT_TRUE(first);
    fs::remove(images.thumbnailFile(first->hash));
    const auto written = fs::last_write_time(images.mainFile(first->hash));
    const auto second = images.importImage(data);
    EXPECT_EQ(second, first);
    EXPECT_EQ(fs::last_write_time(images.mainFile(first->hash)), written);
    EXPECT_FALSE(fs::exists(images.thumbnailFile(first->hash)));
}

TEST_F(ImageStoreTest, RefusesWhatIsNoImageOrTooLarge) {
    const ClipImageStore images = open();
    EXPECT_FALSE(images.importImage(""));
    EXPECT_FALSE(images.importImage("not an image at all"));
    // Bytes after the end of a PNG are hashed but not read: the size check alone decides.
    std::string padded = encoded(8, 8, "PNG");
    padded.resize(ClipImageStore::maximumDataBytes, '\0');
    const auto atLimit = images.importImage(padded);
    ASSERT_TRUE(atLimit);
    padded.push_back('\0');
    EXPECT_FALSE(images.importImage(padded));
    EXPECT_FALSE(ClipImageStore(folder / "None").importImage(encoded(8, 8, "PNG")));  // no codec
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(ImageStoreTest, AFolderThatCannotBeMadeIsLogged) {
    fs::create_directories(folder);
    std::ofstream(folder / "Images") << "a file in the way";
    EXPECT_FALSE(open().importImage(encoded(8, 8, "PNG")));
    EXPECT_TRUE(log->contains("Failed to store image: "));
}

}  // namespace
}  // namespace tekstush

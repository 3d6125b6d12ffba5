/*
 * Opens an image file under a size limit and decodes it, at a reduced size if asked; a failure at
 * any step gives a null image.
 */
#include "UI/Kit/StoredImage.h"

#include "Core/Foundation/Files.h"

#include <QFile>
#include <QImageReader>

#include <cstdint>

namespace tekstush {

namespace {

constexpr std::uint64_t largestFile = std::uint64_t(512) << 20;
constexpr int largestImage = 256;  // megabytes, Qt's allocation limit

}  // namespace

QImage readStoredImage(const std::filesystem::path& file, QSize fitting) {
    auto opened = RegularFile::open(file, largestFile);
    if (!opened) return {};
    QFile device;
    // The released descriptor now belongs to the QFile, which closes it because of
    // `AutoCloseHandle`.
    if (!device.open(opened->release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return {};
    QImageReader reader(&device);
    reader.setAllocationLimit(largestImage);
    if (fitting.isValid()) {
        const QSize size = reader.size();
        if (!size.isValid()) return {};
        // Fitting 200x200, a 4000x2000 image is read at 400x200, while a 100x50 one stays at
        // 100x50.
        reader.setScaledSize(size.scaled(fitting, Qt::KeepAspectRatioByExpanding).boundedTo(size));
    }
    return reader.read();
}

}  // namespace tekstush

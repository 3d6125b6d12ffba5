#pragma once
// Images the program keeps in its data folder, read for display.

#include <QImage>
#include <QSize>

#include <filesystem>

namespace tekstush {

// The image in `file`, scaled on reading to fill `fitting` (when valid) without growing; null when it cannot be
// read. Only a regular file is opened, and never so that the open could block: a FIFO or a device put in the
// file's place gives a null image at once.
QImage readStoredImage(const std::filesystem::path& file, QSize fitting = {});

}  // namespace tekstush

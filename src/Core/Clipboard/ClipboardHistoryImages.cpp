// Copied images entering the history, and the recognition of their text.

#include "Core/Clipboard/ClipboardHistory.h"

namespace tekstush {

void ClipboardHistory::importImage(ClipboardItem::Origin origin, const std::optional<ClipboardSource>& source,
                                   std::function<std::optional<std::string>()> readData) {
    if (!imageStore_ || !readData) return;
    fileQueue_->post([weak = weak_from_this(), store = imageStore_, main = mainQueue_, origin, source,
                      readData = std::move(readData)] {
        if (weak.expired()) return;
        const auto data = readData();
        if (!data) return;
        auto image = store->importImage(*data);
        if (!image) return;
        // A history gone by now leaves the files as orphans; its next start removes them.
        main->post([weak, origin, source, image = std::move(*image)] {
            const auto history = weak.lock();
            if (!history) return;
            const auto item = history->recordImage(image, origin, source);
            if (item && !item->recognizedText && item->image) history->scheduleTextRecognition(*item->image);
        });
    });
}

void ClipboardHistory::recognizeMissingText() {
    if (loading_) {
        recognizeAfterLoading_ = true;
        return;
    }
    // Items hold their own copies, and scheduling does not change the list.
    const auto current = items.peek();
    for (const auto& item : current)
        if (item.image && !item.recognizedText) scheduleTextRecognition(*item.image);
}

std::int64_t ClipboardHistory::imageBytes() const {
    std::int64_t total = 0;
    for (const auto& item : items.peek())
        if (item.image) total += item.image->byteCount;
    return total;
}

void ClipboardHistory::scheduleTextRecognition(const ClipImage& image) {
    if (!recognizesText || !textRecognizer || !imageStore_ || !recognitionQueue_) return;
    // The hash names the file to read.
    if (!ClipImage::isValidHash(image.hash)) return;
    if (!recognitionPending_.insert(image.hash).second) return;
    recognitionQueue_->post([weak = weak_from_this(), main = mainQueue_, recognize = textRecognizer,
                             file = imageStore_->mainFile(image.hash), hash = image.hash] {
        // A history that is gone would drop the result: its queue empties at once.
        if (weak.expired()) return;
        auto text = recognize(file);
        main->post([weak, text = std::move(text), hash] {
            if (const auto history = weak.lock()) history->applyRecognizedText(text, hash);
        });
    });
}

void ClipboardHistory::applyRecognizedText(std::optional<std::u16string> text, const std::string& hash) {
    recognitionPending_.erase(hash);
    // Tried again at the next start or the next import of the image.
    if (!text) return;
    bool changed = false;
    const auto needsText = [&](const ClipboardItem& item) {
        return item.image && item.image->hash == hash && !item.recognizedText;
    };
    for (const auto& item : items.peek()) changed |= needsText(item);
    if (!changed) return;
    items.mutate([&](std::vector<ClipboardItem>& list) {
        for (auto& item : list)
            if (needsText(item)) {
                item.recognizedText = *text;
                item.version = nextClipboardItemVersion();
            }
    });
    scheduleSave();
}

}  // namespace tekstush

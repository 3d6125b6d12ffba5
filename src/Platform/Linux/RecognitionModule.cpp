/*
 * Puts a thin reader in front of each engine, so that the module is asked for its entry only when
 * the first call comes. That call makes the engine through the entry's factory, and later calls
 * are passed straight to it. Success or failure is settled once for each reader object: after a
 * failed start, further reads return the same error without another attempt.
 */
#include "Platform/Linux/RecognitionModule.h"

#include <mutex>

namespace tekstush {

namespace {

Result<const RecognitionModuleEntry*> recognitionEntry(ProgramModule& module) {
    auto header = module.entry();
    if (!header) return std::unexpected(header.error());
    // The header is the entry's first member.
    return reinterpret_cast<const RecognitionModuleEntry*>(*header);
}

class ModuleTextRecognizer final : public TextRecognizer {
public:
    explicit ModuleTextRecognizer(std::shared_ptr<ProgramModule> module) : module_(std::move(module)) {}

    Result<std::vector<std::u16string>> recognize(const std::filesystem::path& file) override {
        auto made = engine();
        if (!made) return std::unexpected(made.error());
        return (*made)->recognize(file);
    }
    Result<std::vector<std::u16string>> recognizeImage(const PixelImage& image) override {
        auto made = engine();
        if (!made) return std::unexpected(made.error());
        return (*made)->recognizeImage(image);
    }
    void prepare() override {
        // A failure is dropped here; the next read returns it from error_.
        if (auto made = engine()) (*made)->prepare();
    }

private:
    Result<TextRecognizer*> engine() {
        // Callers on other threads wait here until the first one is done, which is why engine_ and
        // error_ can be read below without a lock.
        std::call_once(once_, [this] {
            if (auto entry = recognitionEntry(*module_))
                engine_ = (*entry)->makeTextRecognizer();
            else
                error_ = entry.error();
        });
        // If the factory itself gives null, error_ still holds its preset text.
        if (!engine_) return std::unexpected(error_);
        return engine_.get();
    }

    // Declared before engine_ and so released after it: the engine's code lies in the module,
    // which must outlast it.
    std::shared_ptr<ProgramModule> module_;
    std::once_flag once_;
    std::shared_ptr<TextRecognizer> engine_;
    Error error_{"Не удалось запустить распознавание"};
};

class ModuleBarcodeReader final : public BarcodeReader {
public:
    explicit ModuleBarcodeReader(std::shared_ptr<ProgramModule> module) : module_(std::move(module)) {}

    Result<std::vector<std::u16string>> read(const PixelImage& image) override {
        std::call_once(once_, [this] {
            if (auto entry = recognitionEntry(*module_))
                engine_ = (*entry)->makeBarcodeReader();
            else
                error_ = entry.error();
        });
        if (!engine_) return std::unexpected(error_);
        return engine_->read(image);
    }

private:
    std::shared_ptr<ProgramModule> module_;
    // Separate from the text reader's flag, so either engine can be made without the other.
    std::once_flag once_;
    std::shared_ptr<BarcodeReader> engine_;
    Error error_{"Не удалось запустить распознавание"};
};

}  // namespace

std::shared_ptr<ProgramModule> RecognitionModule::besideProgram() {
    return ProgramModule::besideProgram(RecognitionModuleEntry::fileName, RecognitionModuleEntry::entryName,
                                        sizeof(RecognitionModuleEntry));
}

std::shared_ptr<TextRecognizer> RecognitionModule::textRecognizer(std::shared_ptr<ProgramModule> module) {
    return std::make_shared<ModuleTextRecognizer>(std::move(module));
}

std::shared_ptr<BarcodeReader> RecognitionModule::barcodeReader(std::shared_ptr<ProgramModule> module) {
    return std::make_shared<ModuleBarcodeReader>(std::move(module));
}

}  // namespace tekstush

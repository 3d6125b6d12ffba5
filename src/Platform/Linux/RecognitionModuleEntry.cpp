// The one symbol libtekstush-recognition.so exports; everything else in it stays local to it.

#include "Core/Foundation/Log.h"
#include "Platform/Linux/RecognitionModule.h"
#include "Platform/Linux/TesseractTextRecognizer.h"
#include "Platform/Linux/ZXingBarcodeReader.h"

namespace {

using namespace tekstush;

const RecognitionModuleEntry entry{
    .header = {.version = ModuleEntryHeader::currentVersion,
               .size = sizeof(RecognitionModuleEntry),
               .useLogSink = [](std::shared_ptr<LogSink> sink) { setLogSink(std::move(sink)); }},
    .makeTextRecognizer = []() -> std::shared_ptr<TextRecognizer> {
        return std::make_shared<TesseractTextRecognizer>();
    },
    .makeBarcodeReader = []() -> std::shared_ptr<BarcodeReader> { return std::make_shared<ZXingBarcodeReader>(); },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const RecognitionModuleEntry* tekstush_recognition_module() {
    return &entry;
}

#pragma once
// The recognition engines (Tesseract with Leptonica and its image libraries, ZXing) would be a sixth of
// the libraries the program loads at start, and most sessions never read a picture. They live in
// libtekstush-recognition.so beside the executable, opened the first time a picture is read.

#include "Platform/BarcodeReader.h"
#include "Platform/Linux/ProgramModule.h"
#include "Platform/TextRecognizer.h"

namespace tekstush {

struct RecognitionModuleEntry {
    static constexpr const char* fileName = "libtekstush-recognition.so";
    static constexpr const char* entryName = "tekstush_recognition_module";

    ModuleEntryHeader header;
    std::shared_ptr<TextRecognizer> (*makeTextRecognizer)();
    std::shared_ptr<BarcodeReader> (*makeBarcodeReader)();
};

namespace RecognitionModule {

// The module in the program's own folder.
std::shared_ptr<ProgramModule> besideProgram();
// Readers that open the module when first asked to read and make their engine then. Without the module
// every call fails with the reason, which the log gives once.
std::shared_ptr<TextRecognizer> textRecognizer(std::shared_ptr<ProgramModule> module);
std::shared_ptr<BarcodeReader> barcodeReader(std::shared_ptr<ProgramModule> module);

}  // namespace RecognitionModule

}  // namespace tekstush

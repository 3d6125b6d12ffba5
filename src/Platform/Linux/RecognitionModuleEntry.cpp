// The symbols libtekstush-recognition.so exports: its entry, and the OpenMP entry points below, which
// the engine's calls find here before the runtime's. Everything else in it stays local to it.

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

// The program calls it as returning the header, the entry's first member.
extern "C" __attribute__((visibility("default"))) const ModuleEntryHeader* tekstush_recognition_module() {
    return &entry.header;
}

// Tesseract opens an OpenMP parallel region at every step of its networks. With one thread to a region,
// as the recogniser asks, the runtime still forms a team and ends it with a system call that wakes nobody:
// a fifth of the recognition time on a virtual machine. Here the regions run in the calling thread, where
// the runtime's loops give the one thread every iteration.
namespace {
thread_local unsigned nextSection = 0, sectionCount = 0;
}

extern "C" {
__attribute__((visibility("default"))) void GOMP_parallel(void (*body)(void*), void* data, unsigned, unsigned) {
    body(data);
}
__attribute__((visibility("default"))) void GOMP_parallel_sections(void (*body)(void*), void* data, unsigned,
                                                                   unsigned count, unsigned) {
    const unsigned outerNext = nextSection, outerCount = sectionCount;
    nextSection = 1;
    sectionCount = count;
    body(data);
    nextSection = outerNext;
    sectionCount = outerCount;
}
__attribute__((visibility("default"))) unsigned GOMP_sections_next() {
    return nextSection <= sectionCount ? nextSection++ : 0;
}
__attribute__((visibility("default"))) void GOMP_sections_end_nowait() {}
}

// recognize FILE: the text Tesseract reads in an image file, as the clipboard history stores it.

#include "probe/Probe.h"

#include "Core/Clipboard/ImageText.h"
#include "Core/Foundation/Text.h"

#include <cstdio>

#if TEKSTUSH_HAVE_LINUX_LAYER
#include "Platform/Linux/TesseractTextRecognizer.h"
#endif

namespace tekstush {
namespace TEKSTUSH_PROBE_FILE {

#if TEKSTUSH_HAVE_LINUX_LAYER
// Reads one image with Tesseract, joins the recognised lines and prints them to standard output.
// The model folder and languages go to standard error, which keeps the output to the text alone.
// Returns 2 for a wrong number of arguments and 1 when recognition fails.
int run(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tekstush-probe recognize FILE\n");
        return 2;
    }
    const auto folder = TesseractTextRecognizer::defaultModelFolder();
    const auto languages = folder ? TesseractTextRecognizer::languages(*folder) : std::nullopt;
    std::fprintf(stderr, "models: %s (%s)\n", folder ? folder->c_str() : "none",
                 languages ? languages->c_str() : "default");
    TesseractTextRecognizer recognizer;
    const auto lines = recognizer.recognize(args[0]);
    if (!lines) {
        std::fprintf(stderr, "failed: %s\n", lines.error().message.c_str());
        return 1;
    }
    std::printf("%s\n", utf8(ImageText::join(*lines)).c_str());
    return 0;
}
#else
// Has the same signature as the version above, so the single registration below serves both builds
// and the command reports why it can't run.
int run(const std::vector<std::string>&) {
    std::fprintf(stderr, "recognize needs the Linux layer (Tesseract): build with TEKSTUSH_BUILD_APP\n");
    return 1;
}
#endif

const probe::Registration registration{"recognize", "FILE", "the text Tesseract reads in an image file", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush

// The one symbol libtekstush-http.so exports; everything else in it stays local to it.

#include "Core/Foundation/Log.h"
#include "Platform/Linux/CurlHttpClient.h"
#include "Platform/Linux/HttpModule.h"

namespace {

using namespace tekstush;

const HttpModuleEntry entry{
    .header = {.version = ModuleEntryHeader::currentVersion,
               .size = sizeof(HttpModuleEntry),
               .useLogSink = [](std::shared_ptr<LogSink> sink) { setLogSink(std::move(sink)); }},
    .makeHttpClient = []() -> std::shared_ptr<HttpClient> { return std::make_shared<CurlHttpClient>(); },
};

}  // namespace

// The program calls it as returning the header, the entry's first member.
extern "C" __attribute__((visibility("default"))) const ModuleEntryHeader* tekstush_http_module() {
    return &entry.header;
}

#pragma once
// libcurl brings a quarter of the libraries the program would load at start (TLS, Kerberos, LDAP,
// SSH, ...) and sets them up, while the first transfer is a minute away or never comes. The client
// lives in libtekstush-http.so beside the executable, opened at the first transfer.

#include "Platform/HttpClient.h"
#include "Platform/Linux/ProgramModule.h"

namespace tekstush {

struct HttpModuleEntry {
    static constexpr const char* fileName = "libtekstush-http.so";
    static constexpr const char* entryName = "tekstush_http_module";

    ModuleEntryHeader header;
    std::shared_ptr<HttpClient> (*makeHttpClient)();
};

namespace HttpModule {

// The module in the program's own folder.
std::shared_ptr<ProgramModule> besideProgram();
// A client that opens the module at its first transfer. Without the module every transfer fails with
// the reason, which the log gives once.
std::shared_ptr<HttpClient> client(std::shared_ptr<ProgramModule> module);

}  // namespace HttpModule

}  // namespace tekstush

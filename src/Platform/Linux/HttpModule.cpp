/*
 * Wraps the HTTP client of a separately loaded module, opening that module on the first stream
 * call and forwarding each transfer to it.
 */
#include "Platform/Linux/HttpModule.h"

#include <mutex>

namespace tekstush {

namespace {

class ModuleHttpClient final : public HttpClient {
public:
    explicit ModuleHttpClient(std::shared_ptr<ProgramModule> module) : module_(std::move(module)) {}

    Result<int> stream(const HttpRequest& request, const std::function<bool(std::string_view)>& receive) override {
        // Runs once even if several threads start transfers together. A failed opening is not
        // retried: its error is kept and returned to later calls.
        std::call_once(once_, [this] {
            auto header = module_->entry();
            if (!header) {
                error_ = header.error();
                return;
            }
            // The header is the entry's first member.
            client_ = reinterpret_cast<const HttpModuleEntry*>(*header)->makeHttpClient();
        });
        if (!client_) return std::unexpected(error_);
        return client_->stream(request, receive);
    }

private:
    // Declared before client_ and so released after it, as that client's code comes from the
    // module.
    std::shared_ptr<ProgramModule> module_;
    std::once_flag once_;
    std::shared_ptr<HttpClient> client_;
    // Reported as it stands when the module opens but makeHttpClient returns null.
    Error error_{"Ошибка сети: не удалось начать передачу"};
};

}  // namespace

std::shared_ptr<ProgramModule> HttpModule::besideProgram() {
    return ProgramModule::besideProgram(HttpModuleEntry::fileName, HttpModuleEntry::entryName, sizeof(HttpModuleEntry));
}

std::shared_ptr<HttpClient> HttpModule::client(std::shared_ptr<ProgramModule> module) {
    return std::make_shared<ModuleHttpClient>(std::move(module));
}

}  // namespace tekstush

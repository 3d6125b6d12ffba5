#include "Platform/Linux/ProgramModule.h"

#include "Core/Foundation/Log.h"

#include <dlfcn.h>

namespace tekstush {

namespace fs = std::filesystem;

namespace {

// The libraries a module brings bind to the module's own symbols before the program's: the recognition
// module replaces the OpenMP entry points its engine calls, which the program's libraries also load.
// The sanitizers' runtimes refuse that binding, as it would take the module's allocations and locks past
// their interceptors; without it the engine may call the OpenMP runtime's own entry points, which read the
// same text, only slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int moduleBinding = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr int moduleBinding = 0;
#else
constexpr int moduleBinding = RTLD_DEEPBIND;
#endif
#else
constexpr int moduleBinding = RTLD_DEEPBIND;
#endif

// Hands a module's log lines to the program's sink, whatever it is at the time.
class ProgramLogSink final : public LogSink {
public:
    void write(std::string_view category, LogLevel level, std::string_view message) override {
        Logger(category).log(level, message);
    }
};

}  // namespace

std::optional<fs::path> ProgramModule::programFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) return std::nullopt;
    return program.parent_path();
}

std::shared_ptr<ProgramModule> ProgramModule::besideProgram(const std::string& fileName, std::string entryName,
                                                            std::uint32_t entrySize) {
    const auto folder = programFolder();
    // Without a folder the empty path fails when opened, with its log line, as a missing file does.
    return std::make_shared<ProgramModule>(folder ? *folder / fileName : fs::path(), std::move(entryName), entrySize);
}

ProgramModule::ProgramModule(fs::path file, std::string entryName, std::uint32_t entrySize)
    : file_(std::move(file)), entryName_(std::move(entryName)), entrySize_(entrySize) {}

Result<const ModuleEntryHeader*> ProgramModule::entry() {
    std::call_once(once_, [this] { entry_ = open(); });
    return entry_;
}

Result<const ModuleEntryHeader*> ProgramModule::open() const {
    const std::string name = file_.filename().string();
    // A relative name would be looked up along the library path or in the current folder.
    if (!file_.is_absolute()) {
        Log::app.error("Module path \"{}\" is not absolute; not loading it", file_.string());
        return failure("Не найден модуль программы " + name);
    }
    std::error_code error;
    if (!fs::is_regular_file(file_, error)) {
        Log::app.error("Module {} is missing", file_.string());
        return failure("Не найден модуль программы " + name);
    }
    void* handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE | moduleBinding);
    if (!handle) {
        const char* reason = dlerror();
        Log::app.error("Module {} could not be loaded: {}", file_.string(), reason ? reason : "no reason given");
        return failure("Не удалось загрузить модуль программы " + name);
    }
    using Get = const ModuleEntryHeader* (*)();
    const auto get = reinterpret_cast<Get>(dlsym(handle, entryName_.c_str()));
    const ModuleEntryHeader* entry = get ? get() : nullptr;
    if (!entry || entry->version != ModuleEntryHeader::currentVersion || entry->size != entrySize_) {
        Log::app.error("Module {} is not from this build of the program", file_.string());
        return failure("Модуль программы " + name + " от другой её сборки");
    }
    entry->useLogSink(std::make_shared<ProgramLogSink>());
    Log::app.info("Loaded module {}", file_.string());
    return entry;
}

}  // namespace tekstush

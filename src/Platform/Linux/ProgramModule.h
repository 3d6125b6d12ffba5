#pragma once
// A part of the program built as a shared object of its own, so that the libraries behind it load only
// when it is first used. A module is opened only by its full path in the program's own folder, never
// through a search path, the current folder or a name taken from data.

#include "Core/Foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tekstush {

class LogSink;

// What a module's one exported function returns: this header first, then the module's own makers. The
// module and the program are built together from one tree; the version and size catch a module left
// over from another build.
struct ModuleEntryHeader {
    static constexpr std::uint32_t currentVersion = 1;

    std::uint32_t version;
    std::uint32_t size;  // of the whole entry, on the module's side
    // A module keeps its own copy of the program's foundations: its log lines go to this sink.
    void (*useLogSink)(std::shared_ptr<LogSink> sink);
};

class ProgramModule {
public:
    // The folder holding the running executable; none when /proc cannot tell.
    static std::optional<std::filesystem::path> programFolder();

    // `fileName` in the program's folder, whose function `entryName` returns an entry of `entrySize` bytes.
    static std::shared_ptr<ProgramModule> besideProgram(const std::string& fileName, std::string entryName,
                                                        std::uint32_t entrySize);
    ProgramModule(std::filesystem::path file, std::string entryName, std::uint32_t entrySize);

    // Opens the module on the first call from any thread, resolving all of its symbols at once so that a
    // broken module fails here rather than at a later call, and never closes it: what it made may live
    // as long as the program. The error's message is for the user; the log has the loader's reason.
    Result<const ModuleEntryHeader*> entry();

    const std::filesystem::path& file() const { return file_; }

private:
    Result<const ModuleEntryHeader*> open() const;

    std::filesystem::path file_;
    std::string entryName_;
    std::uint32_t entrySize_;
    std::once_flag once_;
    Result<const ModuleEntryHeader*> entry_ = failure("");
};

}  // namespace tekstush

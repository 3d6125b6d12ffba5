#pragma once
// The downloadable language model: the manifest shipped with the program, the model folder under the data
// folder with its checks, and the verified installation of a downloaded zip archive.

#include "Core/Foundation/Error.h"
#include "Platform/ArchiveExtractor.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

struct LanguageModelArchive {
    std::string url;        // absolute address of the zip archive
    std::int64_t size = 0;  // exact size of the archive in bytes
    std::int64_t unpackedSize = 0;
    std::string sha256;    // hexadecimal, either case
    std::string revision;  // must equal revision.txt inside the archive

    bool operator==(const LanguageModelArchive&) const = default;

    // Nothing when a key is missing or has the wrong type.
    static std::optional<LanguageModelArchive> decode(std::string_view json);
    // The manifest file (LanguageModelArchive.json among the resources); nothing when absent or invalid.
    static std::optional<LanguageModelArchive> read(const std::filesystem::path& file);
    std::string encode() const;
};

// The failures of downloading and installing, with the texts the user sees.
struct LanguageModelInstallError {
    enum class Kind { notEnoughSpace, server, incomplete, damaged, unpackFailed, wrongModel };
    Kind kind;
    std::int64_t value = 0;  // bytes still missing, or the HTTP status

    static LanguageModelInstallError notEnoughSpace(std::int64_t missing) { return {Kind::notEnoughSpace, missing}; }
    static LanguageModelInstallError server(std::int64_t status) { return {Kind::server, status}; }
    static LanguageModelInstallError incomplete() { return {Kind::incomplete}; }
    static LanguageModelInstallError damaged() { return {Kind::damaged}; }
    static LanguageModelInstallError unpackFailed() { return {Kind::unpackFailed}; }
    static LanguageModelInstallError wrongModel() { return {Kind::wrongModel}; }

    std::string errorDescription() const;
    Error error() const { return Error{errorDescription()}; }
    bool operator==(const LanguageModelInstallError&) const = default;
};

namespace LanguageModelSize {
// Whole megabytes (10^6 bytes), halves away from zero, at least 1: "734 МБ".
std::string text(std::int64_t bytes);
}  // namespace LanguageModelSize

class LanguageModelFolder {
public:
    static constexpr const char* modelName = "LanguageModel";
    static constexpr const char* partialName = "LanguageModel.partial";
    static constexpr const char* downloadName = "LanguageModel.download.zip";
    // Where the old model waits while the new one is moved into place.
    static constexpr const char* replacedName = "LanguageModel.replaced";

    explicit LanguageModelFolder(std::filesystem::path root) : root_(std::move(root)) {}
    // Under the program's data folder.
    static LanguageModelFolder standard();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path modelDirectory() const { return root_ / modelName; }
    std::filesystem::path partialDirectory() const { return root_ / partialName; }
    std::filesystem::path downloadFile() const { return root_ / downloadName; }

    std::optional<std::filesystem::path> installedDirectory(std::string_view revision) const;
    // A model folder exists but is not a usable model of this revision.
    bool hasOutdatedModel(std::string_view revision) const;
    // The revision the model folder names, trimmed; none when it names none.
    std::optional<std::string> foundRevision() const;
    // Bytes to free before downloading and installing; 0 when there is room or the space is unknown.
    std::int64_t missingSpace(const LanguageModelArchive& archive) const;
    static std::int64_t missingSpace(const LanguageModelArchive& archive, std::optional<std::int64_t> available);
    // The folder whose volume is measured: the root, or its nearest existing ancestor while it does not exist.
    std::filesystem::path spaceQueryPoint() const;

    // Verifies and installs a downloaded archive; the file is deleted whatever happens.
    Result<std::filesystem::path> install(const std::filesystem::path& file, const LanguageModelArchive& archive,
                                          ArchiveExtractor& extractor) const;
    Result<void> remove() const;
    // Clears a stale download and unpacking folder, and puts back a model that an installation stopped between
    // its two moves left under the set-aside name.
    void removeLeftovers() const;

    static bool isModel(const std::filesystem::path& directory, std::string_view revision);
    static Result<std::string> sha256(const std::filesystem::path& file);

private:
    std::filesystem::path root_;
};

}  // namespace tekstush

/*
 * Reads the manifest of the downloadable model, checks the disk and the model folder against it,
 * and installs a downloaded zip. The model, the unpacking folder and the set-aside old model are
 * siblings under one root, so models change places by renames, not copies. install() checks size,
 * digest, unpacking and revision in that order, and leaves the current model alone until all four
 * pass. isModel() is the shared test of a usable folder for the installer and the lookups.
 * removeLeftovers() tidies up after an interrupted installation and must not run beside one, since
 * it deletes the unpacking folder.
 */
#include "Core/LanguageModel/LanguageModelArchive.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/LanguageModel.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace tekstush {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t manifestLimit = 1 << 20;
constexpr std::size_t hashChunk = 4 * 1024 * 1024;

// sha256() writes lower-case digits while the manifest may use either case, so install() folds the
// manifest's digest before comparing.
std::string lowercasedASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

Error systemError(const std::error_code& error) {
    return Error{error.message()};
}

}  // namespace

// MARK: Manifest

std::optional<LanguageModelArchive> LanguageModelArchive::decode(std::string_view json) {
    const auto parsed = parseJson(json, manifestLimit);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& j = *parsed;
    // The returned pointers lead into `parsed` and are valid only while it lives; the final return
    // copies the values out.
    const auto string = [&](const char* key) -> const Json* {
        const auto found = j.find(key);
        return found != j.end() && found->is_string() ? &*found : nullptr;
    };
    const auto integer = [&](const char* key) -> const Json* {
        const auto found = j.find(key);
        if (found == j.end() || !found->is_number_integer()) return nullptr;
        // An unsigned value above INT64_MAX would turn negative as int64_t, so it is refused like
        // a wrong type.
        if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return nullptr;
        return &*found;
    };
    const Json* url = string("url");
    const Json* size = integer("size");
    const Json* unpackedSize = integer("unpackedSize");
    const Json* sha256 = string("sha256");
    const Json* revision = string("revision");
    if (!url || !size || !unpackedSize || !sha256 || !revision) return std::nullopt;
    return LanguageModelArchive{url->get<std::string>(), size->get<std::int64_t>(), unpackedSize->get<std::int64_t>(),
                                sha256->get<std::string>(), revision->get<std::string>()};
}

std::optional<LanguageModelArchive> LanguageModelArchive::read(const fs::path& file) {
    const auto bytes = readFile(file, manifestLimit);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

std::string LanguageModelArchive::encode() const {
    OrderedJson j;
    j["url"] = url;
    j["size"] = size;
    j["unpackedSize"] = unpackedSize;
    j["sha256"] = sha256;
    j["revision"] = revision;
    return j.dump(2);
}

// MARK: Texts

std::string LanguageModelInstallError::errorDescription() const {
    switch (kind) {
        case Kind::notEnoughSpace:
            return "Не хватает места на диске: освободите ещё " + LanguageModelSize::text(value);
        case Kind::server:
            if (value == 404) return "На сайте нет этой нейросети — видимо, её ещё не выложили. Попробуйте позже";
            return "Сайт не отдал нейросеть (код " + std::to_string(value) + "). Попробуйте позже";
        case Kind::incomplete:
            return "Нейросеть скачалась не целиком — попробуйте ещё раз";
        case Kind::damaged:
            return "Скачанный архив повреждён: контрольная сумма не сходится. Попробуйте ещё раз";
        case Kind::unpackFailed:
            return "Не получилось распаковать архив нейросети";
        case Kind::wrongModel:
            return "В архиве не та нейросеть, что нужна этой версии";
    }
    return {};
}

std::string LanguageModelSize::text(std::int64_t bytes) {
    // 733,500,000 bytes give 733.5 and round to 734; 400,000 bytes round to 0 and are shown as 1,
    // so a small shortage does not read as none.
    auto megabytes = static_cast<std::int64_t>(std::round(static_cast<double>(bytes) / 1'000'000.0));
    if (megabytes < 1) megabytes = 1;
    return std::to_string(megabytes) + " МБ";
}

// MARK: Folder

LanguageModelFolder LanguageModelFolder::standard() {
    static const LanguageModelFolder folder(dataFolder());
    return folder;
}

bool LanguageModelFolder::isModel(const fs::path& directory, std::string_view revision) {
    const auto text = readFile(directory / "revision.txt", 4096);
    if (!text) return false;
    // Trimming lets the file end in a newline; otherwise the revision must match exactly, letter
    // case included. The three names below are checked for existence only, not for content.
    if (utf8(trimmed(utf16(*text))) != revision) return false;
    std::error_code error;
    for (const char* name : {LanguageModel::compiledModelName, "vocab.json", "merges.txt"})
        if (!fs::exists(directory / name, error)) return false;
    return true;
}

std::optional<fs::path> LanguageModelFolder::installedDirectory(std::string_view revision) const {
    const fs::path directory = modelDirectory();
    std::error_code error;
    if (!fs::is_directory(directory, error) || !isModel(directory, revision)) return std::nullopt;
    return directory;
}

bool LanguageModelFolder::hasOutdatedModel(std::string_view revision) const {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link still counts as something in the
    // model's place. With no entry there at all, nothing is outdated.
    return fs::exists(fs::symlink_status(modelDirectory(), error)) && !installedDirectory(revision);
}

std::optional<std::string> LanguageModelFolder::foundRevision() const {
    const auto text = readFile(modelDirectory() / "revision.txt", 4096);
    if (!text) return std::nullopt;
    std::string revision = utf8(trimmed(utf16(*text)));
    if (revision.empty()) return std::nullopt;
    return revision;
}

fs::path LanguageModelFolder::spaceQueryPoint() const {
    // In a new home the data folders themselves may not exist yet: their volume is the nearest existing one's.
    fs::path point = root_;
    // Climbs until something exists, or stops at the filesystem root, which has no relative part
    // left.
    std::error_code error;
    while (!fs::exists(point, error) && point.has_relative_path()) point = point.parent_path();
    return point;
}

std::int64_t LanguageModelFolder::missingSpace(const LanguageModelArchive& archive,
                                               std::optional<std::int64_t> available) {
    // Unknown space counts as enough, so a failed query does not report a shortage.
    if (!available) return 0;
    // Saturating, so that a manifest with absurd sizes asks for everything rather than wrapping to nothing.
    std::int64_t need = 0;
    // The archive stays on disk while it is unpacked, so both sizes count, with a fixed 50,000,000
    // bytes on top. With 700 MB packed, 900 MB unpacked and 1,000 MB free, 1,650 MB are needed and
    // 650 MB are missing.
    if (__builtin_add_overflow(archive.size, archive.unpackedSize, &need) ||
        __builtin_add_overflow(need, std::int64_t{50'000'000}, &need))
        need = INT64_MAX;
    return need > *available ? need - *available : 0;
}

std::int64_t LanguageModelFolder::missingSpace(const LanguageModelArchive& archive) const {
    std::error_code error;
    const auto space = fs::space(spaceQueryPoint(), error);
    // The library gives an undeterminable value as -1 converted to unsigned; taken as a number, it
    // would pass for enormous free space.
    if (error || space.available == static_cast<std::uintmax_t>(-1)) return missingSpace(archive, std::nullopt);
    const auto available = static_cast<std::int64_t>(std::min<std::uintmax_t>(space.available, INT64_MAX));
    return missingSpace(archive, available);
}

Result<std::string> LanguageModelFolder::sha256(const fs::path& file) {
    auto stream = RegularFile::open(file, UINT64_MAX);
    if (!stream) return failure(stream.error().message);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return failure("SHA-256 is unavailable");
    std::vector<unsigned char> buffer(hashChunk);
    while (true) {
        const auto read = stream->read(buffer.data(), buffer.size());
        if (!read) return failure(read.error().message);
        if (*read == 0) break;
        EVP_DigestUpdate(context.get(), buffer.data(), *read);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    // Each byte gives two digits, high half first: 0xAF becomes "af".
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
}

Result<fs::path> LanguageModelFolder::install(const fs::path& file, const LanguageModelArchive& archive,
                                              ArchiveExtractor& extractor) const {
    const fs::path partial = partialDirectory();
    bool unpacking = false;
    // Runs on every return, success included. It holds references, so it sees `unpacking` as it
    // stands at that moment; after a successful move the partial folder is gone and its removal
    // does nothing.
    struct CleanUp {
        const fs::path& file;
        const fs::path& partial;
        const bool& unpacking;
        ~CleanUp() {
            std::error_code ignored;
            if (unpacking) fs::remove_all(partial, ignored);
            fs::remove(file, ignored);
        }
    } cleanUp{file, partial, unpacking};

    std::error_code error;
    auto size = static_cast<std::int64_t>(fs::file_size(file, error));
    if (error) size = -1;
    // This cheap check comes before hashing, so a short download is reported as incomplete, not as
    // damaged.
    if (size != archive.size) return std::unexpected(LanguageModelInstallError::incomplete().error());

    const auto digest = sha256(file);
    if (!digest) return std::unexpected(digest.error());
    if (*digest != lowercasedASCII(archive.sha256))
        return std::unexpected(LanguageModelInstallError::damaged().error());

    // Set before the folder is touched, so any failure from here on clears it. Files left from an
    // earlier attempt are removed first, or they would mix with the new ones.
    unpacking = true;
    fs::remove_all(partial, error);
    if (auto made = ensureFolder(partial); !made) return std::unexpected(made.error());
    if (!extractor.extract(file, partial)) return std::unexpected(LanguageModelInstallError::unpackFailed().error());
    if (!isModel(partial, archive.revision)) return std::unexpected(LanguageModelInstallError::wrongModel().error());

    // The old model is moved aside, not deleted, until the new one is in place, so a failed move keeps it.
    const fs::path target = modelDirectory();
    const fs::path replaced = root_ / replacedName;
    // A directory cannot be renamed onto a non-empty one, so an earlier set-aside copy has to go
    // first. For the same reason the current model must move away before the new one takes its
    // name.
    fs::remove_all(replaced, error);
    const bool hadModel = fs::exists(fs::symlink_status(target, error));
    if (hadModel) {
        fs::rename(target, replaced, error);
        if (error) return std::unexpected(systemError(error));
    }
    fs::rename(partial, target, error);
    if (error) {
        std::error_code ignored;
        // Puts the old model back; the separate error code keeps the cause of the failed move for
        // the caller.
        if (hadModel) fs::rename(replaced, target, ignored);
        return std::unexpected(systemError(error));
    }
    fs::remove_all(replaced, error);
    return target;
}

Result<void> LanguageModelFolder::remove() const {
    std::error_code error;
    const fs::path target = modelDirectory();
    // A model that is already absent counts as removed. The link itself is tested, so a dangling
    // link is deleted too.
    if (!fs::exists(fs::symlink_status(target, error))) return {};
    fs::remove_all(target, error);
    if (error) return std::unexpected(systemError(error));
    return {};
}

void LanguageModelFolder::removeLeftovers() const {
    std::error_code ignored;
    fs::remove_all(partialDirectory(), ignored);
    fs::remove(downloadFile(), ignored);
    const fs::path replaced = root_ / replacedName;
    // With no set-aside folder there is nothing to settle. Otherwise, whether a model is present
    // tells if install() stopped before or after its second rename.
    if (!fs::exists(fs::symlink_status(replaced, ignored))) return;
    if (fs::exists(fs::symlink_status(modelDirectory(), ignored)))
        fs::remove_all(replaced, ignored);  // the new model was already in place
    else
        fs::rename(replaced, modelDirectory(), ignored);
}

}  // namespace tekstush

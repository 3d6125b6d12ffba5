#pragma once
// A Morfologik morphological dictionary: <name>.dict (the automaton) and <name>.info (metadata). Each
// accepted sequence is a word form, the separator, and one reading: how to turn the form into its lemma
// (suffix encoding) and a tag.

#include "Core/Morphology/MorfologikFSA.h"
#include "Core/Morphology/SingleByteCharset.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tekstush {

class MorfologikDictionary {
public:
    struct Failure {
        enum class Kind { missingAttribute, unsupported, invalidSeparator };
        Kind kind;
        std::string text;

        bool operator==(const Failure&) const = default;
        std::string description() const;
    };

    // A resource file that is missing or cannot be read.
    struct FileError {
        enum class Kind { noSuchFile, unreadable };
        Kind kind;
        std::string path;  // the file name, as "<resource>.dict"

        bool operator==(const FileError&) const = default;
        std::string description() const;
    };

    using OpenError = std::variant<FileError, Failure, MorfologikFSA::Failure, SingleByteCharset::Failure>;
    static std::string describe(const OpenError& error);

    struct Metadata {
        std::u16string separator;  // exactly one character
        std::string encoding;

        static std::expected<Metadata, Failure> make(std::u16string_view info);
    };

    struct Entry {
        std::optional<std::u16string> lemma;
        std::optional<std::u16string> tag;
        bool operator==(const Entry&) const = default;
    };

    // `<folder>/<resource>.dict` and `.info`; files above `maxFileBytes` count as unreadable.
    static std::expected<MorfologikDictionary, OpenError> open(const std::filesystem::path& folder,
                                                               std::string_view resource);
    static std::expected<MorfologikDictionary, OpenError> make(std::vector<std::uint8_t> automaton,
                                                               std::u16string_view info);
    // `automaton` itself, which `owner` keeps alive (a mapped file).
    static std::expected<MorfologikDictionary, OpenError> make(std::span<const std::uint8_t> automaton,
                                                               std::shared_ptr<const void> owner,
                                                               std::u16string_view info);

    static constexpr std::size_t maxFileBytes = 64 << 20;

    std::vector<Entry> lookup(std::u16string_view word) const;

    const Metadata& metadata() const { return metadata_; }
    const MorfologikFSA& fsa() const { return fsa_; }
    const SingleByteCharset& charset() const { return charset_; }
    std::uint8_t separator() const { return separator_; }

private:
    MorfologikDictionary(Metadata metadata, MorfologikFSA fsa, SingleByteCharset charset, std::uint8_t separator)
        : metadata_(std::move(metadata)), fsa_(std::move(fsa)), charset_(std::move(charset)), separator_(separator) {}

    Entry entry(std::span<const std::uint8_t> word, std::span<const std::uint8_t> tail) const;

    Metadata metadata_;
    MorfologikFSA fsa_;
    SingleByteCharset charset_;
    std::uint8_t separator_;
};

}  // namespace tekstush

#pragma once
// A private file written piece by piece, for downloads that continue where they stopped.

#include "Core/Foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tekstush {

// Created 0600, never opened through a link; closed when destroyed.
class GrowingFile {
public:
    // Opens `path` keeping its first `keep` bytes and dropping the rest; a file holding fewer bytes is
    // started afresh (`kept()` then says 0).
    static Result<GrowingFile> open(const std::filesystem::path& path, std::uint64_t keep);
    GrowingFile(GrowingFile&& other) noexcept;
    GrowingFile& operator=(GrowingFile&&) = delete;
    ~GrowingFile();

    std::uint64_t kept() const { return kept_; }
    std::uint64_t size() const { return size_; }
    Result<void> append(std::string_view bytes);
    // Drops everything written so far.
    Result<void> restart();
    Result<void> sync();

private:
    GrowingFile(int fd, std::filesystem::path path, std::uint64_t kept)
        : fd_(fd), path_(std::move(path)), kept_(kept), size_(kept) {}
    int fd_;
    std::filesystem::path path_;
    std::uint64_t kept_, size_;
};

}  // namespace tekstush

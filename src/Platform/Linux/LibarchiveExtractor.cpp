/*
 * Unpacks a zip entry by entry in archive order, checking each path and type before anything is
 * written for that entry. Paths are split into plain names and walked one folder descriptor at a
 * time from the destination, so no whole path is ever handed to the system. The first failure
 * stops the extraction, and what earlier entries wrote stays on disk.
 */
#include "Platform/Linux/LibarchiveExtractor.h"

#include "Platform/Linux/Descriptor.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tekstush {
namespace {

// The entry's path as components; nothing when it is absolute or climbs out with "..".
std::optional<std::vector<std::string>> components(const char* pathname) {
    if (!pathname || !*pathname || pathname[0] == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::string_view rest(pathname);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Empty and "." parts vanish: "a//b/./c" becomes a, b, c.
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        parts.emplace_back(part);
    }
    // A path such as "./" names nothing and is refused as well; writeEntry needs at least one part
    // for its size() - 1 and back().
    if (parts.empty()) return std::nullopt;
    return parts;
}

// Opens (creating when missing) the folder `name` inside `parent`, never through a link.
Descriptor openFolder(int parent, const std::string& name) {
    // An existing name is accepted here; the open below then fails unless it is a real folder.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return Descriptor();
    return Descriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Result<void> writeEntry(struct archive* reader, int root, const std::vector<std::string>& parts, bool isFolder) {
    // A duplicate, because the walk replaces this descriptor while root must stay open for later
    // entries.
    Descriptor current(::dup(root));
    // For the file "a/b/c.txt" two folders are opened and c.txt is created in the second; for a
    // folder entry every part is opened.
    const std::size_t folders = isFolder ? parts.size() : parts.size() - 1;
    for (std::size_t i = 0; i < folders; ++i) {
        current = openFolder(current.get(), parts[i]);
        if (!current) return failure("an archive folder cannot be created");
    }
    if (isFolder) return {};
    // O_EXCL makes an existing name an error, so a repeated file entry ends the extraction instead
    // of overwriting.
    Descriptor file(
        ::openat(current.get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return failure("an archive file cannot be created");
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    while (true) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return failure("an archive entry cannot be read");
        // Blocks may leave gaps: after 100 bytes at offset 0, a block at 4096 needs a seek, and
        // the skipped range reads as zeros.
        if (offset != written && ::lseek(file.get(), offset, SEEK_SET) < 0)
            return failure("an archive file cannot be written");
        const char* data = static_cast<const char*>(block);
        std::size_t left = size;
        while (left > 0) {
            // A write may take only part of the block, so the loop goes on with the rest.
            const ssize_t n = ::write(file.get(), data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return failure("an archive file cannot be written");
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        written = offset + static_cast<la_int64_t>(size);
    }
    if (::fsync(file.get()) != 0) return failure("an archive file cannot be written");
    return {};
}

}  // namespace

Result<void> LibarchiveExtractor::extract(const std::filesystem::path& archive,
                                          const std::filesystem::path& destination) {
    std::unique_ptr<struct archive, int (*)(struct archive*)> reader(archive_read_new(), &archive_read_free);
    if (!reader) return failure("the archive reader cannot be created");
    // Zip is the only format enabled; other kinds of archive are not recognised.
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), archive.c_str(), 1 << 16) != ARCHIVE_OK)
        return failure("the archive cannot be opened");
    // The destination must already exist and not itself be a link.
    const Descriptor root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) return failure("the destination cannot be opened");

    struct archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return failure("the archive is damaged");
        const auto parts = components(archive_entry_pathname(entry));
        if (!parts) return failure("an archive entry points outside the destination");
        // Checked apart from the type, since a hard link can carry the type of a regular file.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) return failure("an archive entry is a link");
        const auto type = archive_entry_filetype(entry);
        if (type != AE_IFDIR && type != AE_IFREG) return failure("an archive entry is no file or folder");
        if (auto written = writeEntry(reader.get(), root.get(), *parts, type == AE_IFDIR); !written) return written;
    }
    return {};
}

}  // namespace tekstush

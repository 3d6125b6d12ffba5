#pragma once
// Files are written atomically and privately: 0600 files, 0700 folders.

#include "Core/Foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

// $HOME when it is an absolute path, else the home the user database gives the account; never a shared
// folder such as /tmp ("/nonexistent" when there is none, so that nothing can be created there).
std::filesystem::path homeFolder();
// $XDG_DATA_HOME/Tekstush (else ~/.local/share/Tekstush): history, vocabulary, images, models.
std::filesystem::path dataFolder();
// $XDG_CONFIG_HOME/Tekstush (else ~/.config/Tekstush): preferences.
std::filesystem::path configFolder();
// $XDG_CACHE_HOME/Tekstush (else ~/.cache/Tekstush): what the program makes again when it is gone.
std::filesystem::path cacheFolder();

// Creates the folder and any missing parents with mode 0700, then checks the folder as checkOwnFolder does.
Result<void> ensureFolder(const std::filesystem::path& folder);

// A folder whose files another user could plant or swap is refused: it must be a folder (not a link to one)
// owned by this user. One that others may write to is made 0700. Both are logged. A missing folder passes.
Result<void> checkOwnFolder(const std::filesystem::path& folder);

// Writes to a 0600 temporary file beside `path`, syncs it and renames it over `path`.
// On any failure the old file stays untouched and the temporary file is removed.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Why a file gave no bytes. Only `missing` and `tooLarge` say anything about the file's contents: a file that
// could not be read may be whole.
enum class ReadFailure { missing, notRegular, tooLarge, unreadable };
struct ReadError {
    ReadFailure failure;
    std::string message;  // English, for the log
};

// The whole regular file. Opened without following a final link and without blocking, so a FIFO or a device
// in the file's place is refused at once.
std::expected<std::string, ReadError> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);
// A regular file opened as readRegularFile opens it, to be read piece by piece: for files too large to hold
// whole, or for a reader that wants the open file itself. Every read of the program's own data folders goes
// through here, so that a FIFO, a device or a link planted in a file's place is refused and never blocks.
class RegularFile {
public:
    static std::expected<RegularFile, ReadError> open(const std::filesystem::path& path, std::uint64_t maxBytes);
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    ~RegularFile();

    // The size the file stated when it was opened.
    std::uint64_t size() const { return size_; }
    // Up to `capacity` bytes into `into`; 0 at the end of the file.
    std::expected<std::size_t, ReadError> read(void* into, std::size_t capacity);
    // Hands the open descriptor over to the caller, who closes it.
    int release();

private:
    RegularFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

// A regular file opened as RegularFile opens it, mapped read-only into memory: its pages are read when first
// touched and shared with the file, not copied. The bytes are those of the file as it is: a file changed in
// place while mapped shows the change, and one cut shorter ends the process at the first touch past its end, so
// mapped files are only those the program writes by atomic rename.
class MappedFile {
public:
    static std::expected<MappedFile, ReadError> open(const std::filesystem::path& path, std::uint64_t maxBytes);
    // The whole of a file already open, whatever was read from it, at the size it stated when opened.
    static std::expected<MappedFile, ReadError> map(RegularFile file);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    std::string_view bytes() const { return {data_, size_}; }

private:
    MappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// The same, nothing on any failure.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes);
// At most the first `bytes` bytes of a file that readRegularFile would read whole.
std::expected<std::string, ReadError> readRegularFileBeginning(const std::filesystem::path& path, std::size_t maxBytes,
                                                               std::size_t bytes);

// Renames `path` to "<path><tag>-<stamp>", or "<path><tag>-<stamp>-<n>" when that name is taken: an earlier
// copy is never replaced. Earlier copies with the same bytes are removed once this one is in place, so that a
// file damaged the same way at every start is kept once. Gives the new path.
Result<std::filesystem::path> moveAside(const std::filesystem::path& path, std::string_view tag, std::int64_t stamp);

// The name of the file that writeFileAtomically's temporary file `name` was to become; none for another name.
std::optional<std::string> temporaryTarget(std::string_view name);

// Removes the temporary files writeFileAtomically leaves beside `path` when the process dies mid-write.
// Only while no write to `path` can be under way.
void removeStaleTemporaries(const std::filesystem::path& path);

}  // namespace tekstush

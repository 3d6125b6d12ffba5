/*
 * Finds the user's data, config and cache folders and does the file work inside them: checked
 * folders, atomic and appending writes, capped reads, read-only mappings and setting files aside.
 * Reads go through openRegularFile, whose descriptor either stays within one function or passes to
 * a RegularFile and from there to a MappedFile. writeFileAtomically, temporaryTarget and
 * removeStaleTemporaries agree on one form of temporary name, so a change to it must be made in
 * all three. System calls report through errno, which has to be saved before any clean-up call can
 * overwrite it.
 */
#include "Core/Foundation/Files.h"
#include "Core/Foundation/GrowingFile.h"

#include "Core/Foundation/Log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <utility>
#include <vector>

namespace tekstush {
namespace {

// Gives the program's folder under the one the environment variable names, or under `fallback` in
// the home folder. With XDG_DATA_HOME=/srv/d the result is /srv/d/Tekstush.
std::filesystem::path xdgFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // A relative or empty value counts as unset; taken as it stands, it would make the folder
    // depend on the current directory.
    if (value && value[0] == '/') return std::filesystem::path(value) / "Tekstush";
    return homeFolder() / fallback / "Tekstush";
}

// True for `prefix` followed by exactly six ASCII letters or digits, the ending mkostemp puts in
// place of XXXXXX. The exact length keeps files with longer names apart: for the prefix ".a." the
// name ".a.b.Qw12Er" is 11 characters, not 9, and is left alone.
bool isTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Takes the error number as an argument rather than reading errno, so that callers can save it
// before they clean up.
std::string describe(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Writes all of `bytes`, adding what went out to `written`; the error number of a failed write (left in
// errno too), else 0.
int writeAll(int fd, std::string_view bytes, std::uint64_t& written) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A write may take only part of the bytes: if 60 of 100 go out, the next round starts at
        // the 61st.
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written += static_cast<std::uint64_t>(n);
    }
    return 0;
}

}  // namespace

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    // Holds the strings that `entry` points to, pw_dir among them; the returned path copies the
    // text before the buffer goes away.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when the account has no entry, and then only `found` being null
    // tells.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    Log::app.error("No home folder is known for this user");
    return "/nonexistent";
}

std::filesystem::path dataFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}
std::filesystem::path configFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}
std::filesystem::path cacheFolder() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

// Builds the path part by part from the root and calls mkdir on each prefix, so existing parents
// are passed over by EEXIST and keep their modes.
Result<void> ensureFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return failure("Не удалось создать папку " + partial.string() + " (" + std::strerror(errno) + ")");
    }
    // EEXIST is also what mkdir gives when a plain file has the name, so the result still has to
    // be shown to be a folder.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return failure("Не удалось создать папку " + folder.string());
    // stat above follows a link, while checkOwnFolder uses lstat, so a final link to a folder is
    // refused here.
    return checkOwnFolder(folder);
}

// Order matters: type and owner are settled before the mode, so chmod is reached only for a folder
// that lstat showed to be this user's own.
Result<void> checkOwnFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return failure("Не удалось проверить папку " + folder.string() + " (" + std::strerror(errno) + ")");
    }
    if (!S_ISDIR(info.st_mode)) {
        Log::app.error("Refused a data folder that is not a folder");
        return failure("Папка " + folder.string() + " — не папка");
    }
    if (info.st_uid != ::geteuid()) {
        Log::app.error("Refused a data folder that belongs to another user");
        return failure("Папка " + folder.string() + " принадлежит другому пользователю");
    }
    // Only write permission for group or others matters: 0755 is left as it is, 0775 becomes 0700.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        if (::chmod(folder.c_str(), 0700) != 0) {
            Log::app.error("Refused a data folder others may write to: its mode cannot be changed");
            return failure("В папку " + folder.string() + " могут писать другие пользователи");
        }
        Log::app.notice("Made a data folder others could write to private");
    }
    return {};
}

// Opens or creates the file for appending after its first `keep` bytes and cuts off what follows
// them. With `keep` 100, a file of 250 bytes is cut to 100, and one of 60 is emptied.
Result<GrowingFile> GrowingFile::open(const std::filesystem::path& path, std::uint64_t keep) {
    // There is no O_TRUNC, since the beginning may be kept. O_NOFOLLOW refuses a final link, and
    // O_NONBLOCK keeps the open from waiting for a reader when a FIFO has the name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return failure("Не удалось записать файл " + path.string() + " (" + describe("open", errno) + ")");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure("Не удалось записать файл " + path.string() + " (не обычный файл)");
    }
    // A file another run left with wider permissions is made private before anything goes into it.
    if ((info.st_mode & 077) != 0) ::fchmod(fd, 0600);
    // A file shorter than `keep` does not hold the part the caller counts on. ftruncate would also
    // lengthen it with zero bytes, so it starts again from nothing.
    if (static_cast<std::uint64_t>(info.st_size) < keep) keep = 0;
    // ftruncate does not move the write position, so the seek is what puts the next append after
    // the kept bytes.
    if (::ftruncate(fd, static_cast<off_t>(keep)) != 0 || ::lseek(fd, 0, SEEK_END) < 0) {
        const int error = errno;
        ::close(fd);
        return failure("Не удалось записать файл " + path.string() + " (" + describe("truncate", error) + ")");
    }
    return GrowingFile(fd, path, keep);
}

// Leaves -1 in `other`, so that the descriptor is closed once, by the new owner.
GrowingFile::GrowingFile(GrowingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), kept_(other.kept_), size_(other.size_) {}

// Closing does not wait for the disk; a caller who needs the bytes to survive a power loss calls
// sync first.
GrowingFile::~GrowingFile() {
    if (fd_ >= 0) ::close(fd_);
}

// writeAll adds to size_ directly, so after a failure size_ also counts the bytes that went out
// before it.
Result<void> GrowingFile::append(std::string_view bytes) {
    if (const int error = writeAll(fd_, bytes, size_))
        return failure("Не удалось записать файл " + path_.string() + " (" + describe("write", error) + ")");
    return {};
}

Result<void> GrowingFile::restart() {
    // Without the seek the next append would land at the old position and leave a gap of zero
    // bytes before it.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0)
        return failure("Не удалось записать файл " + path_.string() + " (" + describe("truncate", errno) + ")");
    kept_ = size_ = 0;
    return {};
}

Result<void> GrowingFile::sync() {
    if (::fsync(fd_) != 0)
        return failure("Не удалось записать файл " + path_.string() + " (" + describe("fsync", errno) + ")");
    return {};
}

// The temporary file lies in the target's own folder because rename works only within one file
// system. Readers of `path` see either the old bytes or the new ones, not a mixture.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // A bare file name has an empty parent path, which could not be opened as a folder below.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp writes the chosen letters into `pattern` itself, which from here on is the
    // temporary file's real name.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // mkstemp creates the file 0600
    if (fd < 0) return failure("Не удалось записать файл " + path.string() + " (" + describe("create", errno) + ")");

    // For failures while the descriptor is still open. errno is saved first because close and
    // unlink may change it.
    auto fail = [&](const char* what) {
        int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return failure("Не удалось записать файл " + path.string() + " (" + describe(what, error) + ")");
    };
    std::uint64_t written = 0;
    if (writeAll(fd, bytes, written) != 0) return fail("write");  // errno still says why
    // The bytes must reach the disk before the rename does; otherwise a crash could leave the new
    // name on an empty or partial file.
    if (::fsync(fd) != 0) return fail("fsync");
    // A failed close can report a late write error. The descriptor must not be closed a second
    // time, so this path does not use `fail`.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(pattern.c_str());
        return failure("Не удалось записать файл " + path.string() + " (" + describe("close", error) + ")");
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(pattern.c_str());
        return failure("Не удалось записать файл " + path.string() + " (" + describe("rename", error) + ")");
    }
    // The new file is already in place, so failing to open or sync the folder does not turn the
    // save into a failure.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);  // makes the rename itself durable
        ::close(dir);
    }
    return {};
}

namespace {

// Pairs the kind of failure, which callers can branch on, with the text for the log.
std::unexpected<ReadError> readFailure(ReadFailure kind, std::string message) {
    return std::unexpected(ReadError{kind, std::move(message)});
}

// The regular file at `path` opened for reading, when it states no more than `maxBytes`; with its stated size.
std::expected<std::pair<int, std::uint64_t>, ReadError> openRegularFile(const std::filesystem::path& path,
                                                                        std::size_t maxBytes) {
    // O_NONBLOCK keeps a FIFO without a writer from holding up the open, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. What was really opened is then judged by fstat
    // on the descriptor, not by the path again.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return readFailure(ReadFailure::missing, "the file does not exist");
        // ELOOP is the error O_NOFOLLOW gives for a final symbolic link.
        if (error == ELOOP) return readFailure(ReadFailure::notRegular, "the file is a symbolic link");
        return readFailure(ReadFailure::unreadable, describe("open", error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return readFailure(ReadFailure::unreadable, describe("stat", error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return readFailure(ReadFailure::notRegular, "the file is not a regular file");
    }
    // This tests only the stated size; readRegularFile counts the bytes it gets as well.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return readFailure(ReadFailure::tooLarge, "the file is larger than " + std::to_string(maxBytes) + " bytes");
    }
    // On success the caller owns the descriptor and must close it; the failure paths above have
    // closed it already.
    return std::pair{fd, static_cast<std::uint64_t>(info.st_size)};
}

// Reads into `out` from `got` on until it is full or the file ends, counting in `got`; the error number of a
// failed read, else 0.
int fill(int fd, std::string& out, std::size_t& got) {
    while (got < out.size()) {
        // One read may give less than was asked for, so `got` short of out.size() on return
        // without an error means the file has ended.
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

// A file stating 10000 bytes gets a buffer of 10001, which one fill leaves unfilled, so the loop
// ends. One that states 0 but holds 5000 fills 4096 bytes, grows to 8192 and ends there.
std::expected<std::string, ReadError> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    const auto opened = openRegularFile(path, maxBytes);
    if (!opened) return std::unexpected(opened.error());
    const auto [fd, size] = *opened;
    // Read to the end, not to the stated size: files under /proc state none, and a file may grow.
    // One byte past the limit tells a file that is too large; one past the stated size lets a file that
    // keeps to it end without the buffer growing.
    const std::size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
    std::string out;
    out.resize(std::min(std::max<std::size_t>(static_cast<std::size_t>(size) + 1, 4096), limit));
    std::size_t got = 0;
    for (;;) {
        if (const int error = fill(fd, out, got)) {
            ::close(fd);
            return readFailure(ReadFailure::unreadable, describe("read", error));
        }
        // An unfilled buffer means the end of the file; a full one at the limit means too many
        // bytes, which the check after the loop reports.
        if (got < out.size() || got >= limit) break;
        out.resize(std::min(std::max<std::size_t>(got * 2, 4096), limit));
    }
    ::close(fd);
    if (got > maxBytes)
        return readFailure(ReadFailure::tooLarge, "the file is larger than " + std::to_string(maxBytes) + " bytes");
    // Drops the unused tail of the buffer, which would otherwise reach the caller as zero bytes.
    out.resize(got);
    return out;
}

// `maxBytes` limits the whole file, not the part read: a larger file is refused even when only its
// first bytes are wanted.
std::expected<std::string, ReadError> readRegularFileBeginning(const std::filesystem::path& path, std::size_t maxBytes,
                                                               std::size_t bytes) {
    const auto opened = openRegularFile(path, maxBytes);
    if (!opened) return std::unexpected(opened.error());
    const auto [fd, size] = *opened;
    // The smaller of the two sizes: asking for 512 bytes of a 100-byte file gives 100. A file that
    // states no size gives an empty string, unlike in readRegularFile.
    std::string out(std::min<std::uint64_t>(bytes, size), '\0');
    std::size_t got = 0;
    const int error = fill(fd, out, got);
    ::close(fd);
    if (error) return readFailure(ReadFailure::unreadable, describe("read", error));
    // The file may have become shorter since it was opened.
    out.resize(got);
    return out;
}

std::expected<RegularFile, ReadError> RegularFile::open(const std::filesystem::path& path, std::uint64_t maxBytes) {
    // Clamped first, because where size_t is narrower than 64 bits a plain cast could turn a large
    // limit into a small one.
    const auto opened = openRegularFile(path, static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, SIZE_MAX)));
    if (!opened) return std::unexpected(opened.error());
    return RegularFile(opened->first, opened->second);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // Moving onto itself would otherwise close the descriptor it is meant to keep.
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

// Gives what a single read returns, which may be less than `capacity` before the end; callers go
// on until they get 0.
std::expected<std::size_t, ReadError> RegularFile::read(void* into, std::size_t capacity) {
    if (descriptor_ < 0) return readFailure(ReadFailure::unreadable, "the file is not open");
    for (;;) {
        const ssize_t n = ::read(descriptor_, into, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return readFailure(ReadFailure::unreadable, describe("read", errno));
    }
}

int RegularFile::release() {
    // With -1 left behind, the destructor closes nothing and a later read reports that the file is
    // not open.
    return std::exchange(descriptor_, -1);
}

std::expected<MappedFile, ReadError> MappedFile::open(const std::filesystem::path& path, std::uint64_t maxBytes) {
    auto file = RegularFile::open(path, maxBytes);
    if (!file) return std::unexpected(file.error());
    return map(std::move(*file));
}

// Takes the file by value, so its descriptor is used up whether or not the mapping succeeds. The
// mapping starts at offset 0, wherever earlier reads stopped.
std::expected<MappedFile, ReadError> MappedFile::map(RegularFile file) {
    const auto size = static_cast<std::size_t>(file.size());
    const int descriptor = file.release();
    if (descriptor < 0) return readFailure(ReadFailure::unreadable, "the file is not open");
    // mmap refuses a length of 0, so an empty file becomes a null pointer with size 0, a valid
    // value whose bytes() is empty.
    if (size == 0) {
        ::close(descriptor);
        return MappedFile(nullptr, 0);
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    // The mapping outlives the descriptor, which can be closed at once; errno is saved because
    // close may change it.
    const int error = errno;
    ::close(descriptor);
    if (data == MAP_FAILED) return readFailure(ReadFailure::unreadable, describe("mmap", error));
    return MappedFile(static_cast<const char*>(data), size);
}

// Pointer and size are cleared together, so the moved-from object reads as empty and unmaps
// nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The old mapping is released here, so any view taken from its bytes() is no longer valid
        // after the assignment.
        if (data_) ::munmap(const_cast<char*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    auto bytes = readRegularFile(path, maxBytes);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

namespace {

// Whether both are regular files (not links) with the same bytes; false when either cannot be read.
bool sameContents(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Closes its descriptor on every way out, including when the first file opened and the second
    // did not.
    struct Opened {
        int fd = -1;
        ~Opened() {
            if (fd >= 0) ::close(fd);
        }
    } first, second;
    const auto open = [](const std::filesystem::path& path, Opened& opened, struct stat& info) {
        opened.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
        return opened.fd >= 0 && ::fstat(opened.fd, &info) == 0 && S_ISREG(info.st_mode);
    };
    struct stat infoA {
    }, infoB{};
    if (!open(a, first, infoA) || !open(b, second, infoB) || infoA.st_size != infoB.st_size) return false;
    // Deleting one as a duplicate is only right when the other holds its own bytes; two names of
    // one inode are left alone.
    if (infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino) return false;  // one file, not a copy
    std::string bufferA(1 << 16, '\0'), bufferB(1 << 16, '\0');
    for (;;) {
        std::size_t gotA = 0, gotB = 0;
        // fill stops short only at the end of a file, so the two buffers stay in step and
        // different counts mean different lengths.
        if (fill(first.fd, bufferA, gotA) || fill(second.fd, bufferB, gotB) || gotA != gotB) return false;
        if (std::string_view(bufferA.data(), gotA) != std::string_view(bufferB.data(), gotB)) return false;
        // A partly filled buffer means both files ended. For files of exactly 131072 bytes this is
        // the third round, where both give 0 bytes.
        if (gotA < bufferA.size()) return true;
    }
}

// Removes the copies set aside before `kept` under the same name that hold the same bytes.
void removeEarlierCopies(const std::filesystem::path& path, std::string_view tag, const std::filesystem::path& kept) {
    // For the path "a.json" and the tag ".bad" this is "a.json.bad-", the beginning moveAside
    // gives its names.
    const std::string prefix = path.filename().string() + std::string(tag) + "-";
    std::error_code error;
    std::filesystem::directory_iterator entries(path.has_parent_path() ? path.parent_path() : ".", error);
    if (error) return;
    std::size_t removed = 0;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // When `path` has no folder the entries read "./name" and do not compare equal to `kept`;
        // the inode check in sameContents then keeps the file from being removed.
        if (!name.starts_with(prefix) || entry.path() == kept) continue;
        if (sameContents(entry.path(), kept) && ::unlink(entry.path().c_str()) == 0) ++removed;
    }
    if (removed) Log::app.notice("Removed {} earlier copies of a damaged file set aside again", removed);
}

}  // namespace

// With the tag ".bad" and the stamp 1700, "a.json" becomes "a.json.bad-1700", then
// "a.json.bad-1700-2" if that is taken, up to "-999" before giving up.
Result<std::filesystem::path> moveAside(const std::filesystem::path& path, std::string_view tag, std::int64_t stamp) {
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = path;
        aside += std::string(tag) + "-" + std::to_string(stamp) + (n > 1 ? "-" + std::to_string(n) : "");
        // RENAME_NOREPLACE makes the kernel test the name and rename in one step, and a taken name
        // comes back as EEXIST.
        bool moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0;
        if (!moved && errno == EEXIST) continue;
        if (!moved && (errno == EINVAL || errno == ENOSYS)) {  // a file system without the no-replace flag
            struct stat info {};
            // A plain rename would replace an existing file, so the name is looked up first. lstat
            // also counts a dangling link as taken.
            if (::lstat(aside.c_str(), &info) == 0) continue;
            moved = ::rename(path.c_str(), aside.c_str()) == 0;
        }
        if (!moved)
            return failure("Не удалось переименовать файл " + path.string() + " (" + std::strerror(errno) + ")");
        // Done only after the rename, since `aside` must exist to be compared with the earlier
        // copies.
        removeEarlierCopies(path, tag, aside);
        return aside;
    }
    return failure("Не удалось переименовать файл " + path.string());
}

// ".a.json.Qw12Er" has 14 characters: the dot at index 7 begins the suffix, and the 6 characters
// from index 1 give "a.json".
std::optional<std::string> temporaryTarget(std::string_view name) {
    constexpr std::size_t suffix = 7;  // "." and six letters or digits
    // The shortest name that fits has 9 characters: a dot, one for the target, and the suffix of
    // seven. The size test comes first, so the indexing after it stays in range.
    if (name.size() < suffix + 2 || name.front() != '.' || name[name.size() - suffix] != '.') return std::nullopt;
    const std::string_view target = name.substr(1, name.size() - suffix - 1);
    if (!isTemporaryName(name, "." + std::string(target) + ".")) return std::nullopt;
    return std::string(target);
}

// Matches by name alone, so it cannot tell a leftover from a temporary file still being written. A
// folder that cannot be listed is passed over without an error.
void removeStaleTemporaries(const std::filesystem::path& path) {
    const std::string prefix = "." + path.filename().string() + ".";
    std::error_code error;
    std::filesystem::directory_iterator entries(path.has_parent_path() ? path.parent_path() : ".", error);
    if (error) return;
    std::size_t removed = 0;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isTemporaryName(name, prefix)) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    if (removed) Log::app.notice("Removed {} temporary files an interrupted save left behind", removed);
}

}  // namespace tekstush

#include "output_file.h"

#include "command_line.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glimmerfold::render {

namespace {
std::runtime_error failure(const std::filesystem::path& path, const std::string& what) {
    return std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

// Audio on a terminal is noise on the screen, and a terminal cannot seek: refused before
// the first byte.
UsageError terminalRefusal(const std::filesystem::path& path) {
    return UsageError(path.string() + ": is a terminal; redirect standard output to a file or a pipe "
                                      "(glimmerfold-render IN - | aplay) or name an output file");
}

// The temporary names as plain C strings, for a signal handler that may not allocate.
constexpr std::size_t slotCount = 8;
constexpr std::size_t nameLimit = 4096;
std::array<std::array<char, nameLimit>, slotCount> names{};
std::array<std::atomic<bool>, slotCount> inUse{};

int claimSlot(const std::string& path) {
    if (path.size() >= nameLimit) return -1;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        if (inUse[slot].load()) continue;
        std::memcpy(names[slot].data(), path.c_str(), path.size() + 1);
        inUse[slot].store(true);
        return static_cast<int>(slot);
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0) inUse[static_cast<std::size_t>(slot)].store(false);
}

// When the audio goes where standard output goes ("-", /dev/stdout), anything else printed
// there (by a hosted plug-in, say) would land inside it: standard output is pointed at
// standard error instead, and the audio keeps a descriptor of its own.
void keepStandardOutputOut(int audio) {
    struct stat output {}, target {};
    if (::fstat(STDOUT_FILENO, &output) != 0 || ::fstat(audio, &target) != 0) return;
    if (output.st_dev != target.st_dev || output.st_ino != target.st_ino) return;
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
}  // namespace

OutputFile::OutputFile(const std::filesystem::path& out) : destination_(out) {
    if (out.empty()) throw std::runtime_error("the output file's name is empty");
    if (out == "-") {
        if (::isatty(STDOUT_FILENO)) throw terminalRefusal(out);
        descriptor_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (descriptor_ < 0) throw failure(out, "cannot write");
        keepStandardOutputOut(descriptor_);
        streaming_ = ::lseek(descriptor_, 0, SEEK_CUR) < 0;
        return;
    }
    struct stat entry {};
    if (::lstat(out.c_str(), &entry) != 0) {
        if (errno != ENOENT) throw failure(out, "cannot write");
        openTemporary(out);
        return;
    }
    if (S_ISLNK(entry.st_mode)) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(out, error);
        if (::stat(out.c_str(), &entry) != 0)
            throw std::runtime_error(out.string() + ": is a symbolic link to '" + target.string() +
                                     "', which does not exist; remove the link or name another file");
        if (S_ISREG(entry.st_mode)) {
            // The file it names is the one replaced; the link stays.
            const std::filesystem::path file = std::filesystem::canonical(out, error);
            if (error) throw std::runtime_error(out.string() + ": cannot follow the symbolic link: " + error.message());
            refuseUnwritable(file);
            openTemporary(file);
            return;
        }
    }
    if (S_ISDIR(entry.st_mode)) throw std::runtime_error(out.string() + ": is a folder; name the output file");
    if (S_ISSOCK(entry.st_mode)) throw std::runtime_error(out.string() + ": is a socket; a socket cannot be opened as a file");
    if (S_ISREG(entry.st_mode)) {
        refuseUnwritable(out);
        openTemporary(out);
    } else {
        openDirect(out);
    }
}

void OutputFile::refuseUnwritable(const std::filesystem::path& file) const {
    // Renaming over a file needs only the folder's permission: without this a read-only file
    // would be replaced all the same. Asked as the effective user, who does the writing.
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) throw failure(destination_, "cannot write");
}

void OutputFile::openTemporary(const std::filesystem::path& destination) {
    // Beside the destination, on the same file system, so the rename is atomic.
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw std::runtime_error(destination.string() + ": the folder '" + folder.string() + "' does not exist");
    // Hidden, and named after the destination and what it is, so that one left behind (by a
    // SIGKILL, which nothing can clean up after) explains itself.
    std::string hiddenName = destination.filename().string();
    hiddenName.insert(0, 1, '.');
    hiddenName.append(".glimmerfold-render-partial-XXXXXX");
    std::string pattern = (folder / hiddenName).string();
    descriptor_ = ::mkstemp(pattern.data());
    if (descriptor_ < 0) throw failure(destination_, "cannot create a file beside it");
    temporary_ = pattern;
    slot_ = claimSlot(pattern);
    // A replaced file keeps its owner, group and permissions (the mode last: a change of owner
    // clears set-ID bits); a new one gets the usual ones. Only root may give a file away; a
    // user who may not, keeps it, as any program that writes a new file does.
    struct stat existing {};
    if (::stat(destination.c_str(), &existing) == 0) {
        if (::fchown(descriptor_, existing.st_uid, existing.st_gid) != 0) (void)::fchown(descriptor_, -1, existing.st_gid);
        ::fchmod(descriptor_, existing.st_mode & 07777);
    } else {
        ::fchmod(descriptor_, 0666 & ~currentUmask());
    }
    target_ = destination;
}

void OutputFile::openDirect(const std::filesystem::path& path) {
    // A named pipe opens once a reader has opened it.
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ < 0) throw failure(path, "cannot write");
    if (::isatty(descriptor_)) {
        ::close(descriptor_);
        descriptor_ = -1;
        throw terminalRefusal(path);
    }
    keepStandardOutputOut(descriptor_);
    streaming_ = ::lseek(descriptor_, 0, SEEK_CUR) < 0;
}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    releaseSlot(slot_);
}

void OutputFile::commit() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (direct()) {
        if (::close(descriptor) != 0) throw failure(destination_, "cannot write");
        return;
    }
    if (::fsync(descriptor) != 0) {
        ::close(descriptor);
        throw failure(destination_, "cannot write");
    }
    if (::close(descriptor) != 0) throw failure(destination_, "cannot write");
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw failure(destination_, "cannot replace");
    temporary_.clear();
    releaseSlot(slot_);
    slot_ = -1;
}

void removeTemporaryFilesNow() {
    for (std::size_t slot = 0; slot < slotCount; ++slot)
        if (inUse[slot].load()) ::unlink(names[slot].data());
}

}  // namespace glimmerfold::render

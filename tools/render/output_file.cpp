#include "output_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace glimmerfold::render {

namespace {
std::runtime_error failure(const std::filesystem::path& path, const std::string& what) {
    return std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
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

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
}  // namespace

OutputFile::OutputFile(const std::filesystem::path& destination) : destination_(destination) {
    // Beside the destination, on the same file system, so the rename is atomic.
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    // Hidden, and named after the destination so a stray one explains itself.
    std::string hiddenName = destination.filename().string();
    hiddenName.insert(0, 1, '.');
    hiddenName.append(".XXXXXX");
    std::string pattern = (folder / hiddenName).string();
    descriptor_ = ::mkstemp(pattern.data());
    if (descriptor_ < 0) throw failure(destination, "cannot create a file beside it");
    temporary_ = pattern;
    slot_ = claimSlot(pattern);
    // A replaced file keeps its permissions; a new one gets the usual ones.
    struct stat existing {};
    const mode_t mode = ::stat(destination.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                    : (0666 & ~currentUmask());
    ::fchmod(descriptor_, mode);
}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    releaseSlot(slot_);
}

void OutputFile::commit() {
    if (::fsync(descriptor_) != 0) throw failure(destination_, "cannot write");
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) throw failure(destination_, "cannot write");
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) throw failure(destination_, "cannot replace");
    temporary_.clear();
    releaseSlot(slot_);
    slot_ = -1;
}

void removeTemporaryFilesNow() {
    for (std::size_t slot = 0; slot < slotCount; ++slot)
        if (inUse[slot].load()) ::unlink(names[slot].data());
}

}  // namespace glimmerfold::render

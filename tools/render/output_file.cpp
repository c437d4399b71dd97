#include "output_file.h"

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
    std::string pattern = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
    descriptor_ = ::mkstemp(pattern.data());
    if (descriptor_ < 0) throw failure(destination, "cannot create a file beside it");
    temporary_ = pattern;
    // A replaced file keeps its permissions; a new one gets the usual ones.
    struct stat existing {};
    const mode_t mode = ::stat(destination.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                    : (0666 & ~currentUmask());
    ::fchmod(descriptor_, mode);
}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::commit() {
    if (::fsync(descriptor_) != 0) throw failure(destination_, "cannot write");
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) throw failure(destination_, "cannot write");
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) throw failure(destination_, "cannot replace");
    temporary_.clear();
}

}  // namespace glimmerfold::render

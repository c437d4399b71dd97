#pragma once

#include <filesystem>
#include <string>

namespace glimmerfold::render {

// Where the rendered bytes go, so that OUT is either left as it was or holds the complete
// result. A regular file (new or existing, also through a symbolic link) is written under a
// temporary name beside it and renamed into place by commit(); without commit() the
// temporary file is removed again. What exists and is no regular file (a device, a named
// pipe) is written directly, as is "-", standard output: renaming onto those would replace
// them. A terminal is refused (UsageError). While the audio goes to standard output, the
// program's standard output leads to standard error.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& out);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int descriptor() const { return descriptor_; }
    // OUT as the user named it, for messages.
    const std::filesystem::path& destination() const { return destination_; }
    // Written in place: nothing to rename, nothing to remove on failure.
    bool direct() const { return temporary_.empty(); }
    // The file being written while not yet committed (empty when direct).
    const std::filesystem::path& temporary() const { return temporary_; }
    // The bytes cannot be sought back (a pipe): the format must stream.
    bool streaming() const { return streaming_; }
    void commit();

private:
    void refuseUnwritable(const std::filesystem::path& file) const;
    void openTemporary(const std::filesystem::path& destination);
    void openDirect(const std::filesystem::path& path);

    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    std::filesystem::path target_;  // what commit() renames the temporary file to
    int descriptor_ = -1;
    bool streaming_ = false;
    int slot_ = -1;  // in the table removeTemporaryFilesNow() reads
};

// Removes every temporary file not yet committed. Safe inside a signal handler, for a crash
// (of a plug-in, say) that no unwinding will clean up after.
void removeTemporaryFilesNow();

}  // namespace glimmerfold::render

#pragma once

#include <filesystem>

namespace glimmerfold::render {

// A file written under a temporary name beside its destination and renamed into place by
// commit(), so the destination is either the old file or the complete new one. Without
// commit() the temporary file is removed again.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& destination);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::filesystem::path& destination() const { return destination_; }
    void commit();

private:
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    int descriptor_ = -1;
    int slot_ = -1;  // in the table removeTemporaryFilesNow() reads
};

// Removes every temporary file not yet committed. Safe inside a signal handler, for a crash
// (of a plug-in, say) that no unwinding will clean up after.
void removeTemporaryFilesNow();

}  // namespace glimmerfold::render

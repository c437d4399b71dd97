#include "standard_input.h"

#include "interruption.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

namespace glimmerfold::render {

namespace {

// The leading bytes of the formats libsndfile reads from a pipe as they arrive.
constexpr std::array<std::string_view, 6> streamingMagic{"RIFF", "FORM", ".snd", "OggS", "ID3", "\xFF"};
constexpr std::size_t magicBytes = 4;

std::runtime_error spoolFailure(const std::filesystem::path& folder, const std::string& format) {
    return std::runtime_error("-: standard input holds " + format +
                              ", which cannot be read from a pipe as it arrives; copying it to a temporary file in '" +
                              folder.string() + "' failed: " + std::strerror(errno) +
                              " (set TMPDIR to a folder with room, or give the file's name as IN)");
}

// The first bytes of a pipe, left in it for libsndfile: tee(2) copies them into a pipe of
// our own without taking them. Fewer at the end of the input; none when it is no pipe.
std::string peekPipe(int pipe) {
    int scratch[2];
    if (::pipe(scratch) != 0) return "";
    std::string bytes;
    // A writer that has given fewer bytes so far is asked again for a while.
    for (int attempt = 0; attempt < 5000 && bytes.size() < magicBytes; ++attempt) {
        throwIfInterrupted();
        const ssize_t copied = ::tee(pipe, scratch[1], magicBytes, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied <= 0) break;
        bytes.assign(static_cast<std::size_t>(copied), '\0');
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t got = ::read(scratch[0], bytes.data() + done, bytes.size() - done);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (bytes.size() < magicBytes) ::usleep(1000);
    }
    ::close(scratch[0]);
    ::close(scratch[1]);
    return bytes;
}

bool streams(const std::string& start) {
    for (const std::string_view magic : streamingMagic)
        if (start.compare(0, magic.size(), magic) == 0) return true;
    return false;
}

// The format's name for messages: its leading bytes where they are text.
std::string formatCalled(const std::string& start) {
    if (start == "fLaC") return "FLAC";
    for (const char c : start)
        if (c < ' ' || c > '~') return "a format that is no WAV, AIFF, AU, Ogg or MP3";
    return "'" + start + "' data";
}

int spool(const std::string& start) {
    std::error_code noFolder;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(noFolder);
    if (noFolder) {
        errno = noFolder.value();
        const char* named = std::getenv("TMPDIR");
        throw spoolFailure(named != nullptr ? named : "", formatCalled(start));
    }
    std::string pattern = (folder / "glimmerfold-render-input-XXXXXX").string();
    const int file = ::mkstemp(pattern.data());
    if (file < 0) throw spoolFailure(folder, formatCalled(start));
    ::unlink(pattern.c_str());
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        throwIfInterrupted();
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(std::string("-: cannot read: ") + std::strerror(errno));
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = ::write(file, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                const int error = errno;
                ::close(file);
                errno = error;
                throw spoolFailure(folder, formatCalled(start));
            }
            done += wrote;
        }
    }
    ::lseek(file, 0, SEEK_SET);
    return file;
}

}  // namespace

int readableStandardInput() {
    if (::lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) return STDIN_FILENO;
    const std::string start = peekPipe(STDIN_FILENO);
    if (start.empty() || streams(start)) return STDIN_FILENO;
    return spool(start);
}

}  // namespace glimmerfold::render

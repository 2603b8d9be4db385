#pragma once
// The one owner of a libsndfile handle: it closes the file with sf_close when
// it goes, and it can be moved but not copied. Every sound file read or
// written through libsndfile is held by one.
//
// Threads: one thread at a time, like the handle it holds. Plain C++ without
// Qt, so that the command-line tools take it too.

#include <sndfile.h>
#include <unistd.h>

#include <utility>

namespace kavoth::audio {

class SndFile {
public:
    SndFile() = default;
    // Opens `path` (the file name's bytes as the file system takes them) with
    // sf_open in `mode` (SFM_READ, SFM_WRITE or SFM_RDWR). Reading fills
    // `info`; writing takes the format from it. The handle is empty when
    // libsndfile cannot open the file; error() then says why.
    SndFile(const char* path, int mode, SF_INFO& info) : file_(sf_open(path, mode, &info)) {}
    // The same on the open file `fd`, which the handle then owns: it is
    // closed with the handle, or at once when libsndfile cannot use it.
    SndFile(int fd, int mode, SF_INFO& info) : file_(sf_open_fd(fd, mode, &info, SF_TRUE)) {
        if (file_ == nullptr) {
            ::close(fd);
        }
    }
    ~SndFile() { close(); }

    SndFile(SndFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
    SndFile& operator=(SndFile&& other) noexcept {
        if (this != &other) {
            close();
            file_ = std::exchange(other.file_, nullptr);
        }
        return *this;
    }
    SndFile(const SndFile&) = delete;
    SndFile& operator=(const SndFile&) = delete;

    SNDFILE* get() const noexcept { return file_; }
    explicit operator bool() const noexcept { return file_ != nullptr; }

    // libsndfile's text for the last error on this file; for the failed open
    // while the handle is empty.
    const char* error() const noexcept { return sf_strerror(file_); }

    // Closes the file now, leaving the handle empty. 0 when it closed cleanly
    // or nothing was open; else libsndfile's error code (a written file whose
    // header could not be completed).
    int close() noexcept { return file_ != nullptr ? sf_close(std::exchange(file_, nullptr)) : 0; }

private:
    SNDFILE* file_ = nullptr;
};

} // namespace kavoth::audio

// A track file finished and then synced is complete on the disk: closing it
// afterwards writes nothing more, which a write after the sync would not be.

#include "audio/TrackFileWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

using kavoth::audio::TrackFileType;
using kavoth::audio::TrackFileWriter;
using kavoth::audio::WaveFormat;

namespace {

// Both writers, with an odd number of bytes of sound so that a WAV file
// needs its pad byte.
TEST(TrackFileWriterSync, CloseAfterFinishAndSyncWritesNothing) {
    for (const TrackFileType type : {TrackFileType::Wav, TrackFileType::Flac}) {
        SCOPED_TRACE(type == TrackFileType::Wav ? "WAV" : "FLAC");
        // A file in memory that can be sealed against any further write.
        const int fd = ::memfd_create("track", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        ASSERT_GE(fd, 0);
        const int sealing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        ASSERT_GE(sealing, 0);
        auto writer = TrackFileWriter::Open(fd, WaveFormat{1, 8, 22050}, type);
        std::vector<std::uint8_t> sound(5001);
        for (std::size_t i = 0; i < sound.size(); ++i) {
            sound[i] = static_cast<std::uint8_t>(i * 7);
        }
        ASSERT_EQ(writer->write(sound.data(), sound.size()), sound.size());
        writer->finish();
        writer->sync();
        struct stat before {};
        ASSERT_EQ(::fstat(sealing, &before), 0);
        ASSERT_EQ(::fcntl(sealing, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK), 0);

        EXPECT_NO_THROW(writer->close());
        struct stat after {};
        ASSERT_EQ(::fstat(sealing, &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        if (type == TrackFileType::Wav) {
            EXPECT_EQ(before.st_size % 2, 0) << "the pad byte is written before the sync";
        }
        ::close(sealing);
    }
}

} // namespace

// The desktop's library probe on real shared libraries.
#include "platform/DesktopPlatform.h"

#include <gtest/gtest.h>

namespace {

// Three of the stand-in's entry points, the last one of them missing from
// the incomplete build.
const QStringList kNames = {"EncOpen", "EncClose", "EncIsValid"};

TEST(DesktopPlatformTest, ProbeTellsAMissingLibraryFromMissingEntryPoints) {
    kavoth::DesktopPlatform desktop;
    EXPECT_EQ(desktop.ProbeLibrary("/nonexistent/libkvenc.so", kNames), std::nullopt);
    EXPECT_EQ(desktop.ProbeLibrary(KAVOTH_TEST_ENCODER_COMPLETE, kNames), QStringList());
    EXPECT_EQ(desktop.ProbeLibrary(KAVOTH_TEST_ENCODER_INCOMPLETE, kNames),
              QStringList({"EncIsValid"}));
    // A library that loads but is no encoder at all lacks every one.
    EXPECT_EQ(desktop.ProbeLibrary("libm.so.6", kNames), kNames);
}

} // namespace

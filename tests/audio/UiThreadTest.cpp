// In the checking builds a UI-thread-only member called from another thread
// stops the program, naming the member.

#include "audio/Connector.h"

#include <gtest/gtest.h>

#include <thread>

TEST(UiThreadTest, AMemberCalledFromAnotherThreadStopsTheProgram) {
#ifndef KAVOTH_THREAD_CHECKS
    GTEST_SKIP() << "built without thread checks (KAVOTH_THREAD_CHECKS)";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kavoth::audio::Connector connector;
    connector.setInput(nullptr); // the UI thread may
    EXPECT_DEATH(
        {
            std::thread other([&] { connector.setInput(nullptr); });
            other.join();
        },
        "Connector::setInput.*runs off the UI thread");
#endif
}

/*
 * Runs two writer processes against one settings store at the same time and then reads every value
 * back, to show that neither process overwrites what the other has stored. The values are read
 * only after both writers have ended.
 */
#include "SettingsDirs.h"
#include "settings/KVRegistry.h"

#include <QProcess>

#include <memory>
#include <vector>

using namespace kavoth::settings;

namespace {

class ConcurrentWriteTest : public SettingsDirs {};

TEST_F(ConcurrentWriteTest, TwoProcessesWritingAtOnceKeepEveryValue) {
    constexpr int kCount = 150;
    const QStringList prefixes = {"First", "Second"};
    // Stored before the writers start, so a writer that replaced the file instead of merging into
    // it would lose this value.
    RegWriteValue(HKEY_CURRENT_USER, "Software\\Kavoth", "Before", 1);

    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& prefix : prefixes) {
        auto writer = std::make_unique<QProcess>();
        writer->setProcessChannelMode(QProcess::ForwardedChannels);
        writer->start(KAVOTH_SETTINGS_WRITER, {prefix, QString::number(kCount)});
        writers.push_back(std::move(writer));
    }
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer->exitCode(), 0);
    }

    EXPECT_EQ(RegReadInt("Software\\Kavoth", "Before", 0), 1);
    for (const QString& prefix : prefixes) {
        for (int i = 0; i < kCount; ++i) {
            // The default -1 lies outside 0 to 149, so a lost value cannot pass, not even for i =
            // 0.
            EXPECT_EQ(RegReadInt("Software\\Kavoth\\Race", prefix + QString::number(i), -1), i)
                << prefix.toStdString() << i;
        }
    }
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(' ').toStdString();
}

} // namespace

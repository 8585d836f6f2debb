// The capture-date reader on real camera files, against expected.csv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

#include "engine/CaptureDate.h"
#include "tests/support/ExifBuilder.h"
#include "tests/support/Samples.h"
#include "tests/support/TempDir.h"

namespace tagablage::test {
namespace {

// The day folder the reader makes of a whole file, written as in
// expected.csv ("2008-05-30\"), with a fresh statistic.
std::string ReadFolder(const Bytes& bytes, CaptureDateContext& ctx) {
    MemorySource source(bytes);
    return ReadCaptureDate(ctx, source).day.FolderName() + "\\";
}

TEST(SampleDatesTest, EveryCameraFileGivesItsExpectedFolder) {
    const std::vector<Sample> samples = LoadSamples();
    ASSERT_GE(samples.size(), 20u);
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        const Bytes bytes = ReadBytes(kSamples + s.file);
        ASSERT_FALSE(bytes.empty());
        CaptureDateContext ctx;
        EXPECT_EQ(ReadFolder(bytes, ctx), s.dateFolder);
        EXPECT_EQ(ctx.ulDateStart, s.dateValueOffset.empty() ? 0u : std::stoul(s.dateValueOffset));
    }
}

// Damaged copies of real blocks: random bytes of the header and the window
// overwritten. Run under the sanitizers, any read outside the window fails
// the test; whatever is read, the folder text never holds a separator that
// would lead elsewhere.
TEST(SampleDatesTest, DamagedBlocksNeverLeadOutsideTheDayFolder) {
    std::mt19937 random(20090627);
    int dated = 0;
    for (const Sample& s : LoadSamples()) {
        const Bytes original = ReadBytes(kSamples + s.file);
        const std::size_t span = std::min<std::size_t>(original.size(), 2200);
        for (int round = 0; round < 300; ++round) {
            Bytes bytes = original;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int c = 0; c < changes; ++c) bytes[random() % span] = static_cast<unsigned char>(random());
            CaptureDateContext ctx;
            const std::string text = ReadFolder(bytes, ctx);
            if (text != "YYYY-MM-DD\\") ++dated;
            const std::string inner = text.substr(0, std::min<std::size_t>(text.size(), 10));
            ASSERT_EQ(inner.find_first_of("/\\"), std::string::npos) << s.file << " round " << round;
        }
    }
    EXPECT_GT(dated, 1000) << "most damage leaves the date readable";
}

}  // namespace
}  // namespace tagablage::test

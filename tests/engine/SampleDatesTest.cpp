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
#include "tests/engine/ExifBuilder.h"

namespace tagablage::test {
namespace {

const std::string kSamples = std::string(TAGABLAGE_TEST_DATA) + "/samples/";

struct Sample {
    std::string file;
    std::string dateFolder;
    std::string dateValueOffset;  // empty where no date is reachable
};

std::vector<Sample> LoadExpected() {
    std::ifstream csv(kSamples + "expected.csv");
    std::vector<Sample> samples;
    std::string line;
    std::getline(csv, line);  // header
    while (std::getline(csv, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the file has CRLF lines
        if (line.empty()) continue;
        std::istringstream fields(line);
        Sample s;
        std::getline(fields, s.file, ',');
        std::getline(fields, s.dateFolder, ',');
        std::getline(fields, s.dateValueOffset);
        samples.push_back(s);
    }
    return samples;
}

Bytes ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The day folder the reader makes of a whole file, written as in
// expected.csv ("2008-05-30\"), with a fresh statistic.
std::string ReadFolder(const Bytes& bytes, CaptureDateContext& ctx) {
    MemorySource source(bytes);
    return ReadCaptureDate(ctx, source).day.FolderName() + "\\";
}

TEST(SampleDatesTest, EveryCameraFileGivesItsExpectedFolder) {
    const std::vector<Sample> samples = LoadExpected();
    ASSERT_GE(samples.size(), 20u);
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        const Bytes bytes = ReadWhole(kSamples + s.file);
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
    for (const Sample& s : LoadExpected()) {
        const Bytes original = ReadWhole(kSamples + s.file);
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

// The room a run takes, weighed before it starts: every photo's size in
// whole blocks; weighed closely, only what the filter lets through and is
// not there yet. Nothing is written either way.
#include "engine/RoomNeeded.h"
#include "tests/engine/ScanFixture.h"

namespace tagablage::test {
namespace {

class RoomNeededTest : public ScanTest {
protected:
    // Three photos on two days, one of them undated, and a file that is no photo.
    void Card3() {
        Photo("100CANON/IMG_0001.JPG", "2024:05:01", std::string(10000, 'a'));
        Photo("100CANON/IMG_0002.JPG", "2024:05:02", std::string(5000, 'b'));
        Photo("101CANON/IMG_0003.JPG", "", std::string(1, 'c'));
        WriteBytes(Card("100CANON/IMG_0001.CR2"), Bytes(50000, 'r'));
    }
    std::uint64_t Size(const std::string& rel) const { return fs::file_size(Card(rel)); }
};

TEST_F(RoomNeededTest, EveryPhotoOfTheCardCountsInWholeBlocks) {
    Card3();
    const std::uint64_t sizes[] = {Size("100CANON/IMG_0001.JPG"), Size("100CANON/IMG_0002.JPG"),
                                   Size("101CANON/IMG_0003.JPG")};
    const RoomAsked plain = RoomOfCardPhotos(platform_, "S:\\", 0);
    EXPECT_EQ(plain.photos, 3u);
    EXPECT_EQ(plain.bytes, sizes[0] + sizes[1] + sizes[2]);
    // In 4 kB blocks each photo takes up to one block more than its size,
    // and the tiny one takes a whole block.
    const RoomAsked blocks = RoomOfCardPhotos(platform_, "S:\\", 4096);
    EXPECT_EQ(blocks.bytes % 4096, 0u);
    EXPECT_GE(blocks.bytes, plain.bytes + (4096 - sizes[2] % 4096));
    EXPECT_LT(blocks.bytes, plain.bytes + 3 * 4096);
    EXPECT_EQ(platform_.bytesRead, 0u) << "no photo is read";
}

TEST_F(RoomNeededTest, OnlyWhatARunWouldCopyCountsWhenWeighedClosely) {
    Card3();
    // The first photo is filed already.
    ASSERT_EQ(Run().copied, 3u);
    fs::remove_all(Dest("2024-05-02"));
    fs::remove_all(Dest("YYYY-MM-DD"));
    const std::vector<std::string> before = DestFiles();
    const std::uint64_t second = Size("100CANON/IMG_0002.JPG"), third = Size("101CANON/IMG_0003.JPG");

    const struct {
        const char* name;
        std::optional<CaptureDay> from;
        std::uint32_t photos;
        std::uint64_t bytes;
    } cases[] = {
        {"no filter: the two not there", std::nullopt, 2, second + third},
        // Undated photos pass every filter.
        {"from a day after the second", CaptureDay::FromDate(std::chrono::year(2024) / 5 / 3), 1, third},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DateFilter filter;
        filter.SetFrom(c.from);
        const RoomAsked room = RoomToCopy(platform_, "S:\\", RunSetup{filter, "D:\\"}, 0, 0);
        EXPECT_EQ(room.photos, c.photos);
        EXPECT_EQ(room.bytes, c.bytes);
    }
    EXPECT_EQ(DestFiles(), before) << "weighing wrote something";
}

}  // namespace
}  // namespace tagablage::test

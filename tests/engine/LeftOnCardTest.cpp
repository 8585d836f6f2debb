// Files the photo name rule does not take: how each is sorted, what the walk
// counts and reports of them, and the closing line that names them.
#include "engine/LeftOnCard.h"

#include "tests/engine/ScanFixture.h"

namespace tagablage::test {
namespace {

using ::testing::ElementsAre;

// The name alone decides here, and only its last extension counts: "IMG_0001.jpg.xmp" is judged as
// .xmp and "IMG_0001.CR2.part" as .part, so neither is taken for an image or a RAW file. Upper and
// lower case are alike. The "._" row shows a prefix beating the extension: "._IMG_0001.CR2" is a
// by-product although it ends in .CR2. A trailing space, dot or tilde makes an extension unknown,
// which sorts the file as Other and does not drop it.
TEST(KindOfCardFileTest, SortsByTheLastExtensionAndLeavesOutByProducts) {
    struct Case {
        const char* name;
        std::optional<CardFileKind> kind;
    };
    constexpr auto raw = CardFileKind::Raw, video = CardFileKind::Video, image = CardFileKind::Image,
                   other = CardFileKind::Other;
    // An empty optional marks a by-product, which the walk neither counts nor reports. Other, in
    // contrast, is a real result that reaches the user.
    const std::optional<CardFileKind> none;
    // clang-format off
    const Case cases[] = {
        {"IMG_0001.CR2", raw}, {"IMG_0001.cr3", raw}, {"DSC_0001.NEF", raw}, {"DSC00001.ARW", raw},
        {"P1010001.ORF", raw}, {"P1000001.RW2", raw}, {"DSCF0001.RAF", raw}, {"IMG_0001.DNG", raw},
        {"IMGP0001.PEF", raw}, {"SAM_0001.SRW", raw}, {"GOPR0001.GPR", raw},
        {"MVI_0001.MOV", video}, {"GH010001.MP4", video}, {"00001.MTS", video}, {"MOV_0001.AVI", video},
        {"IMG_0001.jpeg", image}, {"IMG_0001.HEIC", image}, {"IMG_0001.heif", image}, {"DSCF0001.HIF", image},
        {"Screenshot.PNG", image}, {"Bild.jpg.jpg", image}, {"DSCF0001.MPO", image},
        {"MVI_0001.THM", none}, {"IMG_0001.XMP", none}, {"IMG_0001.jpg.xmp", none}, {"M0100.CTG", none},
        {"NC_FLLST.DAT", none}, {"Thumbs.db", none}, {"IMG_0001.AAE", none}, {"GL010001.LRV", none},
        {".DS_Store", none}, {"._IMG_0001.CR2", none},
        {"Notizen.txt", other}, {"LIESMICH", other}, {"IMG_0001.JPG ", other}, {"IMG_0001.CR2.part", other},
        {"IMG_0001.", other}, {"Bild.jpg~", other}, {"a.tiff2", other},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KindOfCardFile(c.name), c.kind);
    }
}

// The overload that also takes the folder. Lying inside a camera's own structure does not make a
// file a by-product: Notizen.txt under AVCHD is still Other, and the clips next to the index files
// are still Video.
TEST(KindOfCardFileTest, VideoCamerasIndexFilesAndOwnFoldersAreByProducts) {
    struct Case {
        const char* folder;
        const char* name;
        std::optional<CardFileKind> kind;
    };
    const std::optional<CardFileKind> none;
    const Case cases[] = {
        {"S:\\PRIVATE\\M4ROOT\\CLIP\\", "C0001.MP4", CardFileKind::Video},
        {"S:\\PRIVATE\\M4ROOT\\CLIP\\", "C0001M01.XML", none},
        {"S:\\PRIVATE\\M4ROOT\\", "STATUS.BIN", none},
        {"S:\\PRIVATE\\AVCHD\\BDMV\\STREAM\\", "00000.MTS", CardFileKind::Video},
        {"S:\\PRIVATE\\AVCHD\\BDMV\\", "INDEX.BDM", none},
        {"S:\\PRIVATE\\AVCHD\\", "Notizen.txt", CardFileKind::Other},
        {"S:\\MP_ROOT\\100ANV01\\", "MAH00001.MP4", CardFileKind::Video},
        {"S:\\MISC\\", "AUTPRINT.MRK", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + c.name);
        EXPECT_EQ(KindOfCardFile(DrivePlace(c.folder), c.name), c.kind);
    }
    struct Folder {
        const char* in;
        const char* name;
        bool own;
    };
    const Folder folders[] = {
        {"S:\\", "System Volume Information", true}, {"S:\\", "$RECYCLE.BIN", true},
        {"S:\\Android\\", "data", true},           {"S:\\Android\\", "media", false},
        {"S:\\DCIM\\Android\\", "data", false},
        {"S:\\PRIVATE\\M4ROOT\\", "THMBNL", true},   {"S:\\PRIVATE\\M4ROOT\\", "SUB", true},
        {"S:\\PRIVATE\\M4ROOT\\", "CLIP", false},    {"S:\\PRIVATE\\", "SUB", false},
        {"S:\\PRIVATE\\AVCHD\\", "AVCHDTN", true},   {"S:\\", "PRIVATE", false},
    };
    for (const Folder& f : folders) {
        SCOPED_TRACE(std::string(f.in) + f.name);
        EXPECT_EQ(IsCameraOwnFolder(DrivePlace(f.in), f.name), f.own);
    }
}

// Each kind gets one line with its total, the first folder it was met in and the number of further
// folders.
TEST(LeftOnCardTextTest, LinesSayWhereOnTheCardEachKindIs) {
    LeftOnCardCounts counts;
    counts.Add(CardFileKind::Raw, DrivePlace("E:\\DCIM\\100CANON\\"));
    // The same folder a second time raises the number of files but not that of folders: four RAW
    // files in 100CANON, 100CANON, 101CANON and 102CANON give one named folder and "2 weiteren".
    counts.Add(CardFileKind::Raw, DrivePlace("E:\\DCIM\\100CANON\\"));
    counts.Add(CardFileKind::Raw, DrivePlace("E:\\DCIM\\101CANON\\"));
    counts.Add(CardFileKind::Raw, DrivePlace("E:\\DCIM\\102CANON\\"));
    LeftOnCardCounts rest;
    rest.Add(CardFileKind::Video, DrivePlace("E:\\PRIVATE\\M4ROOT\\CLIP\\"));
    rest.Add(CardFileKind::Other, DrivePlace("E:\\"));
    // Merging one tally into another must carry the folders along with the numbers, or the video
    // line below could not name its place.
    counts.Add(rest);
    // The second argument is the root the folders are shown relative to. A file lying in that root
    // itself has no relative path left, so it gets the wording for the topmost folder.
    EXPECT_EQ(LeftOnCardLines(counts, DrivePlace("E:\\"), "- ", "\n"),
              "- 4 RAW-Dateien im Ordner DCIM/100CANON und in 2 weiteren Ordnern\n"
              "- 1 Video im Ordner PRIVATE/M4ROOT/CLIP\n"
              "- 1 andere Datei im obersten Ordner der Karte\n");
    // The list joins its last item with "und", while LeftOnCardText below uses commas throughout
    // and puts a lead-in before them.
    EXPECT_EQ(LeftOnCardList(counts), "4 RAW-Dateien, 1 Video und 1 andere Datei");
    EXPECT_EQ(LeftOnCardList(LeftOnCardCounts{}), "");
}

// The initialisers stand in the order RAW, video, image, other. A kind with a count of zero is
// left out of the text, and when all four are zero the lead-in goes too, leaving an empty string.
TEST(LeftOnCardTextTest, NamesEachKindThatStayedInSingularOrPlural) {
    struct Case {
        LeftOnCardCounts counts;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{1, 0, 0, 0}, "auf der Karte geblieben: 1 RAW-Datei"},
        {{212, 3, 1, 0}, "auf der Karte geblieben: 212 RAW-Dateien, 3 Videos, 1 andere Bilddatei"},
        {{0, 1, 2, 1}, "auf der Karte geblieben: 1 Video, 2 andere Bilddateien, 1 andere Datei"},
        {{2, 0, 0, 2}, "auf der Karte geblieben: 2 RAW-Dateien, 2 andere Dateien"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LeftOnCardText(c.counts), c.text);
    }
}

// A card as cameras and computers leave it: RAW+JPEG pairs, a video with its
// thumbnail, other image formats, sidecars and catalogues, a hidden cache
// and a recycle bin.
class LeftOnCardScanTest : public ScanTest {
protected:
    LeftOnCardScanTest() {
        Photo("DCIM/100CANON/IMG_0001.JPG", "2009:06:27");
        Photo("DCIM/100CANON/IMG_0002.JPG", "2009:06:28");
        // Every file holds the single byte 'x', so nothing but names and folders can tell the
        // kinds apart. Of the 15 files 8 count: 2 RAW, 1 video, 4 images and 1 other. The RAW
        // names in .thumbnails and Recycled do not, or there would be 4 RAW files.
        for (const char* name :
             {"100CANON/IMG_0001.CR2", "100CANON/IMG_0002.CR2", "100CANON/MVI_0003.MOV", "100CANON/MVI_0003.THM",
              "100CANON/IMG_0004.jpeg", "100CANON/Bild.jpg.jpg", "100CANON/IMG_0005.HEIC", "100CANON/Bildschirm.png",
              "100CANON/IMG_0001.XMP", "100CANON/.DS_Store", "100CANON/Notizen.txt", "CANONMSC/M0100.CTG",
              "NC_FLLST.DAT", ".thumbnails/IMG_0001.CR2", "Recycled/IMG_0009.NEF"})
            WriteBytes(Card(std::string("DCIM/") + name), {'x'});
    }
};

// The rows share one card and one destination, so the dry run meets photos the first row has
// already filed and still finds both.
TEST_F(LeftOnCardScanTest, CountsWhatStaysByKindWhateverTheFilterOrADryRun) {
    struct Case {
        const char* what;
        bool dryRun;
        const char* only;  // the date filter's one day, "" for none
        std::uint32_t found;
    };
    const Case cases[] = {
        {"copy", false, "", 2},
        {"dry run", true, "", 2},
        {"a filter no photo passes", false, "2001-01-01", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh host drops the reports, the filter and the dry-run flag of the row before, so
        // the exact list and its size can be checked in each row.
        host_ = TestHost();
        host_.dryRun = c.dryRun;
        host_.filter.SetOnly(CaptureDay::Parse(c.only));
        const ScanCounts counts = Run("S:\\DCIM\\");
        EXPECT_EQ(counts.found, c.found);
        EXPECT_EQ(counts.leftOnCard.raw, 2u);
        EXPECT_EQ(counts.leftOnCard.video, 1u);
        EXPECT_EQ(counts.leftOnCard.image, 4u);
        EXPECT_EQ(counts.leftOnCard.other, 1u);
        EXPECT_EQ(counts.leftOut, 0u) << "files left on the card are not entries left out";
        EXPECT_EQ(LeftOnCardText(counts.leftOnCard),
                  "auf der Karte geblieben: 2 RAW-Dateien, 1 Video, 4 andere Bilddateien, 1 andere Datei");
        std::vector<std::string> reported;
        for (const LeftOnCardReport& r : host_.onCard) {
            reported.push_back(r.path.Text());
        }
        // The order is part of the check, as the indices 2, 6 and 7 below rely on it.
        EXPECT_THAT(reported, ElementsAre("S:\\DCIM\\100CANON\\Bild.jpg.jpg", "S:\\DCIM\\100CANON\\Bildschirm.png",
                                          "S:\\DCIM\\100CANON\\IMG_0001.CR2", "S:\\DCIM\\100CANON\\IMG_0002.CR2",
                                          "S:\\DCIM\\100CANON\\IMG_0004.jpeg", "S:\\DCIM\\100CANON\\IMG_0005.HEIC",
                                          "S:\\DCIM\\100CANON\\MVI_0003.MOV", "S:\\DCIM\\100CANON\\Notizen.txt"));
        // ASSERT rather than EXPECT: a shorter list must end the test before it is indexed.
        ASSERT_EQ(host_.onCard.size(), 8u);
        EXPECT_EQ(host_.onCard[2].kind, CardFileKind::Raw);
        EXPECT_EQ(host_.onCard[6].kind, CardFileKind::Video);
        EXPECT_EQ(host_.onCard[7].kind, CardFileKind::Other);
    }
    // The copy rule is unchanged: only the photos were filed, once.
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/IMG_0001.JPG", "2009-06-28/IMG_0002.JPG"));
}

// The card holds no photo on purpose of the counters: a .JPG added here would have to be read for
// its date, and the byte count would no longer be zero.
TEST_F(ScanTest, FilesThatStayAreCountedFromTheListingAlone) {
    for (int i = 0; i < 20; ++i) WriteBytes(Card("DCIM/100CANON/IMG_" + std::to_string(i) + ".CR2"), {'x'});
    const ScanCounts counts = Run("S:\\DCIM\\");
    EXPECT_EQ(counts.leftOnCard.raw, 20u);
    // Neither a look at each file nor a read: the listing says what it is.
    EXPECT_EQ(platform_.fileInfoCalls, 0);
    EXPECT_EQ(platform_.bytesRead, 0u);
}

// The link has a RAW extension, yet it counts as left out and not as RAW, so `raw` is 1 and only
// two files are reported.
TEST_F(ScanTest, ALinkIsLeftOutAndANameWithABackslashStillCounts) {
    WriteBytes(Card("DCIM/IMG_0001.CR2"), {'x'});
    fs::create_symlink(Card("DCIM/IMG_0001.CR2"), Card("DCIM/IMG_0002.CR2"));
    WriteBytes(Card("DCIM/a\\b.MOV"), {'x'});
    const ScanCounts counts = Run("S:\\DCIM\\");
    EXPECT_EQ(counts.leftOut, 1u);
    EXPECT_EQ(counts.leftOnCard.raw, 1u);
    EXPECT_EQ(counts.leftOnCard.video, 1u);
    ASSERT_EQ(host_.onCard.size(), 2u);
    EXPECT_EQ(host_.onCard[0].path, "S:\\DCIM\\IMG_0001.CR2");
    // The text alone reads like a file b.MOV in a folder "a". Name() still gives the whole name,
    // so it cannot come from splitting this text at its last backslash.
    EXPECT_EQ(host_.onCard[1].path.Text(), "S:\\DCIM\\a\\b.MOV");
    EXPECT_EQ(host_.onCard[1].path.Name(), "a\\b.MOV") << "the name is kept whole";
    EXPECT_THAT(host_.leftOut, ::testing::SizeIs(1));
}

}  // namespace
}  // namespace tagablage::test

// The drive list: letter table, selection by letter, removal by index and
// the owner-drawn entries.
#include <QImage>
#include <QPainter>

#include "WindowFixture.h"
#include "ui/DriveOrder.h"
#include "ui/FolderDrawing.h"
#include "ui/NewDriveCombo.h"
#include "ui/kit/EventLoop.h"

namespace tagablage::ui::testing {
namespace {

class DriveListTest : public WindowTest {
protected:
    void SetUp() override {
        for (char letter : {'C', 'D', 'E'}) AddDrive(letter, DriveKind::Fixed, std::string("Platte ") + letter);
    }

    std::unique_ptr<NewDriveCombo> MakeList() {
        auto list = std::make_unique<NewDriveCombo>(platform_);
        list->OnChange = [this] { ++changes_; };
        return list;
    }

    int changes_ = 0;
};

TEST_F(DriveListTest, SelectDriveComparesTheLetterBeforeUpperCasing) {
    auto made = MakeList();
    NewDriveCombo& list = *made;
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.SelectedLetter(), 0);
    list.SelectDrive('D');
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(list.SelectedBitmap(), list.EntryBitmap(1));
    list.SelectDrive('D');  // unchanged: nothing happens
    EXPECT_EQ(changes_, 1);
    list.SelectDrive('d');  // selects D again and calls the handler once more
    EXPECT_EQ(changes_, 2);
    list.SelectDrive('X');  // not in the list
    EXPECT_EQ(list.SelectedLetter(), 'D');
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(list.ItemCaption(0), "Platte C (C:)");
}

TEST_F(DriveListTest, RemoveDriveShiftsTheLetterTable) {
    auto made = MakeList();
    NewDriveCombo& list = *made;
    EXPECT_EQ(list.maxVisibleItems(), 3);
    list.RemoveDrive(-1);
    list.RemoveDrive(list.ItemCount());
    EXPECT_EQ(list.ItemCount(), 3);
    const QPixmap* bitmapOfE = list.EntryBitmap(2);
    list.RemoveDrive(1);
    EXPECT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.DriveLetterAt(0), 'C');
    EXPECT_EQ(list.DriveLetterAt(1), 'E');
    EXPECT_EQ(list.DriveLetterAt(2), 0);
    EXPECT_EQ(list.EntryBitmap(1), bitmapOfE);  // the bitmaps move with their entries
    EXPECT_EQ(list.EntryBitmap(2), nullptr);
    EXPECT_EQ(list.maxVisibleItems(), 3);  // set once, before any removal
    list.SelectDrive('D');                 // removed: nothing changes
    EXPECT_EQ(list.SelectedLetter(), 0);
    EXPECT_EQ(changes_, 0);
}

TEST_F(DriveListTest, FourteenDrivesOpenAListOfElevenRows) {
    for (char letter = 'F'; letter <= 'P'; ++letter) AddDrive(letter, DriveKind::Fixed, "x");
    auto list = MakeList();
    ASSERT_EQ(list->ItemCount(), 14);
    list->move(10, 10);
    list->show();
    list->showPopup();
    ProcessMessages();
    const QAbstractItemView& rows = *list->view();
    ASSERT_TRUE(rows.isVisible());
    // Rows 0 to 10 are whole in the opened list, row 11 is not.
    const int shown = rows.viewport()->height();
    EXPECT_LE(rows.visualRect(rows.model()->index(10, 0)).bottom(), shown);
    EXPECT_GT(rows.visualRect(rows.model()->index(11, 0)).bottom(), shown);
    EXPECT_EQ(shown / rows.visualRect(rows.model()->index(0, 0)).height(), 11);
    list->hidePopup();
}

TEST_F(DriveListTest, FolderBitmapsTellOpenFromClosedEvenWhereTheThemeDoesNot) {
    // A closed folder: a blue body on a transparent ground.
    QImage closed(16, 16, QImage::Format_ARGB32);
    closed.fill(Qt::transparent);
    for (int y = 3; y < 14; ++y)
        for (int x = 1; x < 15; ++x) closed.setPixelColor(x, y, QColor(30, 110, 220));
    // The same with `rows` rows of its body light, as an open flap.
    const auto opened = [&closed](int rows) {
        QImage image = closed;
        for (int y = 3; y < 3 + rows; ++y)
            for (int x = 1; x < 15; ++x) image.setPixelColor(x, y, QColor(200, 225, 250));
        return image;
    };
    struct Case {
        const char* name;
        QImage open;
        bool drawn;  // our own drawings replace the theme's icons
    };
    const Case cases[] = {
        {"one picture for both", closed, true},
        {"a flap of one row (14 pixels)", opened(1), true},
        {"a flap of six rows (84 pixels)", opened(6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform_.SetFolderIcons(std::make_shared<const QIcon>(QPixmap::fromImage(closed)),
                                 std::make_shared<const QIcon>(QPixmap::fromImage(c.open)));
        auto list = MakeList();
        ASSERT_NE(list->OpenFolderBitmap(), nullptr);
        ASSERT_NE(list->ClosedFolderBitmap(), nullptr);
        const QImage open = list->OpenFolderBitmap()->toImage();
        const QImage shut = list->ClosedFolderBitmap()->toImage();
        EXPECT_EQ(open.size(), QSize(18, 16));
        EXPECT_NE(open, shut);
        EXPECT_EQ(open == DrawnFolderBitmap(true)->toImage(), c.drawn);
        EXPECT_EQ(shut == DrawnFolderBitmap(false)->toImage(), c.drawn);
    }
}

TEST_F(DriveListTest, ReleasingTheListTakesTheEntriesWithTheirBitmaps) {
    auto list = MakeList();
    list->SelectDrive('C');
    ASSERT_NE(list->OpenFolderBitmap(), nullptr);
    EXPECT_EQ(list->OpenFolderBitmap()->size(), QSize(18, 16));
    list->Release();
    EXPECT_TRUE(list->Released());
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->SelectedLetter(), 0);
    EXPECT_EQ(list->SelectedBitmap(), nullptr);
    EXPECT_EQ(list->OpenFolderBitmap(), nullptr);
    list->repaint();  // nothing left to draw with a freed bitmap
}

// Draws one entry into an image filled with a marker colour and reports
// which columns of the middle row were painted.
std::string PaintedColumns(const NewDriveCombo& list, int index) {
    QImage image(60, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    {
        QPainter painter(&image);
        painter.setBrush(Qt::red);
        painter.setPen(Qt::red);
        list.ComboBoxDrawItem(index, QRect(0, 0, 60, 16), painter);
    }
    std::string columns;
    for (int x = 0; x < 60; ++x) {
        const QColor c = image.pixelColor(x, 15);
        columns += c == QColor(Qt::green) ? '.' : (c == QColor(Qt::red) ? 'F' : 'b');
    }
    return columns;
}

TEST_F(DriveListTest, DrawnEntryLeavesGapsBesideBitmapAndFill) {
    AddCard('G');
    TForm1& form = Open();
    // An entry without a bitmap (here: past the end): the fill starts at the
    // left edge and stops 2 short.
    EXPECT_EQ(PaintedColumns(form.DestDrives(), form.DestDrives().ItemCount()), std::string(58, 'F') + "..");
    // With the 18-pixel bitmap at L + 2 the fill starts at L + 22.
    const std::string drawn = PaintedColumns(form.DestDrives(), 0);
    EXPECT_EQ(drawn.substr(0, 2), "..");
    EXPECT_EQ(drawn.substr(20, 2), "..");
    EXPECT_EQ(drawn.substr(22, 36), std::string(36, 'F'));
    EXPECT_EQ(drawn.substr(58), "..");
}

// Which drive goes into which list, without widgets.
TEST(DriveOrder, CardsAreSourcesDisksAndEmptyReadersDestinations) {
    struct Case {
        const char* name;
        std::string letters;
        std::string removable;  // the others are fixed, except those in `other`
        std::string other;
        std::string cards;  // removable drives with a DCIM folder
        DriveOrder expected;
    };
    const Case cases[] = {
        {"disk, reader, card, CD", "CDEF", "DE", "F", "E", {"E", "CD", 'E', 'C'}},
        {"the first card and disk in list order", "CEGH", "EG", "", "EG", {"EG", "CH", 'E', 'C'}},
        {"floppy letters are in neither list", "ABC", "AB", "", "AB", {"", "C", 0, 'C'}},
        {"no fixed disk", "DE", "DE", "", "E", {"E", "D", 'E', 0}},
        {"nothing", "", "", "", "", {"", "", 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string askedForDcim;
        const DriveOrder order = SortDrives(
            c.letters,
            [&](char letter) {
                if (c.other.find(letter) != std::string::npos) return DriveKind::Other;
                return c.removable.find(letter) != std::string::npos ? DriveKind::Removable : DriveKind::Fixed;
            },
            [&](char letter) {
                askedForDcim += letter;
                return c.cards.find(letter) != std::string::npos;
            });
        EXPECT_EQ(order.sources, c.expected.sources);
        EXPECT_EQ(order.destinations, c.expected.destinations);
        EXPECT_EQ(order.defaultSource, c.expected.defaultSource);
        EXPECT_EQ(order.fallbackDestination, c.expected.fallbackDestination);
        for (char asked : askedForDcim) EXPECT_NE(c.removable.find(asked), std::string::npos) << asked;
    }
}

TEST(DriveOrder, UpperDriveLetterLeavesAllButLettersAlone) {
    EXPECT_EQ(UpperDriveLetter('e'), 'E');
    EXPECT_EQ(UpperDriveLetter('E'), 'E');
    EXPECT_EQ(UpperDriveLetter(0), 0);
    EXPECT_EQ(UpperDriveLetter(':'), ':');
}

}  // namespace
}  // namespace tagablage::ui::testing

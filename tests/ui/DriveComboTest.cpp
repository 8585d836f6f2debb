// The drive list: letter table, selection by letter, removal by index and
// the owner-drawn entries.
#include <QImage>
#include <QPainter>

#include "WindowFixture.h"
#include "ui/DriveComboBox.h"
#include "ui/NewDriveCombo.h"

namespace tagablage::ui::testing {
namespace {

class DriveListTest : public WindowTest {
protected:
    void SetUp() override
    {
        for (char letter : {'C', 'D', 'E'}) AddDrive(letter, DriveKind::Fixed, std::string("Platte ") + letter);
        combo_ = std::make_unique<DriveComboBox>();
        combo_->OnChange = [this](DriveComboBox*) { ++changes_; };
    }
    std::unique_ptr<DriveComboBox> combo_;
    int changes_ = 0;
};

TEST_F(DriveListTest, SelectDriveComparesTheLetterBeforeUpperCasing)
{
    NewDriveCombo list(combo_.get(), platform_);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.SelectedLetter(), 0);
    list.SelectDrive('D');
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(list.SelectedBitmap(), combo_->EntryBitmap(1));
    list.SelectDrive('D');  // unchanged: nothing happens
    EXPECT_EQ(changes_, 1);
    list.SelectDrive('d');  // selects D again and calls the handler once more
    EXPECT_EQ(changes_, 2);
    list.SelectDrive('X');  // not in the list
    EXPECT_EQ(list.SelectedLetter(), 'D');
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(list.ItemCaption(0), "Platte C (C:)");
}

TEST_F(DriveListTest, RemoveDriveShiftsTheLetterTable)
{
    NewDriveCombo list(combo_.get(), platform_);
    EXPECT_EQ(combo_->maxVisibleItems(), 3);
    list.RemoveDrive(-1);
    list.RemoveDrive(list.ItemCount());
    EXPECT_EQ(list.ItemCount(), 3);
    list.RemoveDrive(1);
    EXPECT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.DriveLetterAt(0), 'C');
    EXPECT_EQ(list.DriveLetterAt(1), 'E');
    EXPECT_EQ(list.DriveLetterAt(2), 0);
    EXPECT_EQ(combo_->maxVisibleItems(), 3);  // set once, before any removal
    list.SelectDrive('D');                     // removed: nothing changes
    EXPECT_EQ(list.SelectedLetter(), 0);
    EXPECT_EQ(changes_, 0);
}

TEST_F(DriveListTest, TwelveDrivesOpenElevenRows)
{
    for (char letter = 'F'; letter <= 'N'; ++letter) AddDrive(letter, DriveKind::Fixed, "x");
    NewDriveCombo list(combo_.get(), platform_);
    EXPECT_EQ(list.ItemCount(), 12);
    EXPECT_EQ(combo_->maxVisibleItems(), 11);
}

TEST_F(DriveListTest, DestroyingTheListTakesTheEntriesWithTheirBitmaps)
{
    auto list = std::make_unique<NewDriveCombo>(combo_.get(), platform_);
    ASSERT_NE(list->OpenFolderBitmap(), nullptr);
    EXPECT_EQ(list->OpenFolderBitmap()->size(), QSize(18, 16));
    list.reset();
    EXPECT_EQ(combo_->count(), 0);
}

// Draws one entry into an image filled with a marker colour and reports
// which columns of the middle row were painted.
std::string PaintedColumns(TForm1& form, DriveComboBox* combo, int index)
{
    QImage image(60, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    {
        QPainter painter(&image);
        painter.setBrush(Qt::red);
        painter.setPen(Qt::red);
        form.ComboBoxDrawItem(combo, index, QRect(0, 0, 60, 16), false, painter);
    }
    std::string columns;
    for (int x = 0; x < 60; ++x) {
        const QColor c = image.pixelColor(x, 15);
        columns += c == QColor(Qt::green) ? '.' : (c == QColor(Qt::red) ? 'F' : 'b');
    }
    return columns;
}

TEST_F(DriveListTest, DrawnEntryLeavesGapsBesideBitmapAndFill)
{
    AddCard('G');
    TForm1& form = Open();
    DriveComboBox plain;
    plain.AddEntry("ohne", nullptr);
    // Without a bitmap the fill starts at the left edge and stops 2 short.
    EXPECT_EQ(PaintedColumns(form, &plain, 0), std::string(58, 'F') + "..");
    // With the 18-pixel bitmap at L + 2 the fill starts at L + 22.
    const std::string drawn = PaintedColumns(form, form.ZielComboBox, 0);
    EXPECT_EQ(drawn.substr(0, 2), "..");
    EXPECT_EQ(drawn.substr(20, 2), "..");
    EXPECT_EQ(drawn.substr(22, 36), std::string(36, 'F'));
    EXPECT_EQ(drawn.substr(58), "..");
}

}  // namespace
}  // namespace tagablage::ui::testing

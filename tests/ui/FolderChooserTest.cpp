// The folder chooser: the rows it lists for a start path, walking up and
// down by clicks and keys, OK and cancel, its place and size, and how it
// draws its rows.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <fstream>

#include "WindowFixture.h"
#include "ui/ChooserAction.h"
#include "ui/SetPath.h"
#include "ui/kit/EventLoop.h"

namespace tagablage::ui::testing {
namespace {

// The fake platform with the listing's order reversed on demand.
class ReversiblePlatform : public FakePlatform {
public:
    bool reversed = false;

    std::vector<FolderEntry> EnumerateFolder(const DrivePlace& folder) override {
        auto entries = FakePlatform::EnumerateFolder(folder);
        if (reversed) std::reverse(entries.begin(), entries.end());
        return entries;
    }
};

class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        driveC_ = AddDrive('C', DriveKind::Fixed, "Lokaler Datenträger (C:)");
        fs::create_directories(AddDrive('E', DriveKind::Removable, "CANON_DC (E:)") / "DCIM");
    }

    fs::path Root() const { return fs::path(dir_.path()); }

    fs::path AddDrive(char letter, DriveKind kind, const std::string& name) {
        const fs::path root = Root() / (std::string("drive_") + letter);
        fs::create_directories(root);
        platform_.AddDrive(letter, kind, name, root.string());
        return root;
    }

    // Folders below drive C, given with "/" between levels.
    void MakeFolders(std::initializer_list<const char*> folders) {
        for (const char* folder : folders) fs::create_directories(driveC_ / folder);
    }

    TForm1& Open() {
        FormEnvironment environment;
        environment.platform = &platform_.Parts();
        environment.exeName = (Root() / "tagablage").string();
        environment.settingsPath = (Root() / "Tagablage.ini").string();
        form_ = std::make_unique<TForm1>(environment);
        return *form_;
    }

    // Opens the chooser at `start`, runs `action` while it is shown and
    // checks that the action closed it.
    void RunChooser(const std::string& start, const std::function<void(TForm2&)>& action) {
        ScopedChooserAction seam(action);
        form_->Path().OpenFolderChooser(start);
        EXPECT_EQ(seam.Runs(), 1);
        EXPECT_EQ(seam.LeftOpen(), 0) << "the chooser was left open";
    }

    tagablage::test::TempDir dir_;
    ReversiblePlatform platform_;
    fs::path driveC_;
    std::unique_ptr<TForm1> form_;
};

// Puts a path into the field and takes it as the destination path.
void SetDestPath(TForm1& form, const char* path) {
    form.Path().ShowPath(path);
    form.Path().RefreshDestPath();
}

std::vector<std::string> Rows(const TForm2& dialog) {
    std::vector<std::string> rows;
    for (int i = 0; i < dialog.Widgets().ListBoxPath->count(); ++i)
        rows.push_back(dialog.Widgets().ListBoxPath->item(i)->text().toStdString());
    return rows;
}

// A click into the list, as the mouse gives it, and the handlers it triggers.
void ClickAt(FolderListBox& list, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &press);
    QCoreApplication::sendEvent(list.viewport(), &release);
    ProcessMessages();
}

void ClickRow(FolderListBox& list, int row) {
    ClickAt(list, QPoint(5, list.visualRect(list.model()->index(row, 0)).center().y()));
}

// Two clicks as the mouse gives a double-click, the first one's handlers
// run before the second arrives.
void DoubleClickRow(FolderListBox& list, int row) {
    const QPoint at(5, list.visualRect(list.model()->index(row, 0)).center().y());
    ClickAt(list, at);
    const QPoint global = list.viewport()->mapToGlobal(at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &second);
    QCoreApplication::sendEvent(list.viewport(), &release);
    ProcessMessages();
}

void PressKey(QWidget& widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::sendEvent(&widget, &release);
    ProcessMessages();
}

TEST_F(ChooserTest, StartPathGivesLevelRowsThenSubFolders) {
    struct Case {
        const char* start;
        std::vector<std::string> rows;
        int levels;
        const char* chosen;  // DestPath after OK
    };
    // clang-format off
    const Case cases[] = {
        {"C:\\digitale Fotos\\", {"C: [Lokaler Datenträger ]", "digitale Fotos", "2009", "2010"}, 2, "digitale Fotos\\"},
        // The last folder does not exist yet: the list stops at its parent.
        {"C:\\digitale Fotos\\neu\\", {"C: [Lokaler Datenträger ]", "digitale Fotos", "2009", "2010"}, 2,
         "digitale Fotos\\"},
        {"C:\\digitale Fotos\\2009\\x\\y\\", {"C: [Lokaler Datenträger ]", "digitale Fotos", "2009"}, 3,
         "digitale Fotos\\2009\\"},
        {"C:\\", {"C: [Lokaler Datenträger ]", "digitale Fotos", "Musik"}, 1, ""},
    };
    // clang-format on
    MakeFolders({"digitale Fotos/2009", "digitale Fotos/2010", "Musik"});
    std::ofstream(driveC_ / "digitale Fotos" / "notiz.txt") << "files are not listed";
    TForm1& form = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SetDestPath(form, "vorher\\");
        RunChooser(c.start, [&](TForm2& dialog) {
            EXPECT_EQ(dialog.windowTitle().toStdString(), "Lokaler Datenträger (C:)");
            EXPECT_EQ(Rows(dialog), c.rows);
            EXPECT_EQ(form.Path().Chooser().LevelCount, c.levels);
            EXPECT_EQ(dialog.Widgets().ListBoxPath->currentRow(), c.levels - 1);
            EXPECT_EQ(form.Path().Chooser().ChooserPath, std::string("C:\\") + c.chosen);
            dialog.Widgets().ButtonOk->click();
        });
        EXPECT_TRUE(form.Path().Chooser().ChooserConfirmed);
        EXPECT_EQ(form.Path().DestPath(), c.chosen);
        EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->currentText().toStdString(), c.chosen);
    }
}

TEST_F(ChooserTest, SubFoldersSortByUpperCasedBytesKeepingEqualNamesInListingOrder) {
    MakeFolders({"x/beta", "x/Alpha", "x/_x", "x/Ärger", "x/2009", "x/foto", "x/FOTO"});
    platform_.reversed = true;  // "foto" is listed before "FOTO"
    Open();
    RunChooser("C:\\x\\", [](TForm2& dialog) {
        const std::vector<std::string> rows = Rows(dialog);
        EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.end()),
                  (std::vector<std::string>{"2009", "Alpha", "beta", "foto", "FOTO", "_x", "Ärger"}));
        dialog.Widgets().ButtonAbbr->click();
    });
}

TEST_F(ChooserTest, ClicksAndKeysWalkDownAndUp) {
    MakeFolders({"a/b/c/tief", "a/b/d/e", "a/x"});
    TForm1& form = Open();
    RunChooser("C:\\a\\b\\", [&](TForm2& dialog) {
        FolderListBox& list = *dialog.Widgets().ListBoxPath;
        ASSERT_EQ(Rows(dialog), (std::vector<std::string>{"C: [Lokaler Datenträger ]", "a", "b", "c", "d"}));

        ClickRow(list, 3);  // the sub-folder c becomes the deepest level
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"C: [Lokaler Datenträger ]", "a", "b", "c", "tief"}));
        EXPECT_EQ(form.Path().Chooser().LevelCount, 4);
        EXPECT_EQ(list.currentRow(), 3);
        EXPECT_EQ(form.Path().Chooser().ChooserPath, "C:\\a\\b\\c\\");

        ClickRow(list, 1);  // back up to a
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"C: [Lokaler Datenträger ]", "a", "b", "x"}));
        EXPECT_EQ(list.currentRow(), 1);
        EXPECT_EQ(form.Path().Chooser().ChooserPath, "C:\\a\\");

        ClickAt(list, QPoint(5, list.viewport()->height() - 3));  // below the last row
        EXPECT_EQ(list.currentRow(), 1);
        EXPECT_TRUE(list.item(1)->isSelected()) << "the highlight went";

        list.setFocus();
        PressKey(list, Qt::Key_Down);  // the arrows only move the highlight: onto b
        EXPECT_EQ(list.currentRow(), 2);
        EXPECT_EQ(form.Path().Chooser().ChooserPath, "C:\\a\\");
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"C: [Lokaler Datenträger ]", "a", "b", "x"}));
        PressKey(list, Qt::Key_Return);  // Enter walks into it
        EXPECT_EQ(form.Path().Chooser().ChooserPath, "C:\\a\\b\\");
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"C: [Lokaler Datenträger ]", "a", "b", "c", "d"}));

        // A double-click walks one level: its second click must not land
        // on the row that the first one's walk moved under the cursor.
        DoubleClickRow(list, 4);  // d, which then stands at 3 and its e at 4
        EXPECT_EQ(form.Path().Chooser().ChooserPath, "C:\\a\\b\\d\\");
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"C: [Lokaler Datenträger ]", "a", "b", "d", "e"}));
        dialog.Widgets().ButtonOk->click();
    });
    EXPECT_EQ(form.Path().DestPath(), "a\\b\\d\\");
}

// From the path field to a folder two levels down without the mouse:
// Shift+F10 opens the chooser with the list focused, the arrows move the
// highlight, Enter walks, Tab leads to OK. OK takes the highlighted folder, walked into or
// not.
TEST_F(ChooserTest, KeyboardAloneReachesTheThirdSubFolder) {
    MakeFolders({"Fotos/2008", "Fotos/2009", "Fotos/2010/Urlaub", "Fotos/2011"});
    TForm1& form = Open();
    form.show();
    form.activateWindow();
    ProcessMessages();
    struct Case {
        int lastKey;  // after walking into 2010, before OK
        const char* chosen;
    };
    const Case cases[] = {
        {0, "Fotos\\2010\\"},
        {Qt::Key_Down, "Fotos\\2010\\Urlaub\\"},  // highlighted, not walked into
        {Qt::Key_Home, ""},                       // the drive root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        SetDestPath(form, "Fotos\\");
        QLineEdit* edit = form.Path().Widgets().ComboBoxPfad->lineEdit();
        edit->setFocus();
        ProcessMessages();
        ScopedChooserAction seam([&](TForm2& dialog) {
            dialog.activateWindow();
            ProcessMessages();
            const auto press = [](int key) {
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                PressKey(*focused, key);
            };
            FolderListBox& list = *dialog.Widgets().ListBoxPath;
            ASSERT_EQ(QApplication::focusWidget(), &list) << "the keyboard starts in the list";
            for (int i = 0; i < 3; ++i) press(Qt::Key_Down);
            EXPECT_EQ(list.currentItem()->text(), "2010");
            EXPECT_EQ(form.Path().Chooser().ChooserPath, "C:\\Fotos\\");  // not walked yet
            press(Qt::Key_Return);
            EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"C: [Lokaler Datenträger ]", "Fotos", "2010", "Urlaub"}));
            EXPECT_EQ(form.Path().Chooser().ChooserPath, "C:\\Fotos\\2010\\");
            if (c.lastKey) press(c.lastKey);
            press(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), dialog.Widgets().ButtonOk);
            press(Qt::Key_Space);
        });
        QKeyEvent shiftF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
        QApplication::sendEvent(edit, &shiftF10);
        EXPECT_EQ(seam.Runs(), 1);
        EXPECT_EQ(seam.LeftOpen(), 0) << "OK did not close the chooser";
        EXPECT_EQ(form.Path().DestPath(), c.chosen);
        EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->currentText().toStdString(), c.chosen);
    }
}

TEST_F(ChooserTest, ClickingTheSelectedDeepestLevelDoesNotRebuild) {
    MakeFolders({"a/alt"});
    Open();
    RunChooser("C:\\a\\", [&](TForm2& dialog) {
        fs::create_directories(driveC_ / "a" / "neu");  // a rebuild would list it
        ClickRow(*dialog.Widgets().ListBoxPath, 1);
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"C: [Lokaler Datenträger ]", "a", "alt"}));
        ClickRow(*dialog.Widgets().ListBoxPath, 0);  // up to the root, then down again
        ClickRow(*dialog.Widgets().ListBoxPath, 1);
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"C: [Lokaler Datenträger ]", "a", "alt", "neu"}));
        dialog.Widgets().ButtonAbbr->click();
    });
}

TEST_F(ChooserTest, OnlyOkChangesThePathButTheSizeIsStoredEitherWay) {
    enum class Close { Ok, Abbruch, TitleBar };
    MakeFolders({"a/b"});
    TForm1& form = Open();
    int width = 240;
    for (Close how : {Close::Ok, Close::Abbruch, Close::TitleBar}) {
        SCOPED_TRACE(static_cast<int>(how));
        SetDestPath(form, "vorher\\");
        width += 20;
        RunChooser("C:\\a\\", [&](TForm2& dialog) {
            dialog.SetOuterWidth(width);
            dialog.SetOuterHeight(width + 50);
            // Neither Enter nor Escape closes the dialog.
            PressKey(dialog, Qt::Key_Escape);
            PressKey(*dialog.Widgets().ButtonOk, Qt::Key_Return);
            PressKey(*dialog.Widgets().ListBoxPath, Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(dialog.Widgets().ButtonOk->isDefault() || dialog.Widgets().ButtonOk->autoDefault());
            EXPECT_FALSE(dialog.Widgets().ButtonAbbr->isDefault() || dialog.Widgets().ButtonAbbr->autoDefault());
            switch (how) {
            case Close::Ok: dialog.Widgets().ButtonOk->click(); break;
            case Close::Abbruch: dialog.Widgets().ButtonAbbr->click(); break;
            case Close::TitleBar: dialog.close(); break;
            }
        });
        EXPECT_EQ(form.Path().ChooserWidth(), width);
        EXPECT_EQ(form.Path().ChooserHeight(), width + 50);
        const std::string expected = how == Close::Ok ? "a\\" : "vorher\\";
        EXPECT_EQ(form.Path().DestPath(), expected);
        EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->currentText().toStdString(), expected);
    }
}

TEST_F(ChooserTest, APickedFolderIsTheFolderTheFieldAndTheExplorerButtonUse) {
    const std::string longName(200, 'L');  // with the folder below it, a path of 277 characters
    const std::string deeper(60, 'M');
    MakeFolders({"Fotos/a:b", "Fotos/\xE4rger", "Fotos/Zeilen\numbruch"});
    fs::create_directories(driveC_ / "Fotos" / longName / deeper);
    fs::create_directories(Root() / "datendisk" / "Bilder");
    fs::create_directory_symlink(Root() / "datendisk", driveC_ / "Fotos" / "Datenplatte");
    TForm1& form = Open();

    // Folders the field cannot carry ("a:b" would come back as "ab", the
    // Latin-1 name with a replacement character) are not offered.
    RunChooser("C:\\Fotos\\", [&](TForm2& dialog) {
        EXPECT_EQ(Rows(dialog),
                  (std::vector<std::string>{"C: [Lokaler Datenträger ]", "Fotos", "Datenplatte", longName}));
        dialog.Widgets().ButtonAbbr->click();
    });

    struct Case {
        std::string start;
        std::vector<std::string> clicks;  // rows clicked, by name, one after the other
        std::string chosen;
        fs::path folder;
    };
    const Case cases[] = {
        {"C:\\Fotos\\" + longName + "\\",
         {deeper},
         "Fotos\\" + longName + "\\" + deeper + "\\",
         driveC_ / "Fotos" / longName / deeper},
        {"C:\\Fotos\\", {"Datenplatte", "Bilder"}, "Fotos\\Datenplatte\\Bilder\\", Root() / "datendisk" / "Bilder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        RunChooser(c.start, [&](TForm2& dialog) {
            FolderListBox& list = *dialog.Widgets().ListBoxPath;
            for (const std::string& name : c.clicks) {
                const auto rows = Rows(dialog);
                const auto at = std::find(rows.begin(), rows.end(), name);
                ASSERT_NE(at, rows.end()) << name << " is not offered";
                ClickRow(list, static_cast<int>(at - rows.begin()));
            }
            dialog.Widgets().ButtonOk->click();
        });
        EXPECT_EQ(form.Path().DestPath(), c.chosen);
        EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->currentText().toStdString(), c.chosen);
        // The explorer button takes the field's text and finds that folder.
        const std::size_t calls = platform_.ExplorerCalls().size();
        form.Path().Widgets().ButtonExplor->click();
        ASSERT_EQ(platform_.ExplorerCalls().size(), calls + 1) << "the folder was said to be missing";
        EXPECT_EQ(platform_.ExplorerCalls().back().drivePath, "C:\\" + c.chosen);
        EXPECT_TRUE(fs::equivalent(platform_.ExplorerCalls().back().realPath, c.folder));
    }
}

TEST_F(ChooserTest, SizeIsHeldWithinItsLimits) {
    TForm1& form = Open();
    struct Case {
        int width, height;  // remembered
        int shownWidth, shownHeight;
    };
    const Case cases[] = {{225, 246, 225, 246}, {1000, 100, 340, 232}, {0, 9999, 225, 400}, {339, 233, 339, 233}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        form.Path().SetChooserSize(c.width, c.height);
        RunChooser("C:\\", [&](TForm2& dialog) {
            EXPECT_EQ(dialog.OuterWidth(), c.shownWidth);
            EXPECT_EQ(dialog.OuterHeight(), c.shownHeight);
            dialog.SetOuterWidth(2000);  // as far as a user can drag it
            dialog.SetOuterHeight(10);
            dialog.Widgets().ButtonAbbr->click();
        });
        EXPECT_EQ(form.Path().ChooserWidth(), TForm2::kMaxWidth);
        EXPECT_EQ(form.Path().ChooserHeight(), TForm2::kMinHeight);
    }
}

TEST_F(ChooserTest, OpensAtTheCursorHeldOnTheScreen) {
    TForm1& form = Open();
    form.Path().SetChooserSize(300, 250);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        QPoint cursor;
        QPoint topLeft;
    };
    const Case cases[] = {
        {{200, 300}, {160, 260}},                                    // 40 pixels up and left of the cursor
        {{screen.width() - 5, 300}, {screen.width() - 300, 260}},    // at the right edge
        {{10, 20}, {0, 0}},                                          // never off the screen left or above
        {{200, screen.height() - 5}, {160, screen.height() - 250}},  // nor below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cursor.x() << ", " << c.cursor.y());
        QCursor::setPos(c.cursor);
        ASSERT_EQ(QCursor::pos(), c.cursor);
        RunChooser("C:\\", [&](TForm2& dialog) {
            EXPECT_EQ(dialog.pos(), c.topLeft);
            dialog.Widgets().ButtonAbbr->click();
        });
    }
}

TEST_F(ChooserTest, ListGrowsWithTheDialogAndButtonsKeepTheirPlace) {
    Open();
    RunChooser("C:\\", [](TForm2& dialog) {
        dialog.SetOuterWidth(TForm2::kDesignWidth);
        dialog.SetOuterHeight(TForm2::kDesignHeight);
        ProcessMessages();
        const QRect list = dialog.Widgets().ListBoxPath->geometry();
        const QRect ok = dialog.Widgets().ButtonOk->geometry();
        const QRect abbr = dialog.Widgets().ButtonAbbr->geometry();
        dialog.SetOuterWidth(TForm2::kDesignWidth + 100);
        dialog.SetOuterHeight(TForm2::kDesignHeight + 80);
        ProcessMessages();
        EXPECT_EQ(dialog.Widgets().ListBoxPath->geometry(), list.adjusted(0, 0, 100, 80));
        EXPECT_EQ(dialog.Widgets().ButtonOk->geometry().top(), ok.top() + 80);
        EXPECT_EQ(dialog.Widgets().ButtonAbbr->geometry().top(), abbr.top() + 80);
        // The centres keep their share of the width.
        const double w0 = dialog.width() - 100;
        const double w1 = dialog.width();
        EXPECT_NEAR(dialog.Widgets().ButtonOk->geometry().center().x() / w1, ok.center().x() / w0, 0.01);
        EXPECT_NEAR(dialog.Widgets().ButtonAbbr->geometry().center().x() / w1, abbr.center().x() / w0, 0.01);
        EXPECT_EQ(dialog.Widgets().ButtonOk->size(), QSize(89, 25));
        dialog.Widgets().ButtonAbbr->click();
    });
}

TEST_F(ChooserTest, DriveNameWithoutLetterStillWalksThatDrive) {
    platform_.AddDrive('C', DriveKind::Fixed, "Persönlicher Ordner", driveC_.string());
    MakeFolders({"Bilder/2009"});
    TForm1& form = Open();
    ASSERT_EQ(form.Path().DestDriveCaption(), "Persönlicher Ordner");
    RunChooser("C:\\", [&](TForm2& dialog) {
        EXPECT_EQ(Rows(dialog).front(), "Persönlicher Ordner");
        ClickRow(*dialog.Widgets().ListBoxPath, 1);
        EXPECT_EQ(form.Path().Chooser().ChooserPath, "C:\\Bilder\\");
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"Persönlicher Ordner", "Bilder", "2009"}));
        dialog.Widgets().ButtonOk->click();
    });
    EXPECT_EQ(form.Path().DestPath(), "Bilder\\");
}

TEST_F(ChooserTest, UnreadableDriveShowsAnEmptyListAndOkChangesNothing) {
    MakeFolders({"a"});
    TForm1& form = Open();
    RunChooser("C:\\a\\", [](TForm2& dialog) { dialog.Widgets().ButtonOk->click(); });
    fs::remove_all(driveC_);  // the medium is gone
    SetDestPath(form, "a\\");
    RunChooser("C:\\a\\", [&](TForm2& dialog) {
        EXPECT_EQ(dialog.Widgets().ListBoxPath->count(), 0);
        EXPECT_EQ(form.Path().Chooser().LevelCount, 0);
        EXPECT_EQ(dialog.PathOfSelection(*dialog.Widgets().ListBoxPath), "C:\\");
        dialog.Widgets().ButtonOk->click();
    });
    EXPECT_EQ(form.Path().DestPath(), "a\\");
    EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->currentText(), "a\\");
}

// ---- drawing ----

// Draws one row into a strip filled with a marker colour and names, for
// each column of its bottom line, what was painted: '.' nothing, 'F' the
// fill, 'b' a bitmap. The fake icons are one colour, the bitmaps' own
// transparent colour, so only the bitmaps' two window-coloured columns show.
std::string DrawnColumns(TForm2& dialog, int index, int width = 60) {
    QImage image(width, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    {
        QPainter painter(&image);
        painter.setBrush(Qt::red);
        painter.setPen(Qt::red);
        dialog.LBoxPath_DrawItem(index, QRect(0, 0, width, 16), painter);
    }
    std::string columns;
    for (int x = 0; x < width; ++x) {
        const QColor c = image.pixelColor(x, 15);
        columns += c == QColor(Qt::green) ? '.' : (c == QColor(Qt::red) ? 'F' : 'b');
    }
    return columns;
}

// Bitmap at 4 x step + 2, the fill from there + 18 to 2 short of the
// right edge of a 60-pixel row.
std::string Row(int step, bool bitmap) {
    const int x = 4 * step + 2;
    return std::string(x + 16, '.') + (bitmap ? "bb" : "..") + std::string(60 - 2 - x - 18, 'F') + "..";
}

TEST_F(ChooserTest, RowsAreIndentedByLevel) {
    MakeFolders({"a/b"});
    Open();
    RunChooser("C:\\a\\", [](TForm2& dialog) {
        EXPECT_EQ(DrawnColumns(dialog, 0), Row(0, true));
        EXPECT_EQ(DrawnColumns(dialog, 1), Row(1, true));
        EXPECT_EQ(DrawnColumns(dialog, 2), Row(2, true));  // one step deeper than the deepest level
        dialog.Widgets().ButtonAbbr->click();
    });
}

TEST_F(ChooserTest, RowsWithoutBitmapsKeepTheTextOffset) {
    platform_.SetWindowsFolder("");  // no folder icons at all
    platform_.FailShellInfo('C');    // and no drive icon: C is left out of the list
    platform_.AddDrive('D', DriveKind::Fixed, "Daten (D:)", driveC_.string());
    MakeFolders({"a/b"});
    TForm1& form = Open();
    ASSERT_EQ(form.Path().DestDrive(), "D:\\");
    RunChooser("D:\\a\\", [](TForm2& dialog) {
        EXPECT_EQ(DrawnColumns(dialog, 1), Row(1, false));
        EXPECT_EQ(DrawnColumns(dialog, 2), Row(2, false));
        EXPECT_EQ(DrawnColumns(dialog, 0), Row(0, true));  // the drive's own bitmap is still there
        dialog.Widgets().ButtonAbbr->click();
    });
}

TEST_F(ChooserTest, LongNameWidensTheScrollRangeWhenDrawn) {
    const std::string longName(120, 'L');
    MakeFolders({"a"});
    fs::create_directories(driveC_ / "a" / longName);
    TForm1& form = Open();
    RunChooser("C:\\a\\", [&](TForm2& dialog) {
        FolderListBox& list = *dialog.Widgets().ListBoxPath;
        EXPECT_EQ(form.Path().Chooser().ListExtent, 181);
        dialog.grab();  // draws every visible row
        ProcessMessages();
        const int textOffset = 4 * 2 + 2 + 18;  // a sub-folder row below two levels
        const int needed = list.fontMetrics().horizontalAdvance(QString::fromStdString(longName)) + textOffset + 5;
        EXPECT_EQ(form.Path().Chooser().ListExtent, needed);
        QScrollBar* bar = list.horizontalScrollBar();
        EXPECT_EQ(bar->maximum(), needed - list.viewport()->width());

        // Scrolled sideways, bitmaps and texts move together.
        const QImage before = list.viewport()->grab().toImage();
        bar->setValue(10);
        ProcessMessages();
        const QImage after = list.viewport()->grab().toImage();
        const int y = list.visualRect(list.model()->index(1, 0)).top() + 8;
        for (int x = 0; x + 10 < 60; ++x) EXPECT_EQ(after.pixel(x, y), before.pixel(x + 10, y)) << x;

        dialog.FillFolderList(list, "C:\\");  // a new fill starts the range afresh
        EXPECT_EQ(form.Path().Chooser().ListExtent, 181);
        dialog.Widgets().ButtonAbbr->click();
    });
}

}  // namespace
}  // namespace tagablage::ui::testing

// A drop-down list of the machine's drives with their shell icons. Beside
// the entries it keeps their drive letters in entry order (entry i and
// letter i always describe the same drive), each entry's bitmap, and the
// folder bitmaps the folder chooser draws with.
#pragma once

#include <QComboBox>
#include <QPixmap>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

class QIcon;

namespace tagablage::ui {

class NewDriveCombo : public QComboBox {
public:
    // Fills the list with every drive the shell knows; nothing is selected.
    NewDriveCombo(DriveList& platform, QWidget* parent = nullptr);
    ~NewDriveCombo() override;

    // Called when the user picks an entry and when SelectDrive changes the
    // selection; setting the index otherwise calls nothing.
    std::function<void()> OnChange;

    int ItemCount() const { return count(); }
    char SelectedLetter() const { return SelectedLetter_; }
    // Borrowed: the list keeps them until it is released.
    const QPixmap* SelectedBitmap() const { return SelectedBitmap_; }
    const QPixmap* OpenFolderBitmap() const { return OpenFolderBitmap_.get(); }
    const QPixmap* ClosedFolderBitmap() const { return ClosedFolderBitmap_.get(); }
    const QPixmap* EntryBitmap(int index) const;

    void SelectDrive(char letter);
    void SyncFromSelection();
    char DriveLetterAt(int index) const;
    int ItemIndex() const { return currentIndex(); }
    std::string ItemCaption(int index) const;
    void RemoveDrive(int index);
    // Keeps only the drives whose letters `kept` holds, in their order.
    void KeepDrives(const std::string& kept);
    // Lists the drives anew, as after a card came or went, keeping those of
    // `kept`. The selected drive stays selected while it is listed; else
    // nothing is. Calls nothing.
    void Refill(const std::string& kept);

    // Empties the list and frees its bitmaps, so that no entry can ever be
    // drawn with a freed bitmap (the window may still repaint while it
    // closes). A released list stays empty.
    void Release();
    bool Released() const { return released_; }

    // Draws entry `index` into `rect`: its bitmap, then its text on the
    // painter's brush, which holds the selection colours or the list's own.
    void ComboBoxDrawItem(int index, const QRect& rect, QPainter& painter) const;

    // An 18 x 16 bitmap in the window colour with the 16 x 16 icon at (0,0),
    // transparent where the bottom-left pixel's colour shows.
    static std::unique_ptr<QPixmap> IconToBitmap(const QIcon& icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FillDrives();

    DriveList& platform_;
    char SelectedLetter_ = 0;
    std::string Letters_;  // parallel to the entries
    const QPixmap* SelectedBitmap_ = nullptr;
    std::unique_ptr<QPixmap> OpenFolderBitmap_;
    std::unique_ptr<QPixmap> ClosedFolderBitmap_;
    std::vector<std::unique_ptr<QPixmap>> EntryBitmaps_;  // parallel to the entries
    bool released_ = false;
};

}  // namespace tagablage::ui

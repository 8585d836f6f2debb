// A drop-down list of the machine's drives with shell icons, and beside it
// the table of drive letters in entry order: entry i of the list and
// position i of `Letters` always describe the same drive.
#pragma once

#include <QPixmap>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

class QIcon;

namespace tagablage::ui {

class DriveComboBox;

class NewDriveCombo {
public:
    NewDriveCombo(DriveComboBox* combo, Platform& platform);
    ~NewDriveCombo();
    NewDriveCombo(const NewDriveCombo&) = delete;
    NewDriveCombo& operator=(const NewDriveCombo&) = delete;

    int ItemCount() const;
    char SelectedLetter() const { return SelectedLetter_; }
    // Borrowed: the list keeps them until it is destroyed.
    const QPixmap* SelectedBitmap() const { return SelectedBitmap_; }
    const QPixmap* OpenFolderBitmap() const { return OpenFolderBitmap_.get(); }
    const QPixmap* ClosedFolderBitmap() const { return ClosedFolderBitmap_.get(); }

    void SelectDrive(char letter);
    void SyncFromSelection();
    char DriveLetterAt(int index) const;
    int ItemIndex() const;
    std::string ItemCaption(int index) const;
    void RemoveDrive(int index);

    // An 18 x 16 bitmap in the window colour with the 16 x 16 icon at (0,0),
    // transparent where the bottom-left pixel's colour shows.
    static std::unique_ptr<QPixmap> IconToBitmap(const QIcon& icon);

private:
    char SelectedLetter_ = 0;
    char Letters_[27] = {};
    DriveComboBox* Combo_;
    QPixmap* SelectedBitmap_ = nullptr;
    std::unique_ptr<QPixmap> OpenFolderBitmap_;
    std::unique_ptr<QPixmap> ClosedFolderBitmap_;
    std::vector<std::unique_ptr<QPixmap>> EntryBitmaps_;  // parallel to the entries
};

}  // namespace tagablage::ui

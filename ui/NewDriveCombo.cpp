#include "ui/NewDriveCombo.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <cstring>

#include "ui/DriveComboBox.h"

namespace tagablage::ui {
namespace {

constexpr int kMaxDropDownRows = 11;

}  // namespace

NewDriveCombo::NewDriveCombo(DriveComboBox* combo, Platform& platform) : Combo_(combo)
{
    int appended = 0;
    for (const std::string& root : platform.ListDriveRoots()) {
        if (root.empty()) continue;
        const auto info = platform.GetShellInfo(root, ShellInfoKind::DriveSmallIcon);
        if (!info) continue;  // the shell knows nothing of it: in neither list
        if (appended >= 26) break;  // the letter table holds 26 letters and its terminator
        auto bitmap = IconToBitmap(info->smallIcon ? *info->smallIcon : QIcon());
        const int i = Combo_->AddEntry(QString::fromStdString(info->displayName), bitmap.get());
        EntryBitmaps_.push_back(std::move(bitmap));
        Letters_[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
        ++appended;
    }
    Combo_->setMaxVisibleItems(std::min(appended, kMaxDropDownRows));
    Combo_->setCurrentIndex(-1);  // the list selects its first entry by itself; nothing is selected yet

    const std::string windowsFolder = platform.GetWindowsFolder();
    if (!windowsFolder.empty()) {
        const auto closed = platform.GetShellInfo(windowsFolder, ShellInfoKind::FolderSmallClosed);
        ClosedFolderBitmap_ = IconToBitmap(closed && closed->smallIcon ? *closed->smallIcon : QIcon());
        const auto open = platform.GetShellInfo(windowsFolder, ShellInfoKind::FolderSmallOpen);
        OpenFolderBitmap_ = IconToBitmap(open && open->smallIcon ? *open->smallIcon : QIcon());
    }
}

NewDriveCombo::~NewDriveCombo()
{
    // The entries go with their bitmaps, so that no entry can ever be drawn
    // with a freed bitmap (the window may still repaint while it closes).
    Combo_->clear();
    SelectedBitmap_ = nullptr;
}

int NewDriveCombo::ItemCount() const
{
    return Combo_->count();
}

void NewDriveCombo::SelectDrive(char letter)
{
    if (letter == SelectedLetter_) return;  // compared before upper-casing
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter == 0) return;
    const char* found = std::strchr(Letters_, letter);
    if (!found) return;
    const int i = static_cast<int>(found - Letters_);
    SelectedLetter_ = letter;
    Combo_->setCurrentIndex(i);
    SelectedBitmap_ = Combo_->EntryBitmap(i);
    if (Combo_->OnChange) Combo_->OnChange(Combo_);
}

void NewDriveCombo::SyncFromSelection()
{
    SelectDrive(DriveLetterAt(ItemIndex()));
}

char NewDriveCombo::DriveLetterAt(int index) const
{
    if (index < 0 || index >= ItemCount()) return 0;
    return Letters_[index];
}

int NewDriveCombo::ItemIndex() const
{
    return Combo_->currentIndex();
}

std::string NewDriveCombo::ItemCaption(int index) const
{
    return Combo_->itemText(index).toStdString();
}

void NewDriveCombo::RemoveDrive(int index)
{
    if (index < 0 || index >= ItemCount()) return;
    Combo_->removeItem(index);
    EntryBitmaps_.erase(EntryBitmaps_.begin() + index);
    std::memmove(Letters_ + index, Letters_ + index + 1, sizeof Letters_ - index - 1);
}

std::unique_ptr<QPixmap> NewDriveCombo::IconToBitmap(const QIcon& icon)
{
    auto bitmap = std::make_unique<QPixmap>(18, 16);
    bitmap->fill(QApplication::palette().color(QPalette::Base));
    {
        QPainter painter(bitmap.get());
        icon.paint(&painter, QRect(0, 0, 16, 16));
    }
    const QColor transparent = bitmap->toImage().pixelColor(0, 15);
    bitmap->setMask(bitmap->createMaskFromColor(transparent, Qt::MaskInColor));
    return bitmap;
}

}  // namespace tagablage::ui

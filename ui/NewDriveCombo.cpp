#include "ui/NewDriveCombo.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStylePainter>

#include <algorithm>
#include <cstdlib>

#include "ui/DriveOrder.h"
#include "ui/FolderDrawing.h"
#include "ui/kit/ItemColours.h"
#include "ui/kit/OwnerDrawnRows.h"

namespace tagablage::ui {
namespace {

constexpr int kMaxDropDownRows = 11;
constexpr int kItemHeight = 16;
// The letter table of the drive list holds 26 letters.
constexpr int kMaxDrives = 26;

// Styles that open a list without an edit field like a menu over the
// current entry (Fusion among them) show every entry and ignore the row
// limit: the list opens below the box instead, as a drop-down list.
class DropDownListStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Two icons are one picture for the eye when fewer than a tenth of their
// pixels differ clearly: Adwaita's open and closed folders at this size
// differ in a few pixels of the flap only.
bool LookAlike(const QIcon& a, const QIcon& b) {
    const auto picture = [](const QIcon& icon) {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32).scaled(16, 16);
    };
    const QImage first = picture(a);
    const QImage second = picture(b);
    constexpr int kClearly = 48;  // of 255, in any channel
    int differing = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (most > kClearly) ++differing;
        }
    }
    return differing * 10 < 16 * 16;
}

}  // namespace

NewDriveCombo::NewDriveCombo(DriveList& platform, QWidget* parent) : QComboBox(parent), platform_(platform) {
    // The rows' drawer is owned by the list.
    setItemDelegate(new OwnerDrawnRows(this, kItemHeight, [this](int index, const QRect& rect, QPainter& painter) {
        ComboBoxDrawItem(index, rect, painter);
    }));
    auto* style = new DropDownListStyle;  // on the application's style
    style->setParent(this);
    setStyle(style);
    connect(this, &QComboBox::activated, this, [this](int) {
        if (OnChange) OnChange();
    });

    FillDrives();

    const std::string windowsFolder = platform.GetWindowsFolder();
    if (!windowsFolder.empty()) {
        const auto closed = platform.GetShellInfo(windowsFolder, ShellInfoKind::FolderSmallClosed);
        const auto open = platform.GetShellInfo(windowsFolder, ShellInfoKind::FolderSmallOpen);
        const QIcon closedIcon = closed && closed->smallIcon ? *closed->smallIcon : QIcon();
        const QIcon openIcon = open && open->smallIcon ? *open->smallIcon : QIcon();
        // One picture for both (or none) would hide which rows are open levels.
        if (LookAlike(closedIcon, openIcon)) {
            ClosedFolderBitmap_ = DrawnFolderBitmap(false);
            OpenFolderBitmap_ = DrawnFolderBitmap(true);
        } else {
            ClosedFolderBitmap_ = IconToBitmap(closedIcon);
            OpenFolderBitmap_ = IconToBitmap(openIcon);
        }
    }
}

NewDriveCombo::~NewDriveCombo() { Release(); }

void NewDriveCombo::FillDrives() {
    for (const std::string& root : platform_.ListDriveRoots()) {
        if (root.empty()) continue;
        const auto info = platform_.GetShellInfo(root, ShellInfoKind::DriveSmallIcon);
        if (!info) continue;  // the shell knows nothing of it: in neither list
        if (count() >= kMaxDrives) break;
        auto bitmap = IconToBitmap(info->smallIcon ? *info->smallIcon : QIcon());
        addItem(QString::fromStdString(info->displayName));
        EntryBitmaps_.push_back(std::move(bitmap));
        Letters_ += UpperDriveLetter(root[0]);
    }
    setMaxVisibleItems(std::min(count(), kMaxDropDownRows));
    setCurrentIndex(-1);  // the list selects its first entry by itself; nothing is selected yet
}

void NewDriveCombo::Refill(const std::string& kept) {
    if (released_) return;
    hidePopup();
    const char selected = SelectedLetter_;
    // The selection goes first, so that no bitmap of the old entries stays lent.
    SelectedLetter_ = 0;
    SelectedBitmap_ = nullptr;
    clear();
    Letters_.clear();
    EntryBitmaps_.clear();
    FillDrives();
    KeepDrives(kept);
    setMaxVisibleItems(std::min(count(), kMaxDropDownRows));
    const std::size_t i = selected == 0 ? std::string::npos : Letters_.find(selected);
    if (i == std::string::npos) return;
    SelectedLetter_ = selected;
    setCurrentIndex(static_cast<int>(i));
    SelectedBitmap_ = EntryBitmap(static_cast<int>(i));
}

void NewDriveCombo::Release() {
    clear();
    SelectedLetter_ = 0;
    SelectedBitmap_ = nullptr;
    Letters_.clear();
    EntryBitmaps_.clear();
    OpenFolderBitmap_.reset();
    ClosedFolderBitmap_.reset();
    released_ = true;
}

const QPixmap* NewDriveCombo::EntryBitmap(int index) const {
    if (index < 0 || index >= static_cast<int>(EntryBitmaps_.size())) return nullptr;
    return EntryBitmaps_[static_cast<std::size_t>(index)].get();
}

void NewDriveCombo::SelectDrive(char letter) {
    if (letter == SelectedLetter_) return;  // compared before upper-casing
    letter = UpperDriveLetter(letter);
    if (letter == 0) return;
    const std::size_t i = Letters_.find(letter);
    if (i == std::string::npos) return;
    SelectedLetter_ = letter;
    setCurrentIndex(static_cast<int>(i));
    SelectedBitmap_ = EntryBitmap(static_cast<int>(i));
    if (OnChange) OnChange();
}

void NewDriveCombo::SyncFromSelection() { SelectDrive(DriveLetterAt(ItemIndex())); }

char NewDriveCombo::DriveLetterAt(int index) const {
    if (index < 0 || index >= ItemCount()) return 0;
    return Letters_[static_cast<std::size_t>(index)];
}

std::string NewDriveCombo::ItemCaption(int index) const { return itemText(index).toStdString(); }

void NewDriveCombo::RemoveDrive(int index) {
    if (index < 0 || index >= ItemCount()) return;
    removeItem(index);
    EntryBitmaps_.erase(EntryBitmaps_.begin() + index);
    Letters_.erase(static_cast<std::size_t>(index), 1);
}

void NewDriveCombo::KeepDrives(const std::string& kept) {
    for (int i = ItemCount() - 1; i >= 0; --i) {
        if (kept.find(DriveLetterAt(i)) == std::string::npos) RemoveDrive(i);
    }
}

void NewDriveCombo::ComboBoxDrawItem(int index, const QRect& rect, QPainter& painter) const {
    const int L = rect.left();
    const int T = rect.top();
    const int W = rect.width();
    const int H = rect.height();
    int x = 2;
    if (const QPixmap* bitmap = EntryBitmap(index)) {
        painter.drawPixmap(L + 2, T, *bitmap);
        x += bitmap->width() + 4;
    }
    painter.fillRect(QRect(L + x - 2, T, W - x, H), painter.brush());
    painter.drawText(QRect(L + x, T + 1, W - x, H - 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     itemText(index));
}

void NewDriveCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0) return;

    // The closed box shows the selected entry drawn as the list draws it,
    // highlighted while the box has the focus.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QRect rect(field.left(), field.top() + (field.height() - kItemHeight) / 2, field.width(), kItemHeight);
    painter.save();
    SetItemColours(painter, palette(), palette().currentColorGroup(), hasFocus());
    if (!hasFocus()) {
        // Unhighlighted, the entry sits on the box itself: a field colour
        // would show as a strip inside the button-coloured box.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(palette().color(QPalette::ButtonText));
    }
    painter.setClipRect(field);
    ComboBoxDrawItem(currentIndex(), rect, painter);
    painter.restore();
}

std::unique_ptr<QPixmap> NewDriveCombo::IconToBitmap(const QIcon& icon) {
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

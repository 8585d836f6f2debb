#include "ui/SetPath.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "ui/FolderWalk.h"
#include "ui/kit/Text.h"
#include "ui/kit/WindowFrame.h"

namespace tagablage::ui {

namespace {

// The design's client area: the outer 225 x 246 less 4-pixel borders and a
// 19-pixel caption. Controls keep their places relative to it.
constexpr int kDesignClientWidth = 217;
constexpr int kDesignClientHeight = 219;
constexpr int kListMinWidth = 201;
constexpr int kListBottomGap = 42;  // 219 - (8 + 169)
constexpr int kButtonTopGap = 33;   // 219 - 186: the buttons keep it to the bottom edge
constexpr int kButtonWidth = 89;
constexpr int kButtonHeight = 25;
constexpr double kOkCentre = 8 + kButtonWidth / 2.0;      // 52.5 of 217
constexpr double kAbbrCentre = 120 + kButtonWidth / 2.0;  // 164.5 of 217
// The folder bitmaps are 18 pixels wide; rows without one are laid out as
// if they had one.
constexpr int kBitmapWidth = 18;
// The cursor lies this far inside the dialog's top-left corner.
constexpr int kCursorInset = 40;

}  // namespace

TForm2::TForm2(QWidget* owner, FolderBrowsing& platform, ChooserState& state, const ChooserSetup& setup)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      state_(state),
      caption_(setup.caption),
      openFolderBitmap_(setup.openFolder),
      closedFolderBitmap_(setup.closedFolder),
      driveBitmap_(setup.drive) {
    state_.ChooserConfirmed = false;
    setFont(owner->font());
    setModal(true);

    ui_.ListBoxPath = new FolderListBox(this);
    ui_.ListBoxPath->setMinimumWidth(kListMinWidth);
    ui_.ListBoxPath->OnDrawItem = [this](int index, const QRect& rect, QPainter& painter) {
        LBoxPath_DrawItem(index, rect, painter);
    };
    // Queued: the list is rebuilt after the view has finished with the
    // click or key, not in its middle.
    ui_.ListBoxPath->OnWalk = [this] {
        QMetaObject::invokeMethod(
            this, [this] { LBoxPath_Click(); }, Qt::QueuedConnection);
    };

    ui_.ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ui_.ButtonAbbr = new QPushButton(QStringLiteral("Abbruch"), this);
    ui_.ButtonAbbr->setMinimumWidth(kButtonWidth);
    for (QPushButton* button : {ui_.ButtonOk, ui_.ButtonAbbr}) {
        button->setAutoDefault(false);  // neither is the default button
        button->setDefault(false);
    }
    connect(ui_.ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    connect(ui_.ButtonAbbr, &QPushButton::clicked, this, [this] { ButtonAbbrClick(); });
    setTabOrder(ui_.ButtonOk, ui_.ButtonAbbr);
    setTabOrder(ui_.ButtonAbbr, ui_.ListBoxPath);

    frame_ = EstimatedFrame(*this);
    const int frameWidth = frame_.left() + frame_.right();
    const int frameHeight = frame_.top() + frame_.bottom();
    setMinimumSize(kMinWidth - frameWidth, kMinHeight - frameHeight);
    setMaximumSize(kMaxWidth - frameWidth, kMaxHeight - frameHeight);
    resize(kDesignWidth - frameWidth, kDesignHeight - frameHeight);
    LayOutControls();

    setWindowTitle(FromUtf8(caption_));
    // A remembered size outside the limits (an edited settings file) is
    // brought into range first, so that the fit uses the width shown.
    const int width = std::clamp(setup.width, kMinWidth, kMaxWidth);
    const int height = std::clamp(setup.height, kMinHeight, kMaxHeight);
    SetOuterHeight(height);
    PlaceAtCursor(width, height);
    SetOuterWidth(width);
}

void TForm2::PlaceAtCursor(int width, int height) {
    const QPoint cursor = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    int left = cursor.x() - kCursorInset;
    if (left + width > area.left() + area.width()) left = area.left() + area.width() - width;
    // Never off the screen: not below, where the buttons would be out of
    // reach, and above all not left or above, where the title bar could not
    // be reached.
    left = std::max(left, area.left());
    int top = std::min(cursor.y() - kCursorInset, area.top() + area.height() - height);
    top = std::max(top, area.top());
    move(left, top);
}

TForm2::~TForm2() = default;

int TForm2::OuterWidth() const { return width() + frame_.left() + frame_.right(); }

int TForm2::OuterHeight() const { return height() + frame_.top() + frame_.bottom(); }

void TForm2::SetOuterWidth(int width) {
    resize(width - frame_.left() - frame_.right(), height());  // held within the size limits
}

void TForm2::SetOuterHeight(int height) { resize(width(), height - frame_.top() - frame_.bottom()); }

void TForm2::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOutControls();
}

// The list grows with the dialog; the buttons keep their distance to the
// bottom edge, and their centres their share of the width.
void TForm2::LayOutControls() {
    const int w = width();
    const int h = height();
    ui_.ListBoxPath->setGeometry(8, 8, std::max(w - 16, kListMinWidth), std::max(h - 8 - kListBottomGap, 0));
    const int top = h - kButtonTopGap;
    const auto leftOf = [w](double centre) {
        return static_cast<int>(std::lround(centre * w / kDesignClientWidth - kButtonWidth / 2.0));
    };
    ui_.ButtonOk->setGeometry(leftOf(kOkCentre), top, kButtonWidth, kButtonHeight);
    ui_.ButtonAbbr->setGeometry(leftOf(kAbbrCentre), top, kButtonWidth, kButtonHeight);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // No default and no cancel button: Enter and Escape do not close the
    // dialog (Enter in the list walks, see FolderListBox).
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void TForm2::FillFolderList(FolderListBox& list, const std::string& path) {
    state_.ListExtent = kListMinWidth - 20;
    list.SetHorizontalExtent(state_.ListExtent);

    // The program's own changes of the selection are not the user's.
    const QSignalBlocker quiet(&list);
    list.setUpdatesEnabled(false);
    list.clear();
    state_.LevelCount = 0;

    // One level row for each segment that exists, from the drive root down,
    // then the deepest level's sub-folders. A drive that cannot be read at
    // all gives no row: ChooserPath still names the previous opening's
    // folder.
    const FolderWalk walk = WalkFolders(platform_, path, UpperCaseLocale);
    if (!walk.levels.empty()) {
        state_.ChooserPath = walk.path;
        state_.DriveLetter = walk.path[0];
        state_.LevelCount = static_cast<std::int32_t>(walk.levels.size());
        list.AddRow(RootRowText(caption_, walk.path[0]));
        for (std::size_t i = 1; i < walk.levels.size(); ++i) list.AddRow(walk.levels[i]);
        for (const std::string& name : walk.subFolders) list.AddRow(name);
        list.setCurrentRow(state_.LevelCount - 1);
    }
    list.setUpdatesEnabled(true);
}

std::string TForm2::PathOfSelection(const FolderListBox& list) const {
    std::string t = " :\\";
    t[0] = state_.DriveLetter;
    const int s = list.currentRow();
    const int last = std::min(s, state_.LevelCount - 1);
    for (int i = 1; i <= last; ++i) t += list.RowName(i) + '\\';
    if (s > last) t += list.RowName(s) + '\\';  // a sub-folder row
    return t;
}

void TForm2::LBoxPath_Click() {
    const std::string p = PathOfSelection(*ui_.ListBoxPath);
    if (p == state_.ChooserPath) return;
    FillFolderList(*ui_.ListBoxPath, p);
    state_.ChooserPath = p;
}

void TForm2::LBoxPath_DrawItem(int index, const QRect& rect, QPainter& painter) {
    int k = index;
    const QPixmap* bitmap = openFolderBitmap_;
    if (index >= state_.LevelCount) {
        k = state_.LevelCount;  // one step deeper than the deepest level
        bitmap = closedFolderBitmap_;
    }
    if (index == 0) bitmap = driveBitmap_;

    const int x = 4 * k + 2;
    const int textOffset = x + (openFolderBitmap_ ? openFolderBitmap_->width() : kBitmapWidth);
    if (bitmap) painter.drawPixmap(rect.left() + x, rect.top(), *bitmap);  // its mask keeps it transparent
    // Left of the text only the bitmap is drawn; the fill stops 2 pixels
    // short of the row's right edge.
    painter.fillRect(QRect(QPoint(rect.left() + textOffset, rect.top()), QPoint(rect.right() - 2, rect.bottom())),
                     painter.brush());
    const QListWidgetItem* row = ui_.ListBoxPath->item(index);
    const QString text = row ? row->text() : QString();
    painter.drawText(QRect(rect.left() + textOffset + 2, rect.top() + 2, rect.width(), rect.height() - 2),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);

    const int needed = painter.fontMetrics().horizontalAdvance(text) + textOffset + 5;
    if (needed > state_.ListExtent) {
        state_.ListExtent = needed;
        ui_.ListBoxPath->SetHorizontalExtent(needed);
    }
    // No focus frame: the selected row's fill already shows where the
    // keyboard stands.
}

void TForm2::ButtonOkClick() {
    // The highlighted folder is the one the user sees as chosen, also when
    // the arrows moved there and nobody pressed Enter.
    if (state_.LevelCount > 0 && ui_.ListBoxPath->currentRow() >= 0) LBoxPath_Click();
    state_.ChooserConfirmed = true;
    accept();
}

void TForm2::ButtonAbbrClick() { reject(); }

}  // namespace tagablage::ui

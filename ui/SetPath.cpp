#include "ui/SetPath.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "settings/PathRules.h"
#include "ui/kit/Toolkit.h"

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

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(FolderListBox* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!list_->OnDrawItem) return;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        painter->save();
        SetItemColours(*painter, option.palette, group, selected);
        painter->setFont(list_->font());
        list_->OnDrawItem(index.row(), option.rect, *painter);
        painter->restore();
    }

    // Every row is as wide as the scroll range: the list then scrolls
    // sideways over exactly that range, and a row reaches as far.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {list_->HorizontalExtent(), FolderListBox::kRowHeight};
    }

private:
    FolderListBox* list_;
};

ScopedChooserAction* installedAction = nullptr;

}  // namespace

std::string RootRowText(const std::string& caption, char driveLetter) {
    std::string t = caption;
    // Positions count from 1; a text that does not occur is at 0.
    const auto position = [&t](const char* what) -> std::size_t {
        const std::size_t at = t.find(what);
        return at == std::string::npos ? 0 : at + 1;
    };
    const std::size_t c = position("(");
    const std::size_t d = position(":)");
    if (d != c + 2) return t;
    if (c > 0) t.erase(c - 1, 4);  // "(C:)"
    t.insert(0, " : [");
    if (t.size() >= 5 && t[4] == ' ') t.erase(4, 1);  // the name began with a space
    t += ']';
    t[0] = driveLetter;
    return t;
}

// ---- the list -------------------------------------------------------------

FolderListBox::FolderListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new RowDelegate(this));  // owned by the list
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSortingEnabled(false);
    setTextElideMode(Qt::ElideNone);
}

void FolderListBox::SetHorizontalExtent(int pixels) {
    if (pixels == extent_) return;
    extent_ = pixels;
    // The rows take the new width at the next layout, which may not run
    // inside a paint: it is scheduled and repaints the rows.
    scheduleDelayedItemsLayout();
}

void FolderListBox::AddRow(const std::string& name) {
    auto* item = new QListWidgetItem(FromUtf8(name), this);  // owned by the list
    // File names are bytes; the shown text may not carry them all.
    item->setData(Qt::UserRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

void FolderListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    // A click walks at once; only the keyboard moves a
    // highlight without walking, or the arrows could reach no row but the
    // first sub-folder.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && OnWalk) OnWalk();
}

void FolderListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click has walked already and the rows have moved under the
    // cursor: the view's own handling would take the second click as a
    // press on whatever row now lies there and walk on into it.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && OnWalk) OnWalk();
    event->accept();
}

void FolderListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (OnWalk) OnWalk();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags FolderListBox::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    return QListWidget::selectionCommand(index, event);
}

std::string FolderListBox::RowName(int index) const {
    const QListWidgetItem* row = item(index);
    if (!row) return {};
    return row->data(Qt::UserRole).toByteArray().toStdString();
}

// ---- the dialog -----------------------------------------------------------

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

    // One level row for each segment that exists, from the drive root down.
    std::string walked;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        start = end + 1;
        walked += segment + '\\';
        if (!platform_.DirectoryExists(walked)) break;
        state_.ChooserPath = walked;
        if (state_.LevelCount == 0) {
            state_.DriveLetter = walked[0];
            list.AddRow(RootRowText(caption_, walked[0]));
        } else {
            list.AddRow(segment);
        }
        ++state_.LevelCount;
    }

    // A drive that cannot be read at all gives no level and nothing below
    // it: ChooserPath still names the previous opening's folder.
    if (state_.LevelCount > 0) {
        std::vector<std::string> names;
        std::vector<std::string> keys;  // their upper-cased forms, in the same order
        for (const FolderEntry& entry : platform_.EnumerateFolder(state_.ChooserPath)) {
            // Hidden folders are listed: a photo folder may well be one.
            if (entry.name.empty() || entry.name[0] == '.') continue;
            if (!entry.isFolder) continue;
            // A folder the path field cannot carry would come back as
            // another, missing folder ("a:b" as "ab"): it is not offered.
            if (!KeepsFolderName(entry.name, state_.LevelCount == 1)) continue;
            // By upper-cased name, byte by byte (umlauts after Z); a name
            // goes after every name equal to it, so equal names keep the
            // listing's order.
            std::string key = UpperCaseLocale(entry.name);
            const auto at = std::upper_bound(keys.begin(), keys.end(), key);
            names.insert(names.begin() + (at - keys.begin()), entry.name);
            keys.insert(at, std::move(key));
        }
        for (const std::string& name : names) list.AddRow(name);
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

// ---- test seam --------------------------------------------------------------

ScopedChooserAction::ScopedChooserAction(std::function<void(TForm2&)> action)
    : action_(std::move(action)), previous_(installedAction) {
    installedAction = this;
}

ScopedChooserAction::~ScopedChooserAction() { installedAction = previous_; }

ScopedChooserAction* ScopedChooserAction::Installed() { return installedAction; }

void ScopedChooserAction::Run(TForm2& dialog) {
    ++runs_;
    if (action_) action_(dialog);
    if (dialog.isVisible()) {
        ++leftOpen_;
        dialog.ButtonAbbrClick();
    }
}

}  // namespace tagablage::ui

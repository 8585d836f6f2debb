/*
 * Keeps the destination as two parts, the drive text in DestDrive_ and the path below it in
 * DestPath_, and turns what the user types, pastes or picks into them. Key presses and
 * right-clicks go through eventFilter before the combo box or its edit part handles them. Text in
 * the field reaches DestPath_ only through RefreshDestPath, so the handlers call that before they
 * join both parts into a full path. The folder chooser works the other way round: its result goes
 * into DestPath_ first and then into the field. Apply and Gather carry both parts, the history and
 * the chooser's size from and to the settings.
 */
#include "ui/PathField.h"

#include <optional>

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "settings/PathRules.h"
#include "ui/ChooserAction.h"
#include "ui/NewDriveCombo.h"
#include "ui/kit/Beep.h"
#include "ui/kit/MessageDialog.h"
#include "ui/kit/Text.h"

namespace tagablage::ui {

namespace {

constexpr const char* kDesignPathText = "digitale Fotos\\";
// What the field takes from the keyboard and the clipboard.
constexpr int kMaxTypedChars = 240;

}  // namespace

PathField::PathField(QWidget* window, Services platform, const NewDriveCombo& destDrives,
                     std::function<PlacementContext()> placement)
    : QObject(window), platform_(platform), destDrives_(destDrives), placement_(std::move(placement)) {
    ui_.ComboBoxPfad = new QComboBox(window);
    ui_.ComboBoxPfad->setGeometry(80, 112, 353, 21);
    ui_.ComboBoxPfad->setEditable(true);
    // Enter must not add the text to the list by itself; the history changes only through Apply
    // and PromotePathHistory.
    ui_.ComboBoxPfad->setInsertPolicy(QComboBox::NoInsert);
    ui_.ComboBoxPfad->setMaxVisibleItems(10);
    ui_.ComboBoxPfad->setEditText(QString::fromUtf8(kDesignPathText));
    // Which of the field and its edit part sees a key or a right-click
    // depends on where the mouse is: both are watched.
    ui_.ComboBoxPfad->installEventFilter(this);
    ui_.ComboBoxPfad->lineEdit()->installEventFilter(this);

    ui_.ButtonExplor = new QPushButton(QStringLiteral("Explorer mit \"Zielpfad:\" starten"), window);
    ui_.ButtonExplor->setGeometry(80, 192, 177, 25);
    connect(ui_.ButtonExplor, &QPushButton::clicked, this, [this] { ButtonExplorClick(); });
}

// Trailing slashes are cut so that callers can append "/" themselves: "/media/STICK/" gives
// "/media/STICK", while the root "/" stays as it is.
std::string DriveVolume(PlacePaths& files, char letter) {
    std::optional<std::string> root = files.RealPath(std::string(1, letter) + ":\\");
    if (!root) return {};
    while (root->size() > 1 && root->back() == '/') root->pop_back();
    return *root;
}

std::string RealFolderLine(PlacePaths& files, const DrivePlace& place) {
    const std::optional<std::string> real = files.RealPath(place);
    return real ? "\r\t\t(" + *real + ")" : std::string();
}

void PathField::Apply(const Settings& settings) {
    DestPath_ = settings.DestPath;
    DestDrive_ = settings.DestDrive;
    ui_.ComboBoxPfad->clear();
    for (const std::string& entry : settings.PathHistory) ui_.ComboBoxPfad->addItem(FromUtf8(entry));
    ChooserHeight_ = settings.ChooserHeight;
    ChooserWidth_ = settings.ChooserWidth;
}

void PathField::Gather(Settings& settings) const {
    settings.DestPath = DestPath_;
    settings.DestDrive = DestDrive_;
    // The volume is looked up at the time of saving, not remembered; the test for empty guards the
    // [0].
    settings.DestVolume = DestDrive_.empty() ? std::string() : DriveVolume(platform_.paths, DestDrive_[0]);
    // Entries are appended, so `settings` has to arrive with an empty PathHistory or the old ones
    // stay in front.
    for (int i = 0; i < ui_.ComboBoxPfad->count(); ++i)
        settings.PathHistory.push_back(ui_.ComboBoxPfad->itemText(i).toStdString());
    settings.ChooserHeight = ChooserHeight_;
    settings.ChooserWidth = ChooserWidth_;
}

bool PathField::TakeDriveLetter(char letter) {
    if (DestDrive_.empty()) return false;
    // Only the letter is exchanged: "C:\" with 'E' becomes "E:\".
    DestDrive_[0] = letter;
    return true;
}

void PathField::ShowPath(const std::string& path) { ui_.ComboBoxPfad->setEditText(FromUtf8(path)); }

void PathField::SetChooserSize(int width, int height) {
    ChooserWidth_ = width;
    ChooserHeight_ = height;
}

// Returning true ends the event here, so neither the typed character nor the edit part's own menu
// gets through.
bool PathField::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: return Swallowed(*static_cast<QKeyEvent*>(event));
    case QEvent::ContextMenu: {
        bool handled = false;
        ComboBoxPfadContextPopup(handled);
        return handled;
    }
    default: return false;
    }
}

bool PathField::Swallowed(const QKeyEvent& event) {
    // The 240-character limit is for what the user types or pastes; a path
    // the program sets (a folder picked in the chooser, the saved path) is
    // kept whole, or it would name another folder.
    QLineEdit* edit = ui_.ComboBoxPfad->lineEdit();
    // Typing or pasting replaces the selection, so selected characters do not count: 240
    // characters with 10 selected leave room for 10.
    const int kept = edit->text().size() - edit->selectedText().size();
    if (event.matches(QKeySequence::Paste)) {
        // A path set by the program may be longer than the limit, which makes the difference
        // negative; left() with a negative count would return the whole clipboard text, hence the
        // max.
        const QString pasted = QGuiApplication::clipboard()->text().left(std::max(0, kMaxTypedChars - kept));
        if (!pasted.isEmpty()) edit->insert(pasted);
        // Also true when nothing fitted, or the edit part would do its own, unlimited paste.
        return true;
    }
    // Backspace and other control keys carry no printable text, so they still work in a full
    // field.
    const bool printable = !event.text().isEmpty() && event.text().at(0).isPrint();
    if (printable && kept + event.text().size() > kMaxTypedChars) return true;
    QString text = event.text();
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) text = QStringLiteral("\r");
    for (QChar c : text) {
        QChar key = c;
        ComboBoxPfadKeyPress(key);
        if (key.isNull()) return true;
    }
    return false;
}

// The order matters: "~/Bilder" first becomes "/home/user/Bilder", which TakeAbsolutePath can then
// match to a drive and cut to "/Bilder", and NormalizeDestPath brings the rest into the form of a
// destination path.
void PathField::RefreshDestPath() {
    DestPath_ = ui_.ComboBoxPfad->currentText().toStdString();
    TakeHomeFolder(DestPath_);
    TakeAbsolutePath(DestPath_);
    NormalizeDestPath(DestPath_);
    ui_.ComboBoxPfad->setEditText(QString::fromStdString(DestPath_));
}

// "~" and "~/..." are the home folder, as in a shell and a file manager's
// location bar; the home folder is what drive C: stands for.
void PathField::TakeHomeFolder(std::string& text) {
    // A name that merely begins with a tilde, such as "~alt", stays a folder name.
    if (text.empty() || text[0] != '~' || (text.size() > 1 && text[1] != '/' && text[1] != '\\')) return;
    const std::string home = DriveVolume(platform_.paths, 'C');
    if (home.empty()) return;
    if (text.size() > 1) text[1] = '/';
    // With "/" as home the tilde just vanishes, so "~/x" gives "/x" and not "//x"; a lone "~"
    // would end up empty and is set to "/" below.
    text.replace(0, 1, home == "/" ? std::string() : home);
    if (text.empty()) text = "/";
}

// A text starting with "/" is a folder of this computer, as a file manager
// gives it: it becomes the deepest listed destination drive that holds it,
// and the path below that drive's root.
void PathField::TakeAbsolutePath(std::string& text) {
    if (text.empty() || text[0] != '/') return;
    char best = 0;
    std::size_t bestRoot = 0;
    for (int i = 0; i < destDrives_.ItemCount(); ++i) {
        const char letter = destDrives_.DriveLetterAt(i);
        const std::string root = DriveVolume(platform_.paths, letter);
        if (root.empty()) continue;
        // The added "/" keeps "/media/a" from claiming "/media/ab/x".
        const bool holds = root == "/" || text == root || text.rfind(root + "/", 0) == 0;
        if (holds && (best == 0 || root.size() > bestRoot)) {
            best = letter;
            bestRoot = root.size();
        }
    }
    if (best == 0) return;
    text.erase(0, bestRoot);
    // DestDrive_ is not changed here. The handlers join it with DestPath_ right after
    // RefreshDestPath, so the callback has to update it before returning.
    if (SelectDestDrive && best != destDrives_.SelectedLetter()) SelectDestDrive(best);
}

void PathField::PromotePathHistory(const std::string& path) {
    QComboBox* box = ui_.ComboBoxPfad;
    const QString entry = QString::fromStdString(path);
    const QString editText = box->currentText();
    // Backwards, so that a removal does not shift the entries still to be looked at.
    for (int i = box->count() - 1; i >= 0; --i) {
        if (box->itemText(i) == entry) box->removeItem(i);
    }
    if (path.empty()) {
        // Removing the current entry makes the box show another one.
        box->setEditText(editText);
        return;
    }
    box->insertItem(0, entry);
    box->setCurrentIndex(0);
}

void PathField::ComboBoxPfadKeyPress(QChar& key) {
    if (key == QLatin1Char('\r')) {
        if (OnDone) OnDone();
        key = QChar();
    } else if (key.unicode() < 0x80 && IsForbiddenPathChar(key.toLatin1())) {
        Beep();
        key = QChar();
    }
}

void PathField::ComboBoxPfadContextPopup(bool& handled) {
    RefreshDestPath();
    OpenFolderChooser(DestDrive_ + DestPath_);
    handled = true;  // the field's own edit menu never shows
}

void PathField::ButtonExplorClick() {
    RefreshDestPath();
    const std::string folder = DestDrive_ + DestPath_;
    std::string problem;
    if (!platform_.folders.DirectoryExists(folder)) {
        problem = "existiert nicht.";
    } else if (!platform_.fileBrowser.OpenInExplorer(folder)) {
        problem = "kann nicht gezeigt werden: kein Dateimanager installiert.";
    }
    if (!problem.empty()) {
        Beep();
        auto dialog = CreateMessageDialog(
            "\r  Pfad \"" + folder + "\" " + problem + RealFolderLine(platform_.paths, folder) + "\r",
            MsgDlgType::Custom, mbOK);
        // Read beforehand, since the call below moves the dialog away while its arguments are
        // being evaluated.
        const int halfWidth = dialog->Width() / 2;
        ShowPlacedDialog(std::move(dialog), PlaceAtCursor, halfWidth, -100, placement_());
    }
    if (OnDone) OnDone();
}

void PathField::OpenFolderChooser(const std::string& startPath) {
    ChooserSetup setup;
    setup.caption = DestDriveCaption_;
    setup.width = ChooserWidth_;
    setup.height = ChooserHeight_;
    setup.openFolder = destDrives_.OpenFolderBitmap();
    setup.closedFolder = destDrives_.ClosedFolderBitmap();
    setup.drive = destDrives_.SelectedBitmap();
    TForm2 dialog(ui_.ComboBoxPfad->window(), platform_.folders, Chooser_, setup);
    // Filling also resets LevelCount, which Chooser_ otherwise still holds from the previous
    // opening and which is tested after the dialog closes.
    dialog.FillFolderList(*dialog.Widgets().ListBoxPath, startPath);
    if (ScopedChooserAction* seam = ScopedChooserAction::Installed()) {
        // Queued before exec() blocks, so it runs inside the dialog's own event loop.
        QTimer::singleShot(0, &dialog, [seam, &dialog] { seam->Run(dialog); });
    }
    dialog.exec();

    // Without a level row there is nothing to choose.
    if (Chooser_.ChooserConfirmed && Chooser_.LevelCount > 0) {
        // Drops the drive part: "C:\digitale Fotos\" gives "digitale Fotos\", and a bare "C:\"
        // gives an empty path.
        DestPath_ = Chooser_.ChooserPath.size() > 3 ? Chooser_.ChooserPath.substr(3) : std::string();
        ShowPath(DestPath_);
    }
    // The size is kept, confirmed or not.
    ChooserHeight_ = dialog.OuterHeight();
    ChooserWidth_ = dialog.OuterWidth();
}

}  // namespace tagablage::ui

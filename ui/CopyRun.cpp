// The copy run: the Copy button turns the date filter into keys, asks for
// confirmation and walks the card's DCIM tree; while it runs, the same
// button cancels.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstring>
#include <new>
#include <optional>

#include "engine/PhotoScan.h"
#include "ui/CopyFotos.h"
#include "ui/NewDriveCombo.h"

namespace tagablage::ui {
namespace {

// Repainting the counts and bars after every photo costs more than copying
// a small photo. The walk still sees every step and messages are still
// processed after each photo (so a cancel click counts at once); only what
// is painted catches up at most this often.
constexpr int kRepaintIntervalMs = 40;

// A bar as the walk sees it: the position lives here and reaches the
// control when the window is next brought up to date.
class BarAdapter : public ScanBar {
public:
    explicit BarAdapter(QProgressBar* bar) : bar_(bar), position_(bar->value()) {}
    int Position() const override { return position_; }
    void SetPosition(int position) override { position_ = position; }
    int Max() const override { return bar_->maximum(); }
    void Show() { bar_->setValue(position_); }

private:
    QProgressBar* bar_;
    int position_;
};

// What the walk reads of the window; read anew for each photo, so changes
// made while messages are processed count from the next photo on.
class FormScanHost : public ScanHost {
public:
    explicit FormScanHost(TForm1& form)
        : form_(form), searchBar_(form.ProgressBarSrch), copyBar_(form.ProgressBarCpy) {}

    bool FromSwitch() const override { return form_.CheckBoxAb->isChecked(); }
    bool ToSwitch() const override { return form_.CheckBoxBis->isChecked(); }
    bool TodaySwitch() const override { return form_.CheckBoxHeute->isChecked(); }
    const FilterKeys& Keys() const override { return form_.Keys; }
    std::string DestDrive() const override { return form_.DestDrive; }
    std::string DestPath() const override { return form_.DestPath; }
    bool CancelRequested() const override { return form_.CancelRequested; }
    void ShowFoundCount(std::uint32_t count) override { found_ = count; }
    void ShowCopiedCount(std::uint32_t count) override { copied_ = count; }
    ScanBar& SearchBar() override { return searchBar_; }
    ScanBar& CopyBar() override { return copyBar_; }

    void ProcessMessages() override
    {
        if (!sinceShown_.isValid() || sinceShown_.elapsed() >= kRepaintIntervalMs) ShowProgress();
        ui::ProcessMessages();
    }

    // Brings the counts and bars on the window up to what the walk has done.
    void ShowProgress()
    {
        if (found_) form_.EditFound->setText(QString::number(*found_));
        if (copied_) form_.EditCopy->setText(QString::number(*copied_));
        searchBar_.Show();
        copyBar_.Show();
        sinceShown_.restart();
    }

    bool CopyFailed(const PhotoReport& report) override
    {
        ShowProgress();
        const std::string text = "\rKopieren fehlgeschlagen:\r\r\t" + report.source + "\r    nach\t" + report.target +
                                 "\r\r" + report.error +
                                 "\r\rOK: mit dem nächsten Foto weitermachen\rAbbrechen: Kopieren beenden";
        const int answer = ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Error, mbOK | mbCancel),
                                            PlaceAtMainWindow, -128, 1, form_.Placement());
        return answer != mrOK;
    }

    void LeftOut(const LeftOutReport& report) override
    {
        ShowProgress();
        std::string why;
        switch (report.reason) {
        case LeftOutReason::Unreadable: why = "Der Ordner kann nicht gelesen werden:\r" + report.error; break;
        case LeftOutReason::Link: why = "Eine symbolische Verknüpfung: ihr wird nicht gefolgt,\rsie kann von der Karte wegführen."; break;
        case LeftOutReason::OtherDevice: why = "Ein anderes Laufwerk in der Karte: es wird nicht durchsucht."; break;
        case LeftOutReason::BadName: why = "Der Name enthält \"\\\" und kann nicht kopiert werden."; break;
        }
        const std::string text = "\rNicht kopiert:\r\r\t" + report.path + "\r\r" + why +
                                 "\r\rDie übrigen Fotos werden kopiert.";
        ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Error, mbOK), PlaceAtMainWindow, -128, 1,
                         form_.Placement());
    }

private:
    TForm1& form_;
    BarAdapter searchBar_;
    BarAdapter copyBar_;
    std::optional<std::uint32_t> found_;
    std::optional<std::uint32_t> copied_;
    QElapsedTimer sinceShown_;
};

void WriteKey(char (&slot)[11], QDate date)
{
    const std::string key = FormatDate(date, "yyyy-MM-dd");
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, key.data(), std::min(key.size(), sizeof slot - 1));
}

}  // namespace

void TForm1::vCopyFotos()
{
    // A new run starts with empty result fields.
    CancelRequested = false;
    EditFound->clear();
    EditCopy->clear();
    EditExist->clear();
    // The ticked boxes write their filter keys.
    int ticked = 0;
    if (CheckBoxAb->isChecked()) {
        WriteKey(Keys.From, EditAb->date());
        ++ticked;
    }
    if (CheckBoxBis->isChecked()) {
        WriteKey(Keys.To, EditBis->date());
        ++ticked;
    }
    if (CheckBoxHeute->isChecked()) {
        WriteKey(Keys.Today, ui::Today());
        ++ticked;
    }
    // A from-date after the to-date is refused; equal dates pass.
    if (ticked == 2 && std::strncmp(Keys.From, Keys.To, sizeof Keys.From) > 0) {
        Beep();
        const std::string text = "\r    Aufnahmedatum   ab\t " + ShortDateText(EditAb->date()) + "\r\r\tliegt hinter   bis\t " +
                                 ShortDateText(EditBis->date());
        ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Custom, mbOK), PlaceAtMainWindow, -128, 1, Placement());
        return;
    }
    // An empty source text cannot take the letter: the toolkit's range error.
    if (SrcDrive.empty()) throw RangeError();
    const char source = static_cast<char>(std::toupper(static_cast<unsigned char>(SourceDrives ? SourceDrives->SelectedLetter() : 0)));
    SrcDrive[0] = source;
    SourceRoot[0] = source;
    if (DestDrive.empty()) throw RangeError();
    DestDrive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(DestDrives ? DestDrives->SelectedLetter() : 0)));
    RefreshDestPath();
    PromotePathHistory(DestPath);
    // Nothing is ever written to the card, even where a destination folder
    // lies on it (a card mounted inside the home folder). A card that is
    // no drive at all has nothing to walk, and so nothing to write.
    const std::string card = SourceRoot.substr(0, 3);
    if (platform_.RealPath(card) && platform_.SameOrBelow(DestDrive + DestPath, card)) {
        Beep();
        ShowPlacedDialog(CreateMessageDialog("\rDas Ziel " + DestDrive + DestPath + " liegt auf der Karte " + card +
                                                 ".\r\rAuf die Karte wird nie geschrieben.\r",
                                             MsgDlgType::Warning, mbOK),
                         PlaceAtMainWindow, -128, 1, Placement());
        return;
    }
    // The confirmation sums up what the run will do.
    std::string text;
    if (ticked == 0) {
        text = "ALLE  Fotos";
    } else {
        text = "Fotos mit Aufnahmedatum...\r";
        if (CheckBoxAb->isChecked()) text += "\r\t    ab\t" + ShortDateText(EditAb->date());
        if (CheckBoxBis->isChecked()) text += "\r\t    bis\t" + ShortDateText(EditBis->date());
        if (CheckBoxHeute->isChecked()) text += "\r\t    von heute\t" + TodayText;
    }
    text += "\r\rkopieren    von\t" + SrcDrive + "\r\t   nach\t" + DestDrive + DestPath + "[yyyy-mm-dd] ";
    const int answer =
        ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Confirmation, mbYes | mbNo), PlaceAtMainWindow, -128, 1, Placement());
    ui::ProcessMessages();
    if (answer != mrYes) return;
    Counts = {};
    bool sourceGone = false;
    {
        // The scan and its window end here, before the results are shown.
        auto window = std::make_unique<unsigned char[]>(kExifWindowSize);
        Reader.ExifWindow = window.get();
        SetRunning(true);
        FormScanHost host(*this);
        PhotoScanner scanner(platform_, host, Reader);
        scanner.ScanFolder(SourceRoot);
        Counts = scanner.Counts();
        sourceGone = scanner.SourceGone();
        Reader.ExifWindow = nullptr;
        window.reset();
        SetRunning(false);
    }
    // The bars go back to empty; the fields show what was done.
    ProgressBarSrch->setValue(0);
    ProgressBarCpy->setValue(0);
    // A failed copy is neither copied nor already present.
    EditFound->setText(QString::number(Counts.found));
    EditCopy->setText(QString::number(Counts.copied));
    EditExist->setText(QString::number(Counts.found - Counts.copied - Counts.failed));

    if (sourceGone) {
        Beep();
        ShowPlacedDialog(CreateMessageDialog("\rDie Karte " + SourceRoot.substr(0, 3) +
                                                 " ist nicht mehr erreichbar.\r\rNicht alle Fotos wurden kopiert.\r",
                                             MsgDlgType::Error, mbOK),
                         PlaceAtMainWindow, -128, 1, Placement());
    }
}

void TForm1::vAbbruch()
{
    CancelRequested = true;
}

void TForm1::SetRunning(bool running)
{
    running_ = running;
    ButtonCopy->setText(running ? QStringLiteral("abbrechen") : QStringLiteral("kopieren"));
    if (running)
        copyButtonClick_ = [this] { vAbbruch(); };
    else
        copyButtonClick_ = [this] { vCopyFotos(); };
}

}  // namespace tagablage::ui

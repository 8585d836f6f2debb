// The date filter panel: "from", "to" and "today only" boxes with their date
// pickers. The today box is never ticked together with the from-box or the
// to-box; entering a date picker ticks its box.
#pragma once

#include <QDate>
#include <QObject>
#include <chrono>
#include <string>

#include "engine/DateFilter.h"
#include "settings/Settings.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QWidget;

namespace tagablage::ui {

// A calendar day of the date fields as the settings keep it.
std::chrono::year_month_day FromQDate(QDate date);

class DateFilterPanel : public QObject {
public:
    struct Controls {
        QGroupBox* GroupBox1;
        QCheckBox* CheckBoxAb;
        QCheckBox* CheckBoxBis;
        QDateEdit* EditAb;
        QDateEdit* EditBis;
        QCheckBox* CheckBoxHeute;
    };

    // Builds the panel on `window`.
    explicit DateFilterPanel(QWidget* window);

    const Controls& Widgets() const { return ui_; }

    void Apply(const Settings& settings);
    void Gather(Settings& settings) const;

    // Appends today's date, "(14.12.2026)", to the today box's caption.
    void ShowToday(const std::string& todayText);

    // The days the last WriteKeys wrote, of the boxes ticked now. A copy
    // run and the card check read it once, as they start, and keep it to
    // their end: a box ticked during a run counts from the next run on.
    DateFilter Filter() const;

    // Writes the days of the ticked boxes (the others keep what they held)
    // and returns how many boxes are ticked.
    int WriteKeys();
    // After WriteKeys: true when the from-box and the to-box are the two
    // ticked ones and the from date lies after the to date; equal dates pass.
    bool RangeReversed(int ticked) const;
    // Why a reversed range is refused, for the message.
    std::string RangeRefusalText() const;
    // What the run will copy, for the confirmation: "ALLE  Fotos" or the
    // ticked boxes with their dates.
    std::string Summary(int ticked, const std::string& todayText) const;

    // ---- handlers ----
    void CheckBoxAbClick();
    void CheckBoxBisClick();
    void CheckBoxHeuteClick();
    void EditAbEnter();
    void EditBisEnter();

    // Sets the three boxes without running their handlers.
    void SetBoxes(bool ab, bool bis, bool heute);
    // The handlers run from the end of the window's start-up on.
    void Arm() { handlersArmed_ = true; }
    bool HandlersArmed() const { return handlersArmed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitDatePickers(int width);
    Controls ui_{};
    DateFilter keys_;
    bool handlersArmed_ = false;
};

}  // namespace tagablage::ui

#pragma once

#include <QDate>

namespace tagablage::ui {

// Today's local calendar date; a ScopedToday in force replaces it.
QDate Today();

class ScopedToday {
public:
    explicit ScopedToday(QDate date);
    ~ScopedToday();
    ScopedToday(const ScopedToday&) = delete;
    ScopedToday& operator=(const ScopedToday&) = delete;
    void Set(QDate date) { date_ = date; }  // e.g. to pass midnight
    QDate Date() const { return date_; }
    static ScopedToday* Installed();

private:
    QDate date_;
    ScopedToday* previous_ = nullptr;
};

}  // namespace tagablage::ui

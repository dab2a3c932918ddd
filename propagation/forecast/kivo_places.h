#pragma once

// TKivoPlaces, the places forecast tool window: the user picks a place of the main window's
// places table by country and location and sets the forecast's conditions (solar flux, K
// index, date, UTC hour, frequency, transmitter power and gain, noise class) in a list whose
// lines open an editor beside it. "Forecast" makes the place the away place and asks the main
// window for the forecast, which the propagation window and the map show. The settings live
// in the main settings record.

#include "propagation/forecast/places_forecast.h"
#include "shell/bases/DockForm.h"

#include <QSpinBox>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
namespace kivo::shell {
class TMainHost;
}

namespace kivo::propagation {

// A spin box whose Page Up and Page Down move by a step of their own.
class TPlacesSpin : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    int largeStep() const { return largeStep_; }
    void setLargeStep(int step) { largeStep_ = step; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int largeStep_ = 10;
};

class TKivoPlaces : public TDockableForm {
    Q_OBJECT
public:
    explicit TKivoPlaces(kivo::shell::TMainHost* main);
    ~TKivoPlaces() override;

    // The line being edited (-1: none).
    int editedLine() const { return editedLine_; }
    const TPlacesLists& lists() const { return *lists_; }
    // The place chosen in the location list, or nothing.
    std::optional<kivo::shell::TLocations> chosenPlace() const;

    QListWidget* lbxPlaces = nullptr;
    QComboBox* cbCountry = nullptr;
    QComboBox* cbLocation = nullptr;
    QLabel* lblPlaceCountry = nullptr;
    QLabel* lblPlaceLocation = nullptr;
    TPlacesSpin* spinPlaces = nullptr;
    QComboBox* cbPlaces = nullptr;
    QDateEdit* dtPlaces = nullptr;
    QPushButton* btnForecastLarge = nullptr;

    // The window's handlers, as its controls run them.
    void lbxPlacesClick(int line);
    void btnForecastLargeClick();

private:
    void showLine(int line);
    void hideEditors();
    void fillLocations();
    void cbCountryChange();
    void cbLocationChange();
    void spinPlacesChange(int value);
    void cbPlacesChange(int index);
    void dtPlacesChange(const QDate& date);
    // Changes the main window's settings record.
    template <class Change>
    void change(Change&& c);

    kivo::shell::TMainHost* main_;
    std::unique_ptr<TPlacesLists> lists_;
    int editedLine_ = -1;
    bool settingUp_ = false;
};

} // namespace kivo::propagation

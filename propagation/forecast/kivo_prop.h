#pragma once

// TKivoProp, the propagation tool window: the 24-hour prediction of the path to the station
// or place selected last, charted against the UTC hour as the MUF with OWF and LUF, as the
// field strength or as the signal-to-noise ratio, with the operating frequency (or a
// reference level), the station's hours on the air and the present hour marked. The main
// window's propagation service predicts (shell/propagation/k4_main_propagation.h) and the window
// shows what it predicted while it is open (prop_command.h). Its popup menu chooses the
// view, the short or long path (the main window predicts again) and the details report.

#include "propagation/forecast/prop_display.h"
#include "shell/bases/DockForm.h"

#include <QColor>

#include <array>
#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
namespace kivo::shell {
class TMainHost;
}

namespace kivo::propagation {

class TPropChart;
class TPropChartFace;

class TKivoProp : public TDockableForm {
    Q_OBJECT
public:
    // `main` owns the window; its settings record gives home and the distance unit of the
    // details, and it predicts again for the other path.
    explicit TKivoProp(kivo::shell::TMainHost* main);
    ~TKivoProp() override;

    // Shows a prediction: keeps both records, checks Short or Long as the request says and
    // redraws.
    void ShowPrediction(const TPropInputRec& input, const TPropOutputRec& output);

    bool hasPrediction() const { return hasPrediction_; }
    TPropView view() const { return view_; }
    const TPropInputRec& input() const { return input_; }
    const TPropOutputRec& output() const { return output_; }
    // The field-strength and SNR colours taken from the settings.
    QColor fieldStrengthColor() const { return fsColor_; }
    QColor snrColor() const { return snrColor_; }
    // The details report's text.
    QString detailsText() const;
    // Shows the details report; by default in the modal text viewer.
    std::function<void(const QString& caption, const QString& text)> OnShowText;

    // The large and the small chart (opaque here: drawn by their module, prop_chart_face.h).
    TPropChart* chart = nullptr;
    TPropChart* chart2 = nullptr;
    QLabel* lblDetailSmall = nullptr;
    QMenu* popProp = nullptr;
    QAction* popPropMuf = nullptr;
    QAction* popPropFS = nullptr;
    QAction* popPropSNR = nullptr;
    QAction* popPropShort = nullptr;
    QAction* popPropLong = nullptr;
    QAction* popPropDetails = nullptr;
    QAction* popPropClose = nullptr;

    // The menu's commands, as its items run them.
    void popPropMufClick(TPropView view);
    void popPropLongClick(bool longPath);
    void popPropDetailsClick();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The large chart's widget, and both charts as the window draws through them.
    QWidget* chartView_ = nullptr;
    std::array<TPropChartFace*, 2> faces_{};

    void buildMenu();
    void Redraw();
    void applyView();
    void popPropPopup();

    kivo::shell::TMainHost* main_;
    TPropInputRec input_;
    TPropOutputRec output_;
    bool hasPrediction_ = false;
    TPropView view_ = TPropView::Muf;
    QColor fsColor_;
    QColor snrColor_;
};

} // namespace kivo::propagation

/*
 * Shows propagation predictions as charts in the dockable propagation window. A large chart with a
 * caption and a small chart with a text label are both built by MakePropChart and driven through
 * the two faces in faces_. ShowPrediction stores the input and output, and Redraw and applyView
 * push the view, axis range, overlay and title to both faces. The right-click menu switches
 * between MUF, field strength and SNR, sets short or long path on the main window, and shows
 * details or closes the window. The chosen view is read from the display preference at start and
 * saved back in the destructor.
 */
#include "propagation/forecast/kivo_prop.h"

#include "propagation/forecast/prop_chart_face.h"
#include "propagation/forecast/prop_texts.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_settings.h"
#include "shell/host/main_host.h"
#include "shell/config/k4_mainconfig.h"
#include "shell/propagation/k4_main_propagation.h"
#include "shell/bases/k4_prop_report.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo::propagation {

namespace {

// A colour of the settings, or `fallback` when the text names none.
QColor settingsColor(const QString& text, TColor fallback)
{
    const std::optional<TColor> color = StringToColor(text);
    const QColor q = ColorToQColor(color.value_or(fallback));
    // Text that does not parse, or that parses to a colour Qt rejects, both give the fallback.
    return q.isValid() ? q : ColorToQColor(fallback);
}

} // namespace

// main may be null. The window then has no parent, and the path, home name and distance unit keep
// their defaults.
TKivoProp::TKivoProp(kivo::shell::TMainHost* main)
    : TDockableForm(main ? &main->frame() : nullptr)
    , main_(main)
{
    setObjectName(QStringLiteral("frmProp"));
    setWindowTitle(QStringLiteral("Propagation"));
    lblCaption->setText(QStringLiteral("Prop"));
    setMinimumSize(360, 240);

    // The large display: the caption line and the chart (hidden until the first prediction).
    delete pnlLarge->layout();
    Label1->setText(QStringLiteral("Propagation"));
    auto* large = new QVBoxLayout(pnlLarge);
    large->setContentsMargins(2, 2, 2, 2);
    large->setSpacing(2);
    large->addWidget(Label1);
    // The charts come from their module; a window without them is not made.
    const TPropChartParts made = MakePropChart(TPropChartKind::Large, pnlLarge);
    chart = made.chart;
    chartView_ = made.widget;
    faces_[0] = made.face;
    chartView_->hide();
    large->addWidget(chartView_, 1);
    large->addStretch(0);

    // The small display: the text beside a chart without axes.
    auto* small = new QHBoxLayout(pnlSmall);
    small->setContentsMargins(2, 2, 2, 2);
    lblDetailSmall = new QLabel(pnlSmall);
    lblDetailSmall->setObjectName(QStringLiteral("lblDetailSmall"));
    lblDetailSmall->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    small->addWidget(lblDetailSmall);
    const TPropChartParts made2 = MakePropChart(TPropChartKind::Small, pnlSmall);
    chart2 = made2.chart;
    faces_[1] = made2.face;
    // faces_[0] is always the large chart and faces_[1] the small one. applyView relies on this,
    // because only the large chart gets a title.
    made2.widget->setMinimumWidth(160);
    small->addWidget(made2.widget, 1);

    fsColor_ = settingsColor(GetFieldStrengthColor(), clLime);
    snrColor_ = settingsColor(GetSNRColor(), clAqua);
    // Both charts use the settings' field strength and SNR colours, with lime and aqua when the
    // settings name none.
    for (TPropChartFace* c : faces_)
        c->setSeriesColors(PropSeriesColors(fsColor_, snrColor_));

    buildMenu();
    view_ = PropViewOfPreference(GetPropagationDisplayPreference());
    // buildMenu has to run first, since this checks the view actions. With no prediction yet, this
    // only sets the view and checks its action, and the chart stays hidden.
    popPropMufClick(view_);
    (main && main->propagation().longPath() ? popPropLong : popPropShort)->setChecked(true);
}

TKivoProp::~TKivoProp()
{
    SetPropagationDisplayPreference(PropPreferenceOfView(view_));
}

void TKivoProp::buildMenu()
{
    popProp = new QMenu(this);
    popProp->setObjectName(QStringLiteral("popProp"));
    const auto item = [this](const char* name, const QString& text) {
        QAction* a = popProp->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    auto* views = new QActionGroup(this);
    popPropMuf = item("popPropMuf", QStringLiteral("MUF"));
    popPropFS = item("popPropFS", QStringLiteral("Field Strength"));
    popPropSNR = item("popPropSNR", QStringLiteral("SNR"));
    const std::array<std::pair<QAction*, TPropView>, 3> viewItems{
        {{popPropMuf, TPropView::Muf}, {popPropFS, TPropView::FieldStrength}, {popPropSNR, TPropView::Snr}}};
    for (const auto& [action, view] : viewItems) {
        action->setCheckable(true);
        views->addAction(action);
        // view is copied into the capture, so each action keeps its own view. The three actions
        // share one exclusive group.
        connect(action, &QAction::triggered, this, [this, view = view] {
            RunGuarded(QStringLiteral("popPropMufClick"), TErrorReport::Show, [&] { popPropMufClick(view); });
        });
    }
    popProp->addSeparator();
    auto* paths = new QActionGroup(this);
    popPropShort = item("popPropShort", QStringLiteral("Short"));
    popPropLong = item("popPropLong", QStringLiteral("Long"));
    for (QAction* a : {popPropShort, popPropLong}) {
        a->setCheckable(true);
        paths->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] {
            RunGuarded(QStringLiteral("popPropLongClick"), TErrorReport::Show,
                       [&] { popPropLongClick(a == popPropLong); });
        });
    }
    popProp->addSeparator();
    popPropDetails = item("popPropDetails", QStringLiteral("Details"));
    connect(popPropDetails, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("popPropDetailsClick"), TErrorReport::Show, [this] { popPropDetailsClick(); });
    });
    popPropClose = item("popPropClose", QStringLiteral("Close"));
    connect(popPropClose, &QAction::triggered, this, [this] {
        // This goes through the tool slot's close request when one is set, so the slot and the
        // Prop command's check are cleared too. Otherwise it is a plain close.
        if (OnCloseRequest)
            OnCloseRequest(this);
        else
            close();
    });
    connect(popProp, &QMenu::aboutToShow, this, [this] { popPropPopup(); });
    // Called once here so Details starts hidden before any prediction.
    popPropPopup();
}

void TKivoProp::contextMenuEvent(QContextMenuEvent* event)
{
    popProp->popup(event->globalPos());
}

void TKivoProp::popPropPopup()
{
    // Details only with a prediction to tell about.
    popPropDetails->setVisible(hasPrediction_);
}

void TKivoProp::ShowPrediction(const TPropInputRec& input, const TPropOutputRec& output)
{
    input_ = input;
    output_ = output;
    (input.LongPath ? popPropLong : popPropShort)->setChecked(true);
    hasPrediction_ = true;
    Redraw();
}

void TKivoProp::Redraw()
{
    for (TPropChartFace* c : faces_)
        c->setPrediction(output_);
    applyView();
    lblDetailSmall->setText(PropSmallLabel(input_, output_));
}

void TKivoProp::popPropMufClick(TPropView view)
{
    view_ = view;
    popPropMuf->setChecked(view == TPropView::Muf);
    popPropFS->setChecked(view == TPropView::FieldStrength);
    popPropSNR->setChecked(view == TPropView::Snr);
    // The view is still recorded without a prediction and is applied on the first Redraw.
    if (hasPrediction_)
        applyView();
}

void TKivoProp::applyView()
{
    // The axis range depends on both the view and the output, so it is recomputed on every view
    // change and every new prediction.
    const TAxisRange range = PropAxisRange(view_, output_);
    TPropChartOverlay overlay;
    overlay.referenceLevel = PropReferenceLevel(view_, input_.Frequency);
    overlay.referenceLabel = PropReferenceLabel(view_);
    overlay.onAir = OnAirSpans(input_.Start, input_.Stop);
    overlay.presentHour = PresentHour(input_.Date);
    for (TPropChartFace* c : faces_) {
        c->setView(view_, range);
        c->setOverlay(overlay);
    }
    // The title is replaced while the chart is hidden, so it never shows half-way.
    chartView_->setUpdatesEnabled(false);
    faces_[0]->setTitle(PropChartTitle(view_, input_, output_));
    // Showing the chart here is what makes it appear after the first prediction.
    chartView_->setUpdatesEnabled(true);
    chartView_->show();
}

void TKivoProp::popPropLongClick(bool longPath)
{
    (longPath ? popPropLong : popPropShort)->setChecked(true);
    // Only the main window is told about the path. The charts change when its next prediction
    // arrives through ShowPrediction.
    if (main_)
        main_->SetLongPath(longPath);
}

QString TKivoProp::detailsText() const
{
    TPropDetailsContext context;
    if (main_) {
        context.HomeName = main_->config().HomeName;
        // A stored unit above 2 is capped at 2, so 5 is treated as 2.
        context.Unit = static_cast<DistanceUnit>(std::min<int>(main_->config().DistanceUnit, 2));
    }
    context.DateFormat = rtl::DateFormatSettings::system();
    return PropDetailsLines(input_, output_, context).join(QLatin1Char('\n'));
}

void TKivoProp::popPropDetailsClick()
{
    if (!hasPrediction_)
        return;
    const QString caption = QStringLiteral("Propagation Evaluation Details");
    // When OnShowText is set, the text goes to it instead of a modal viewer, so nothing blocks.
    if (OnShowText) {
        OnShowText(caption, detailsText());
        return;
    }
    kivo::shell::TfrmPropReport viewer(detailsText(), this, caption);
    // exec() blocks until the report is closed, and the viewer is destroyed when this method
    // returns.
    viewer.exec();
}

} // namespace kivo::propagation

#include "moc_kivo_prop.cpp"

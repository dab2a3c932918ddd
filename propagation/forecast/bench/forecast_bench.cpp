// What one selected station costs the propagation window: the model's 24 hours, and the chart
// filled, laid out and painted (offscreen), alone and together.

#include "propagation/forecast/prop_chart.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

using namespace kivo::propagation;

namespace {

TPropInputRec station(float mhz)
{
    TPropInputRec in;
    in.Date = kivo::records::SystemTime::fromDateTime(QDateTime(QDate(2026, 12, 14), QTime(14, 10), Qt::UTC));
    in.HomeLat = 52;
    in.HomeLon = -1;
    in.TargetLat = 36;
    in.TargetLon = 140;
    in.Flux = 150;
    in.SunspotNumber = 100;
    in.KIndex = 2;
    in.Frequency = mhz * 1e6f;
    in.Power = 100000;
    in.Location = QStringLiteral("Tokyo");
    in.Start = 2200;
    in.Stop = 200;
    return in;
}

void show(TPropChart& chart, const TPropInputRec& in, const TPropOutputRec& out)
{
    chart.setPrediction(out);
    chart.setView(TPropView::Muf, PropAxisRange(TPropView::Muf, out));
    chart.setOverlay({PropReferenceLevel(TPropView::Muf, in.Frequency), QString(), OnAirSpans(in.Start, in.Stop),
                      PresentHour(in.Date)});
    // Pending layout and update events run before grab() paints the chart offscreen into a pixmap.
    // That way the measured time covers layout as well as painting.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(chart.grab());
}

void BM_Predict(benchmark::State& state)
{
    const TPropInputRec in = station(9.5f);
    TPropOutputRec out;
    for (auto _ : state)
        benchmark::DoNotOptimize(PredictPropagation(in, out));
}
BENCHMARK(BM_Predict);

void BM_ChartShowsAPrediction(benchmark::State& state)
{
    TPropChart chart(TPropChart::Large);
    chart.resize(640, 360);
    // The two predictions are made once, outside the timed loop, so this benchmark times only the
    // chart.
    std::array<TPropOutputRec, 2> outs;
    PredictPropagation(station(9.5f), outs[0]);
    PredictPropagation(station(15.1f), outs[1]);
    int i = 0;
    for (auto _ : state)
        show(chart, station(9.5f), outs[++i % 2]);
}
BENCHMARK(BM_ChartShowsAPrediction)->Unit(benchmark::kMillisecond);

void BM_StationSelected(benchmark::State& state)
{
    TPropChart chart(TPropChart::Large);
    chart.resize(640, 360);
    int i = 0;
    for (auto _ : state) {
        // Iteration 1 uses 9.5 MHz and iteration 2 uses 15.1 MHz, alternating, so each pass pays
        // for both the model and the chart.
        const TPropInputRec in = station(++i % 2 ? 9.5f : 15.1f);
        TPropOutputRec out;
        PredictPropagation(in, out);
        show(chart, in, out);
    }
}
BENCHMARK(BM_StationSelected)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // This is set before QApplication is constructed, because the platform plugin is chosen at
    // construction. The benchmarks therefore need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The space weather bulletins as the companion downloads them: the input saved as each of the
// four bulletins, the report built from them, read back and shown, and the same bytes taken
// as the HF conditions page.

#include "fuzz/support/fuzz_support.h"
#include "netcompanion/report/bulletin_download.h"
#include "netcompanion/report/hf_conditions.h"
#include "netcompanion/report/propagation_report.h"

#include <QDateTime>

#include <exception>

using namespace kivo::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QByteArray bytes = kivo::fuzz::bytesOf(data, size);
    for (const QString& name : TBulletinDownload::kBulletins)
        kivo::fuzz::writeScratchFile(name, bytes);
    const QString folder = kivo::fuzz::scratchFolder();
    const QDateTime kept(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

    const QString summary = HfSummaryFromPage(QString::fromUtf8(bytes));
    try {
        TPropagationReport::Build(folder, kept, summary);
    } catch (const std::exception&) {
        // A report that cannot be written is an error the companion reports.
    }
    const QStringList report = TPropagationReport::Load(folder);
    (void)TPropagationReport::Values(report);
    (void)TPropagationReport::DeskLines(report, summary, kept, QStringLiteral("note"));
    (void)HfReportLines(summary);
    return 0;
}

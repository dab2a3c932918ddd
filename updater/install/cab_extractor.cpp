#include "updater/install/cab_extractor.h"

namespace kivo::update {

TCabExtraction ExtractCabMember(const QString& cabPath, const QString& member, const QString& folder, qint64 sizeCap)
{
    TCabExtraction r;
    r.reason = QStringLiteral("not built yet");
    return r;
}

TCabExtractor::TCabExtractor(QObject* parent)
    : QObject(parent)
{
}

TCabExtractor::~TCabExtractor() = default;

void TCabExtractor::Extract(const QString& cabPath, const QString& member, const QString& folder)
{
    emit finished(ExtractCabMember(cabPath, member, folder, sizeCap_));
}

} // namespace kivo::update

#include "audio/gui/format_chooser.h"

#include "audio/codec/codec_format.h"
#include "audio/k4audio_format.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo::audio {

namespace {

const QString kFirstTitle = QStringLiteral("Select Recording Format");
const QString kAgainTitle = QStringLiteral("Selection Failed Conversion Test - Please Select Again");
// A format tag that never passes the conversion test.
constexpr std::uint16_t kRefusedTag = 0x42;

} // namespace

TAudioFormatDialog::TAudioFormatDialog(const QString& title, const TWaveFormatRec& initial, const TWaveFormatRec& source,
                                       QWidget* parent)
    : QDialog(parent)
    , source_(source)
{
    setObjectName(QStringLiteral("dlgAudioFormat"));
    setWindowTitle(title);
    tags_ = new QComboBox(this);
    tags_->setObjectName(QStringLiteral("cbFormat"));
    attributes_ = new QComboBox(this);
    attributes_->setObjectName(QStringLiteral("cbAttributes"));
    size_ = new QLabel(this);
    size_->setObjectName(QStringLiteral("lblSize"));

    const codec::CodecFormat from = CodecFormatOf(source);
    for (std::uint16_t tag : codec::knownTags()) {
        for (const codec::CodecFormat& f : codec::formatTable()) {
            if (f.tag == tag && codec::canConvert(from, f)) {
                tags_->addItem(codec::tagName(tag), tag);
                break;
            }
        }
    }
    const codec::CodecFormat start = CodecFormatOf(initial);
    tags_->setCurrentIndex(std::max(tags_->findData(start.tag), 0));
    fillAttributes();
    for (int i = 0; i < attributes_->count(); ++i)
        if (codec::formatTable().at(attributes_->itemData(i).toInt()) == start)
            attributes_->setCurrentIndex(i);
    connect(tags_, &QComboBox::currentIndexChanged, this, [this] { fillAttributes(); });
    auto showSize = [this] {
        const int row = attributes_->currentData().toInt();
        size_->setText(attributes_->count() == 0 ? QString()
                                                 : QStringLiteral("%1 bytes a second").arg(codec::formatTable().at(row).avgBytesPerSec));
    };
    connect(attributes_, &QComboBox::currentIndexChanged, this, showSize);
    showSize();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Format:"), tags_);
    form->addRow(QStringLiteral("&Attributes:"), attributes_);
    form->addRow(QString(), size_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void TAudioFormatDialog::fillAttributes()
{
    const auto tag = std::uint16_t(tags_->currentData().toUInt());
    const codec::CodecFormat from = CodecFormatOf(source_);
    attributes_->clear();
    const QList<codec::CodecFormat>& table = codec::formatTable();
    for (int i = 0; i < table.size(); ++i)
        if (table[i].tag == tag && codec::canConvert(from, table[i]))
            attributes_->addItem(codec::detailsText(table[i]), i);
}

TWaveFormatRec TAudioFormatDialog::Chosen() const
{
    if (attributes_->count() == 0)
        return TWaveFormatRec();
    return WaveFormatRecOf(codec::formatTable().at(attributes_->currentData().toInt()));
}

bool ChooseAudioFormat(TWaveFormatRec& format, const TWaveFormatRec& source, QWidget* owner, QString& description)
{
    return ChooseAudioFormat(format, source, owner, description,
                             [](const QString& title, const TWaveFormatRec& initial, const TWaveFormatRec& from,
                                QWidget* parent) -> std::optional<TWaveFormatRec> {
                                 TAudioFormatDialog dialog(title, initial, from, parent);
                                 if (dialog.exec() != QDialog::Accepted)
                                     return std::nullopt;
                                 return dialog.Chosen();
                             });
}

bool ChooseAudioFormat(TWaveFormatRec& format, const TWaveFormatRec& source, QWidget* owner, QString& description,
                       const TFormatPicker& pick)
{
    QString title = kFirstTitle;
    for (;;) {
        const std::optional<TWaveFormatRec> chosen = pick(title, format, source, owner);
        if (!chosen)
            return false;
        const codec::CodecFormat f = CodecFormatOf(*chosen);
        if (f.tag != kRefusedTag && codec::canConvert(CodecFormatOf(source), f)) {
            format = *chosen;
            description = codec::tagName(f.tag).left(48) + u' ' + codec::detailsText(f).left(128);
            return true;
        }
        title = kAgainTitle;
    }
}

} // namespace kivo::audio

#include "moc_format_chooser.cpp"

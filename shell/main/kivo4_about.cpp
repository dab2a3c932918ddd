#include "shell/main/kivo4_about.h"

#include "shell/common/k4_errlog.h"
#include "core/kivo4_common.h"
#include "core/kivo4_folders.h"
#include "core/kivo4_settings.h"
#include "platform/app/version_info.h"
#include "platform/gui/window_buffer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

QStringList AboutLines(const TAboutFacts& f)
{
    return {
        f.description,
        QStringLiteral("Copyright ") + f.copyright,
        QStringLiteral("  File Version: ") + f.fileVersion,
        QStringLiteral("User: ") + f.owner,
        f.dcomEnabled ? QStringLiteral("DCOM Active") : QStringLiteral("DCOM NOT Active"),
    };
}

QString AboutProgramName(bool betaMode)
{
    return betaMode ? QStringLiteral("KIVO 4 Beta") : QStringLiteral("KIVO 4");
}

QString RegisteredOwner()
{
    if (const passwd* pw = ::getpwuid(::getuid())) {
        // The GECOS field holds the full name first, then comma-separated extras.
        const QString full = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "").section(u',', 0, 0).trimmed();
        if (!full.isEmpty())
            return full;
        return QString::fromLocal8Bit(pw->pw_name);
    }
    return qEnvironmentVariable("USER");
}

QList<int> ProgramIconSizes()
{
    return {16, 24, 32, 48, 64, 128, 256};
}

namespace {

// The program's icon, each size read from its picture only when first asked for: a start that
// shows only the splash reads one small picture.
class TProgramIconEngine : public QIconEngine {
public:
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return side >= ProgramIconSizes().last() ? QSize(ProgramIconSizes().last(), ProgramIconSizes().last()) : QSize(side, side);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const QSize actual = actualSize(size, mode, QIcon::Off);
        if (actual.isEmpty())
            return {};
        QPixmap picture = drawn(actual.width());
        if (mode != QIcon::Normal && QApplication::style()) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        return picture;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : qreal(1);
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : ProgramIconSizes())
            sizes << QSize(side, side);
        return sizes;
    }

    QString key() const override { return QStringLiteral("kivo4-program-icon"); }
    QIconEngine* clone() const override { return new TProgramIconEngine(*this); }

private:
    // The picture `side` pixels wide: the one drawn at that size, else the next larger one
    // scaled down.
    QPixmap drawn(int side)
    {
        if (const auto kept = drawn_.find(side); kept != drawn_.end())
            return kept.value();
        const QList<int> sizes = ProgramIconSizes();
        const int from = *std::find_if(sizes.begin(), sizes.end() - 1, [side](int s) { return s >= side; });
        QPixmap picture(QStringLiteral(":/kivo4/kivo4-%1.png").arg(from));
        if (from != side && !picture.isNull())
            picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        drawn_.insert(side, picture);
        return picture;
    }

    QHash<int, QPixmap> drawn_;
};

} // namespace

QIcon ProgramIcon()
{
    return QIcon(new TProgramIconEngine);
}

TAboutFacts CollectAboutFacts()
{
    using kivo::VersionItem;
    TAboutFacts f;
    f.description = kivo::GetVersionInfoItem(static_cast<int>(VersionItem::FileDescription));
    f.copyright = kivo::GetVersionInfoItem(static_cast<int>(VersionItem::LegalCopyright));
    f.fileVersion = kivo::GetVersionInfoItem(static_cast<int>(VersionItem::FileVersion));
    f.owner = RegisteredOwner();
    f.dcomEnabled = kivo::IsDCOMEnabled();
    // Recorded for the other programs of the suite; a store that cannot keep them (the main
    // window tells the user about it) or a value of the wrong type does not keep the box shut.
    try {
        kivo::SetRegOS(kivo::GetOSName());
        kivo::SetDCOMAvailable(f.dcomEnabled);
    } catch (const kivo::registry::RegistryError& e) {
        kivo::LogError(e, QStringLiteral("About"));
    }
    try {
        f.betaMode = kivo::GetBetaModeEnabled();
    } catch (const kivo::registry::RegistryError& e) {
        kivo::LogError(e, QStringLiteral("About"));
    }
    return f;
}

TAboutMemo::TAboutMemo(const QStringList& lines, bool selectable, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("mem"));
    setTextFormat(Qt::PlainText);
    setText(lines.join(u'\n'));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    setMargin(kMargin);
    // In the colour of an editor's text; nothing painted behind it.
    setForegroundRole(QPalette::Text);
    if (selectable) {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Reached by Tab and a click, as an editor is, so that Ctrl+C copies the selection.
        setFocusPolicy(Qt::StrongFocus);
    }
    // As high as its lines: the box wraps its text.
    setFixedHeight(static_cast<int>(lines.size()) * fontMetrics().lineSpacing() + 2 * kMargin + 4);
    setMinimumWidth(360);
}

QSize TAboutMemo::sizeHint() const
{
    return minimumSize();
}

QSize TAboutMemo::minimumSizeHint() const
{
    return minimumSize();
}

TfrmAbout::TfrmAbout(int displayForm, QWidget* parent)
    : TfrmAbout(displayForm, CollectAboutFacts(), parent)
{
}

TfrmAbout::TfrmAbout(int displayForm, const TAboutFacts& facts, QWidget* parent)
    : QDialog(parent)
    , displayForm_(displayForm)
{
    build(facts);
}

void TfrmAbout::build(const TAboutFacts& facts)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFont(QApplication::font("QMenu"));
    const bool dialog = displayForm_ == Dialog;
    Qt::WindowFlags flags = Qt::WindowStaysOnTopHint;
    flags |= dialog ? (Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) : (Qt::SplashScreen | Qt::FramelessWindowHint);
    setWindowFlags(flags);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(dialog ? 8 : 0, dialog ? 8 : 0, dialog ? 8 : 0, dialog ? 8 : 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(dialog ? QFrame::NoFrame : (QFrame::Box | QFrame::Plain));
    outer->addWidget(Panel1);

    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(16, 14, 16, 14);
    auto* head = new QHBoxLayout;
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    head->addWidget(Image1, 0, Qt::AlignTop);
    lblProgramName = new QLabel(AboutProgramName(facts.betaMode), Panel1);
    lblProgramName->setObjectName(QStringLiteral("lblProgramName"));
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    lblProgramName->setFont(big);
    lblProgramName->setFrameStyle(QFrame::Panel | QFrame::Raised);
    lblProgramName->setMargin(6);
    head->addWidget(lblProgramName, 1);
    panel->addLayout(head);

    mem = new TAboutMemo(AboutLines(facts), dialog, Panel1);
    panel->addWidget(mem);

    btnAbout = new QPushButton(QStringLiteral("Close"), Panel1);
    btnAbout->setObjectName(QStringLiteral("btnAbout"));
    btnAbout->setVisible(dialog);
    btnAbout->setEnabled(dialog);
    btnAbout->setDefault(dialog);
    connect(btnAbout, &QPushButton::clicked, this, &TfrmAbout::btnAboutClick);
    panel->addWidget(btnAbout, 0, Qt::AlignRight);
    // Esc closes the dialog (QDialog's reject), as the Close button does.
    adjustSize();
    // The splash of every start: its drawing buffer mapped in one step when it first paints.
    if (!dialog)
        kivo::PrefaultBufferAtFirstPaint(this);
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        move(owner->frameGeometry().center() - rect().center());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmAbout::btnAboutClick()
{
    accept();
}

#include "moc_kivo4_about.cpp"

#include "propagation/map/kivo_map.h"

#include "propagation/map/map_background_store.h"
#include "propagation/map/map_config.h"
#include "propagation/map/map_renderer.h"
#include "platform/app/program_folders.h"
#include "shell/common/k4_errlog.h"
#include "shell/common/k4_handler_guard.h"
#include "shell/host/main_host.h"
#include "shell/config/k4_mainconfig.h"

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace kivo::propagation {

// ---------------------------------------------------------------- TMapImage

TMapImage::TMapImage(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(100, 50);
}

void TMapImage::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void TMapImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (picture_.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(0, 0, picture_);
}

void TMapImage::mousePressEvent(QMouseEvent* event)
{
    emit pressed(event->position().toPoint(), event->button(), event->modifiers());
    QWidget::mousePressEvent(event);
}

void TMapImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit resized();
}

// ---------------------------------------------------------------- TKivoMap

namespace {

int index(TMapProjection p)
{
    return static_cast<int>(p);
}

// The plate map is twice as wide as high, the azimuthal map square.
constexpr double kAspect = 1.3333333;

} // namespace

TKivoMap::TKivoMap(kivo::shell::TMainHost* main)
    : TDockableForm(&main->frame())
    , main_(main)
    , renderer_(std::make_unique<TMapRenderer>())
{
    setObjectName(QStringLiteral("frmMap"));
    setWindowTitle(QStringLiteral("KivoMap"));
    DisplayType = dfdLarge;
    SetDisplayLarge(true);

    delete pnlLarge->layout();
    Label1->hide();
    auto* layout = new QVBoxLayout(pnlLarge);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new TMapImage(pnlLarge);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Image1);
    connect(Image1, &TMapImage::pressed, this, [this](QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        RunGuarded(QStringLiteral("Image1MouseDown"), TErrorReport::Show,
                   [&] { Image1MouseDown(at, button, mods); });
    });
    connect(Image1, &TMapImage::resized, this, [this] { render(); });
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { pop->popup(Image1->mapToGlobal(at)); });
    buildMenu();

    SetFileNames(kivo::shippedDataFolder() + QStringLiteral("MAPDATA.BIN"), main->userFolder() + kPlateCacheName,
                 main->userFolder() + kAzimuthalCacheName);
    applyOptions();
}

TKivoMap::~TKivoMap()
{
    // The main window may be gone already (the map is freed with its children).
    if (kivo::shell::TMainHost* main = kivo::shell::TMainHost::current(); main && main->map() == this)
        main->setMap(nullptr);
}

void TKivoMap::SetFileNames(const QString& coastline, const QString& plateCache, const QString& azimuthalCache)
{
    coastlinePath_ = coastline;
    cachePaths_ = {plateCache, azimuthalCache};
}

void TKivoMap::buildMenu()
{
    pop = new QMenu(this);
    pop->setObjectName(QStringLiteral("pop"));
    auto item = [](QMenu* menu, const char* name, const QString& caption, bool checkable = true) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        return a;
    };
    QMenu* projection = pop->addMenu(QStringLiteral("Projection"));
    projection->setObjectName(QStringLiteral("popProjection"));
    popProjectionMerc = item(projection, "popProjectionMerc", QStringLiteral("Mercator"));
    popProjectionAzim = item(projection, "popProjectionAzim", QStringLiteral("AzimEq"));
    auto* projections = new QActionGroup(this);
    projections->addAction(popProjectionMerc);
    projections->addAction(popProjectionAzim);
    connect(popProjectionMerc, &QAction::triggered, this, [this] { popProjectionClick(0); });
    connect(popProjectionAzim, &QAction::triggered, this, [this] { popProjectionClick(1); });

    QMenu* path = pop->addMenu(QStringLiteral("Path"));
    path->setObjectName(QStringLiteral("popPath"));
    popPathNone = item(path, "popPathNone", QStringLiteral("None"));
    popPathShort = item(path, "popPathShort", QStringLiteral("Short"));
    popPathLong = item(path, "popPathLong", QStringLiteral("Long"));
    popPathBoth = item(path, "popPathBoth", QStringLiteral("Both"));
    auto* paths = new QActionGroup(this);
    const std::array<std::pair<QAction*, TPathKind>, 4> kinds = {{{popPathNone, TPathKind::None},
                                                                  {popPathShort, TPathKind::Short},
                                                                  {popPathLong, TPathKind::Long},
                                                                  {popPathBoth, TPathKind::Both}}};
    for (auto [action, kind] : kinds) {
        paths->addAction(action);
        connect(action, &QAction::triggered, this, [this, kind] { popPathClick(kind); });
    }

    QMenu* display = pop->addMenu(QStringLiteral("Display"));
    display->setObjectName(QStringLiteral("popDisplay"));
    popDisplayHome = item(display, "popDisplayHome", QStringLiteral("Home"));
    popDisplayAway = item(display, "popDisplayAway", QStringLiteral("Away"));
    popDisplayDistance = item(display, "popDisplayDistance", QStringLiteral("Distance"));
    QMenu* aurora = display->addMenu(QStringLiteral("Aurora"));
    aurora->setObjectName(QStringLiteral("popDisplayAurora"));
    popAuroraNorth = item(aurora, "popAuroraNorth", QStringLiteral("North"));
    popAuroraSouth = item(aurora, "popAuroraSouth", QStringLiteral("South"));
    const std::array<std::pair<QAction*, TDisplayItem>, 5> items = {{{popDisplayHome, TDisplayItem::Home},
                                                                     {popDisplayAway, TDisplayItem::Away},
                                                                     {popDisplayDistance, TDisplayItem::Distance},
                                                                     {popAuroraNorth, TDisplayItem::AuroraNorth},
                                                                     {popAuroraSouth, TDisplayItem::AuroraSouth}}};
    for (auto [action, which] : items)
        connect(action, &QAction::triggered, this, [this, which] { popDisplayClick(which); });

    popClose = item(pop, "popClose", QStringLiteral("Close"), false);
    connect(popClose, &QAction::triggered, this, [this] { close(); });
}

void TKivoMap::applyOptions()
{
    const kivo::shell::TMainConfigRec& config = main_->config();
    options_ = MapOptionsOf(config);
    renderer_->setFlags(DisplayFlagsOf(options_));
    renderer_->setPathKind(options_.PathKind);
    renderer_->setProjection(static_cast<TMapProjection>(options_.Projection));
    renderer_->setDistanceUnit(options_.DistanceUnit);
    renderer_->setKIndex(options_.KIndex);
    mapOption_ = config.MapFlag;
    syncMenu();
}

void TKivoMap::saveOptions()
{
    kivo::shell::TMainConfigRec config = main_->config();
    StoreMapOptions(config, options_);
    main_->setConfig(config);
}

void TKivoMap::syncMenu()
{
    popProjectionMerc->setChecked(options_.Projection == 0);
    popProjectionAzim->setChecked(options_.Projection == 1);
    popPathNone->setChecked(options_.PathKind == TPathKind::None);
    popPathShort->setChecked(options_.PathKind == TPathKind::Short);
    popPathLong->setChecked(options_.PathKind == TPathKind::Long);
    popPathBoth->setChecked(options_.PathKind == TPathKind::Both);
    popPathLong->setEnabled(PathItemEnabled(TPathKind::Long, options_.Projection));
    popPathBoth->setEnabled(PathItemEnabled(TPathKind::Both, options_.Projection));
    popDisplayHome->setChecked(options_.ShowHome);
    popDisplayAway->setChecked(options_.ShowAway);
    popDisplayDistance->setChecked(options_.ShowDistance);
    popAuroraNorth->setChecked(options_.AuroraNorth);
    popAuroraSouth->setChecked(options_.AuroraSouth);
}

void TKivoMap::render()
{
    if (!active_)
        return;
    const QSize size = Image1->size().expandedTo(QSize(1, 1));
    QImage picture(size, QImage::Format_RGB32);
    renderer_->render(picture);
    Image1->setPicture(picture);
}

// ---- entry points

void TKivoMap::SetActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    render();
}

void TKivoMap::SetHome(const TMapPlaceRec& home)
{
    if (!renderer_->setHome(home))
        return;
    // The azimuthal background is drawn around home.
    cacheValid_[index(TMapProjection::Azimuthal)] = false;
    if (jobs_[index(TMapProjection::Plate)] || cacheValid_[index(TMapProjection::Plate)])
        prepare(TMapProjection::Azimuthal);
    if (renderer_->flags() & (mfHome | mfDistance))
        render();
}

void TKivoMap::SetAway(const TMapPlaceRec& away)
{
    if (renderer_->setAway(away))
        render();
}

void TKivoMap::SetAwayLocation(const kivo::shell::TPlaceRec& place, int azimuth)
{
    TMapPlaceRec away;
    away.Lat = static_cast<float>(place.Lat);
    away.Lon = static_cast<float>(place.Lon);
    away.Name = place.Location.left(TMapPlaceRec::kNameCapacity);
    away.Azimuth = azimuth >= 0 && azimuth <= 360 ? static_cast<float>(azimuth) : TMapPlaceRec::kNoAzimuth;
    SetAway(away);
}

void TKivoMap::SetDisplayFlags(std::uint8_t flags)
{
    renderer_->setFlags(flags);
    render();
}

void TKivoMap::SetPathKind(int kind)
{
    if (kind < 0 || kind > 3)
        return;
    renderer_->setPathKind(static_cast<TPathKind>(kind));
    render();
}

void TKivoMap::SetDistanceUnit(int unit)
{
    renderer_->setDistanceUnit(unit);
    if (isVisible())
        render();
}

void TKivoMap::SetProjection(int projection)
{
    const auto p = projection == 1 ? TMapProjection::Azimuthal : TMapProjection::Plate;
    renderer_->setProjection(p);
    if (active_)
        fitWidth();
    render();
}

void TKivoMap::SetTime(const kivo::TTimeRec& time)
{
    if (!renderer_->forecast())
        liveTime_ = time;
    renderer_->setTime({time.Utc.year, time.UtcDayOfYear, time.Utc.hour, time.Utc.minute});
    render();
}

void TKivoMap::SetKIndex(int kIndex)
{
    const bool textShowsIt = renderer_->flags() & (mfNorthOval | mfSouthOval);
    const int before = renderer_->kIndex();
    if (renderer_->setKIndex(kIndex) || (textShowsIt && before != kIndex))
        render();
}

bool TKivoMap::ForecastMode() const
{
    return renderer_->forecast();
}

void TKivoMap::SetForecastMode(bool on)
{
    if (on == renderer_->forecast())
        return;
    renderer_->setForecast(on);
    // Back to the present: the time kept while the forecast was shown.
    if (!on && liveTime_.Utc.year != 0)
        renderer_->setTime({liveTime_.Utc.year, liveTime_.UtcDayOfYear, liveTime_.Utc.hour, liveTime_.Utc.minute});
    render();
}

// ---- backgrounds

void TKivoMap::PrepareMaps()
{
    prepare(TMapProjection::Plate);
    if (renderer_->homeValid())
        prepare(TMapProjection::Azimuthal);
}

bool TKivoMap::preparing() const
{
    return jobs_[0] || jobs_[1];
}

void TKivoMap::prepare(TMapProjection projection)
{
    const int i = index(projection);
    const int generation = ++generation_[i];
    TBackgroundRequest request;
    request.projection = projection;
    request.coastlinePath = coastlinePath_;
    request.cachePath = cachePaths_[i];
    request.home = {renderer_->home().Lat, renderer_->home().Lon};
    auto* job = new QFutureWatcher<TBackgroundResult>(this);
    jobs_[i] = job;
    connect(job, &QFutureWatcherBase::finished, this, [this, projection, generation, job] {
        job->deleteLater();
        if (generation == generation_[index(projection)])
            backgroundReady(projection, generation);
    });
    Image1->setCursor(Qt::BusyCursor);
    job->setFuture(QtConcurrent::run(LoadOrDrawBackground, request));
}

void TKivoMap::backgroundReady(TMapProjection projection, int)
{
    const int i = index(projection);
    const TBackgroundResult result = jobs_[i]->result();
    jobs_[i] = nullptr;
    if (!preparing())
        Image1->unsetCursor();
    if (!result.error.isEmpty())
        LogText(QStringLiteral("Map background: ") + result.error);
    // Only the cache is lost: the picture is shown and drawn again at the next start.
    if (!result.saveError.isEmpty())
        LogError(InOutError(result.saveError), QStringLiteral("Map background"));
    renderer_->setBackground(projection, result.image);
    cacheValid_[i] = !result.image.isNull();
    render();
    if (OnBackgroundReady)
        OnBackgroundReady(projection, result);
}

void TKivoMap::fitWidth()
{
    const int w = Image1->width();
    const int h = Image1->height();
    int wanted = w;
    if (renderer_->projection() == TMapProjection::Plate) {
        if (w != 2 * static_cast<int>(std::lround(h / kAspect)))
            wanted = static_cast<int>(std::lround(h * 2 / kAspect));
    } else {
        wanted = h;
    }
    if (wanted != w)
        resize(width() + wanted - w, height());
}

// ---- the user

void TKivoMap::Image1MouseDown(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton || renderer_->forecast())
        return;
    const GeoPoint place = renderer_->placeAt(QPointF(at), QSizeF(Image1->size()));
    kivo::shell::TPlaceRec rec;
    rec.Lat = static_cast<std::int32_t>(std::lround(place.lat));
    rec.Lon = static_cast<std::int32_t>(std::lround(place.lon));
    main_->MapPlaceSelected(rec, modifiers);
}

void TKivoMap::popDisplayClick(TDisplayItem item)
{
    std::uint8_t flags = renderer_->flags();
    ToggleDisplay(options_, flags, item);
    renderer_->setFlags(flags);
    saveOptions();
    syncMenu();
    render();
}

void TKivoMap::popPathClick(TPathKind kind)
{
    std::uint8_t flags = renderer_->flags();
    ChoosePath(options_, flags, kind);
    renderer_->setFlags(flags);
    renderer_->setPathKind(kind);
    saveOptions();
    syncMenu();
    render();
}

void TKivoMap::popProjectionClick(int projection)
{
    options_.Projection = projection == 1 ? 1 : 0;
    saveOptions();
    syncMenu();
    SetProjection(projection);
}

} // namespace kivo::propagation

#include "moc_kivo_map.cpp"

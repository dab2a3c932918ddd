#pragma once

// TKivoMap, the world map tool window: home, the away place and the path between them, day
// and night, the auroral ovals, on a plate map or an azimuthal map around home. The main
// window opens it (map_command.h) and drives it through the entry points below; a left click
// picks the nearest place through the main window's MapPlaceSelected (TPropagationRouting). The drawing is
// TMapRenderer's; the backgrounds are loaded or drawn on a worker thread, so the window never
// waits for them (it shows the sea until they come).

#include "propagation/map/map_options.h"
#include "shell/bases/DockForm.h"
#include "shell/bases/k4_map_link.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
namespace kivo::shell {
class TMainHost;
}

namespace kivo::propagation {

class TMapRenderer;
struct TBackgroundResult;

// The picture of the map, and where the mouse presses on it.
class TMapImage : public QWidget {
    Q_OBJECT
public:
    explicit TMapImage(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

signals:
    void pressed(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage picture_;
};

class TKivoMap : public TDockableForm, public kivo::shell::TMapLink {
    Q_OBJECT
public:
    // `main` owns the window; its settings record gives the saved options, home and the K
    // index, and its folders the coastline file and the caches.
    explicit TKivoMap(kivo::shell::TMainHost* main);
    ~TKivoMap() override;

    // ---- entry points
    void SetActive(bool active);
    bool active() const { return active_; }
    void SetHome(const TMapPlaceRec& home);
    void SetAway(const TMapPlaceRec& away);
    void SetAwayLocation(const kivo::shell::TPlaceRec& place, int azimuth) override;
    void SetDisplayFlags(std::uint8_t flags);
    void SetPathKind(int kind);
    void SetDistanceUnit(int unit);
    void SetProjection(int projection);
    void SetTime(const kivo::TTimeRec& time) override;
    void SetKIndex(int kIndex);
    bool ForecastMode() const override;
    void SetForecastMode(bool on) override;
    // Loads the backgrounds from the caches or draws them (on a worker thread).
    void PrepareMaps();
    // A setting the map keeps and does not use.
    void SetMapOption(std::uint8_t option) { mapOption_ = option; }
    void SetFileNames(const QString& coastline, const QString& plateCache, const QString& azimuthalCache);

    // ---- for the tests and the main window
    const TMapOptions& options() const { return options_; }
    TMapRenderer& renderer() { return *renderer_; }
    TMapImage* image() const { return Image1; }
    QMenu* popup() const { return pop; }
    // Whether a background is still being loaded or drawn.
    bool preparing() const;
    // Called whenever a background arrived (for the tests).
    std::function<void(TMapProjection, const TBackgroundResult&)> OnBackgroundReady;

    TMapImage* Image1 = nullptr;
    QMenu* pop = nullptr;
    QAction* popProjectionMerc = nullptr;
    QAction* popProjectionAzim = nullptr;
    QAction* popPathNone = nullptr;
    QAction* popPathShort = nullptr;
    QAction* popPathLong = nullptr;
    QAction* popPathBoth = nullptr;
    QAction* popDisplayHome = nullptr;
    QAction* popDisplayAway = nullptr;
    QAction* popDisplayDistance = nullptr;
    QAction* popAuroraNorth = nullptr;
    QAction* popAuroraSouth = nullptr;
    QAction* popClose = nullptr;

private:
    void buildMenu();
    void applyOptions();
    void saveOptions();
    void syncMenu();
    void render();
    void fitWidth();
    void prepare(TMapProjection projection);
    void backgroundReady(TMapProjection projection, int generation);
    void Image1MouseDown(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void popDisplayClick(TDisplayItem item);
    void popPathClick(TPathKind kind);
    void popProjectionClick(int projection);

    kivo::shell::TMainHost* main_;
    std::unique_ptr<TMapRenderer> renderer_;
    TMapOptions options_;
    bool active_ = false;
    std::uint8_t mapOption_ = 0;
    kivo::TTimeRec liveTime_{};
    QString coastlinePath_;
    std::array<QString, 2> cachePaths_;
    std::array<QFutureWatcher<TBackgroundResult>*, 2> jobs_{};
    std::array<int, 2> generation_{};
    std::array<bool, 2> cacheValid_{};
};

} // namespace kivo::propagation

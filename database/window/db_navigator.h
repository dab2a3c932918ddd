#pragma once

// The database window's navigator: the row buttons of the tool bar. Which buttons it shows
// depends on the page and on read-only mode (NavigatorLayoutFor, tested without a window):
// the grid and detail pages move, insert, delete, edit and refresh (only move in read-only
// mode); the edit page posts or cancels.

#include <QFlags>
#include <QWidget>

#include <array>

class QToolButton;

namespace kivo::database {

enum class TDBPage { Grid, Detail, Edit };

enum class TNavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
constexpr int kNavButtonCount = 10;

struct TNavigatorLayout {
    std::array<bool, kNavButtonCount> visible{};
    int width = 0;
};
TNavigatorLayout NavigatorLayoutFor(TDBPage page, bool readOnly);

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);
    void apply(const TNavigatorLayout& layout);
    QToolButton* button(TNavButton b) const { return buttons_[int(b)]; }
    bool isShown(TNavButton b) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked(kivo::database::TNavButton button);

private:
    std::array<QToolButton*, kNavButtonCount> buttons_{};
    TNavigatorLayout layout_;
};

} // namespace kivo::database

#include "shell/radio/radio_panel_layout.h"

#include <algorithm>

namespace kivo::radio {

std::vector<int> ShownItemControls(const TK4ControlsContainer& model)
{
    std::vector<int> shown;
    for (int c = 1; c <= model.ControlCount(); ++c)
        if (model.ItemControl(c) && !model.IsProperty(c) && !model.IsHidden(c))
            shown.push_back(c);
    return shown;
}

std::vector<int> ShownRangeControls(const TK4ControlsContainer& model)
{
    std::vector<int> shown;
    for (int c = 1; c <= model.ControlCount(); ++c)
        if (const TK4RangeControl* r = model.RangeControl(c); r && !r->Settings && !r->Hidden && r->LinkOwner == 0)
            shown.push_back(c);
    return shown;
}

bool HasPropertyControls(const TK4ControlsContainer& model)
{
    for (int c = 1; c <= model.ControlCount(); ++c)
        if (model.IsProperty(c))
            return true;
    return false;
}

int SelectedMember(const TK4ControlsContainer& model, int control)
{
    const TK4RangeControl* r = model.RangeControl(control);
    return r && r->Multi ? r->Link(r->ActiveLink) : control;
}

int MemberSlot(const TK4ControlsContainer& model, int group, int member)
{
    const TK4RangeControl* r = model.RangeControl(group);
    if (!r || member == 0)
        return 0;
    for (int s = 1; s <= TControlBlock::kLinkCount; ++s)
        if (r->Link(s) == member)
            return s;
    return 0;
}

int ButtonControlOf(const TK4ControlsContainer& model, int control)
{
    const TK4RangeControl* r = model.RangeControl(control);
    return r && r->LinkOwner != 0 && model.IsGroup(r->LinkOwner) ? r->LinkOwner : control;
}

QString ItemCaption(const TK4ControlsContainer& model, int control, int item)
{
    const QString label = model.GetItemLabel(control, item);
    if (!label.isEmpty() || model.Control(control).Kind != drivers::ckItemValue)
        return label;
    const auto* byValue = dynamic_cast<const TK4ItemValueControl*>(model.ItemControl(control));
    return byValue ? QString::number(byValue->ItemValue(item)) : QString();
}

TLargeLayout LargeLayout(int width, int height, int items, int ranges)
{
    TLargeLayout l;
    const int W = std::max(width, 1);
    const int H = std::max(height, 1);

    // The range column: minus and plus in one row, then one button per range control, the
    // rows spread over a column whose height grows with their number.
    int A = 0;
    if (ranges > 0) {
        l.hasRangeColumn = true;
        A = W / 4 + 2;
        const int P = ranges <= 2 ? H / 3 : ranges > 4 ? H - 2 : H / 2 - 2;
        // More buttons than the column holds get lower, never overlap.
        const int R = std::min(H / 11, P / (ranges + 1));
        const int gap = std::max(0, (P - R * (ranges + 1)) / ranges);
        const int x = W - A;
        l.column = QRect(x, 1, A, P);
        const int half = (A - 6) / 2;
        l.minus = QRect(x + 2, 1, half, R);
        l.plus = QRect(x + 4 + half, 1, half, R);
        for (int i = 0; i < ranges; ++i)
            l.rangeButtons.emplace_back(x + 2, 1 + (i + 1) * (R + gap), W / 4 - 3, R);
    }

    // The item grid, row by row from the bottom left.
    int gridTop = H;
    const int gap = H / 60;
    if (items > 0) {
        int C = items <= 10 ? 3 : 4;
        if (ranges > 0 && items < 7)
            --C;
        else if (ranges == 0 && C < 3)
            ++C;
        l.columns = C;
        l.itemFont = C < 4 ? QStringLiteral("Arial") : QStringLiteral("Small Fonts");
        l.itemFontPoints = C < 4 ? 8 : 7;
        const int h = H / 10;
        const int w = (W - A - 5) / C - gap;
        const int rows = (items + C - 1) / C;
        gridTop = H - rows * (h + gap);
        for (int i = 0; i < items; ++i)
            l.itemButtons.emplace_back(2 + (i % C) * (w + gap), gridTop + (i / C) * (h + gap), w, h);
    }

    // The display area: a strip of one sixth at its left (LED, up, down, step), the meter over
    // the rest with the connection line below it.
    l.display = QRect(0, 0, W - A - (A ? 2 : 0), std::max(gridTop - gap, 1));
    const QRect d = l.display.adjusted(2, 2, -2, -2);
    const int strip = std::max(d.width() / 6, 24);
    const int ledHeight = 6;
    const int buttons = std::max((d.height() - ledHeight - 4) / 3, 1);
    l.led = QRect(d.left(), d.top(), strip, ledHeight);
    l.up = QRect(d.left(), l.led.bottom() + 3, strip, buttons);
    l.down = QRect(d.left(), l.up.bottom() + 1, strip, buttons);
    l.step = QRect(d.left(), l.down.bottom() + 1, strip, d.bottom() - l.down.bottom());
    const int statusHeight = 16;
    const QRect rest(d.left() + strip + 2, d.top(), d.width() - strip - 2, d.height());
    l.meter = QRect(rest.left(), rest.top(), rest.width(), std::max(rest.height() - statusHeight, 1));
    l.status = QRect(rest.left(), l.meter.bottom() + 1, rest.width(), statusHeight);
    return l;
}

} // namespace kivo::radio

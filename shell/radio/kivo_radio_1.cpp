#include "shell/radio/kivo_radio_1.h"

#include <algorithm>

namespace kivo::radio {

using drivers::ckDateTime;
using drivers::ckItemLabel;
using drivers::ckItemValue;
using drivers::ckItemValueByLabel;
using drivers::ckRange;

namespace {

constexpr int kItems = TControlBlock::kItemCount;
constexpr int kLinks = TControlBlock::kLinkCount;

// A control number as the table gives it, or 0 when it names no block.
int controlNumber(std::int32_t n)
{
    return TControlTable::isControlNumber(n) ? n : 0;
}

// A block of a kind that has no control class (4, or above 5), and the neutral answer for a
// number that names no control: shows nothing, takes no value.
class TK4NoControl : public TK4BaseControl {
public:
    TK4NoControl()
    {
        Min = 1;
        Max = 1;
        Value = 1;
    }
    void SetValue(std::int32_t) override {}
    QString GetDisplayText() const override { return {}; }

protected:
    void Load(const TControlBlock& block) override
    {
        Kind = block.Kind;
        Name = block.Name;
        Hidden = true;
    }
};

std::unique_ptr<TK4BaseControl> makeControl(std::uint8_t kind)
{
    switch (kind) {
    case ckRange:
        return std::make_unique<TK4RangeControl>();
    case ckItemLabel:
        return std::make_unique<TK4ItemLabelControl>();
    case ckItemValue:
        return std::make_unique<TK4ItemValueControl>();
    case ckItemValueByLabel:
        return std::make_unique<TK4ItemValueExControl>();
    case ckDateTime:
        return std::make_unique<TK4DateTimeControl>();
    default:
        return std::make_unique<TK4NoControl>();
    }
}

} // namespace

// ---- TK4DependancyObject ----------------------------------------------------------------------

void TK4DependancyObject::Include(std::int32_t control)
{
    if (control >= 0 && control <= kLargest)
        set_.set(control);
}

// ---- TK4BaseControl -----------------------------------------------------------------------------

void TK4BaseControl::SetValue(std::int32_t value)
{
    if (value < Min || value > Max)
        return;
    PreviousValue = Value;
    Value = value;
}

void TK4BaseControl::Load(const TControlBlock& block)
{
    Kind = block.Kind;
    Name = block.Name;
    Step = block.Step;
    Min = block.Min;
    Max = block.Max;
    IsRange = block.Kind == ckRange;
    Enabled = block.Enabled != 0 || block.LinkOwner > 0;
    Settings = block.Settings != 0;
    Hidden = block.Hidden != 0;
    Parent = controlNumber(block.Parent);
    // A value outside Min..Max leaves the control at Min.
    Value = Min;
    PreviousValue = Min;
}

void TK4BaseControl::Export(TControlBlock& block) const
{
    block.Name = Name.left(TControlBlock::kNameCapacity);
    block.Kind = Kind;
    block.HostButtonId = HostButtonId;
    block.HostMenuId = HostMenuId;
    block.Enabled = Enabled ? 1 : 0;
    block.Value = Value;
    block.PrevValue = PreviousValue;
    block.Step = Step;
    block.Min = Min;
    block.Max = Max;
    block.ActiveLink = 1;
    block.Settings = Settings ? 1 : 0;
    block.Hidden = Hidden ? 1 : 0;
    block.Parent = Parent;
}

// ---- TK4RangeControl ----------------------------------------------------------------------------

void TK4RangeControl::Load(const TControlBlock& block)
{
    TK4BaseControl::Load(block);
    Scale = block.Scale;
    Decimals = block.Decimals;
    Percent = block.Percent != 0;
    Multi = block.Multi != 0;
    ActiveLink = block.ActiveLink >= 1 && block.ActiveLink <= kLinks ? block.ActiveLink : 1;
    LinkOwner = controlNumber(block.LinkOwner);
    for (int s = 0; s < kLinks; ++s)
        Links[s] = controlNumber(block.Links[s]);
}

void TK4RangeControl::Export(TControlBlock& block) const
{
    TK4BaseControl::Export(block);
    block.Multi = Multi ? 1 : 0;
    block.Scale = Scale;
    block.Decimals = Decimals;
    block.Percent = Percent ? 1 : 0;
    block.ActiveLink = ActiveLink;
    block.LinkOwner = LinkOwner;
    block.Links = Links;
}

QString TK4RangeControl::GetDisplayText() const
{
    return drivers::rangeValueText(Value, Min, Max, Percent, Scale, Decimals);
}

// ---- TK4ItemLabelControl ------------------------------------------------------------------------

void TK4ItemLabelControl::Load(const TControlBlock& block)
{
    // Item numbers index the labels, values and rows: they stay within 1..100.
    TControlBlock bounded = block;
    bounded.Min = std::clamp(block.Min, 1, kItems);
    bounded.Max = std::clamp(block.Max, bounded.Min, kItems);
    TK4BaseControl::Load(bounded);
    if (loadsLabels_)
        ItemLabels = block.ItemLabels;
    LoadDependencies(block);
}

void TK4ItemLabelControl::LoadDependencies(const TControlBlock& block)
{
    rows_ = block.Dependencies;
    for (int item = Min; item <= Max; ++item)
        for (std::int32_t c : block.Dependencies[item - 1])
            if (c > 0)
                Dependancies[item - 1].Include(c);
}

void TK4ItemLabelControl::Export(TControlBlock& block) const
{
    TK4BaseControl::Export(block);
    block.ItemLabels = ItemLabels;
    block.Dependencies = rows_;
}

QString TK4ItemLabelControl::ItemLabel(int k) const
{
    return k >= 1 && k <= kItems ? ItemLabels[k - 1] : QString();
}

void TK4ItemLabelControl::SetValue(std::int32_t value)
{
    if (value < Min || value > Max)
        return;
    TK4BaseControl::SetValue(value);
    ApplyDependencies();
}

QString TK4ItemLabelControl::GetDisplayText() const
{
    return ItemLabel(Value);
}

void TK4ItemLabelControl::ApplyDependencies()
{
    if (Children.none() || !Owner || Value < 1 || Value > kItems)
        return;
    const TK4DependancyObject& shown = Dependancies[Value - 1];
    for (int i = 1; i <= TControlTable::kBlockCount; ++i)
        if (Children.test(i))
            Owner->SetControlEnabled(i, shown.Contains(i));
}

// ---- TK4ItemValueControl, TK4ItemValueExControl -------------------------------------------------

TK4ItemValueControl::TK4ItemValueControl()
{
    loadsLabels_ = false;
}

void TK4ItemValueControl::Load(const TControlBlock& block)
{
    TK4ItemLabelControl::Load(block);
    ItemValues = block.ItemValues;
}

void TK4ItemValueControl::Export(TControlBlock& block) const
{
    TK4ItemLabelControl::Export(block);
    block.ItemValues = ItemValues;
}

std::int32_t TK4ItemValueControl::ItemValue(int k) const
{
    return k >= 1 && k <= kItems ? ItemValues[k - 1] : 0;
}

QString TK4ItemValueControl::GetDisplayText() const
{
    return QString::number(ItemValue(Value));
}

TK4ItemValueExControl::TK4ItemValueExControl()
{
    loadsLabels_ = true;
}

QString TK4ItemValueExControl::GetDisplayText() const
{
    return ItemLabel(Value);
}

// ---- TK4DateTimeControl -------------------------------------------------------------------------

void TK4DateTimeControl::SetValue(std::int32_t value)
{
    PreviousValue = Value;
    Value = value;
}

// ---- TK4ControlsContainer -----------------------------------------------------------------------

TK4ControlsContainer::TK4ControlsContainer()
    : table_(std::make_unique<TControlTable>())
{
    controls_.push_back(std::make_unique<TK4NoControl>());
}

TK4ControlsContainer::~TK4ControlsContainer() = default;

void TK4ControlsContainer::SetUpdateCallbacks(UpdateCallback smallRange, UpdateCallback smallItem,
                                              UpdateCallback largeRange, UpdateCallback largeItem)
{
    smallRange_ = std::move(smallRange);
    smallItem_ = std::move(smallItem);
    largeRange_ = std::move(largeRange);
    largeItem_ = std::move(largeItem);
}

void TK4ControlsContainer::LoadTable(const TControlTable& table)
{
    loading_ = true;
    controls_.resize(1);
    *table_ = table;
    // Only the 50 blocks of the table can be read, however many it claims.
    const int count = std::clamp(table.ControlCount, 0, TControlTable::kBlockCount);
    for (int i = 1; i <= count; ++i) {
        const TControlBlock& block = table.Blocks[i - 1];
        std::unique_ptr<TK4BaseControl> control = makeControl(block.Kind);
        control->Owner = this;
        control->Number = i;
        control->Load(block);
        control->SetValue(block.Value);
        // The table's own record of the value before (the copy of the table gives it back).
        control->PreviousValue = block.PrevValue;
        controls_.push_back(std::move(control));
    }
    table_->ControlCount = count;
    const auto selection = [count](std::int32_t n) { return n >= 1 && n <= count ? n : 0; };
    selectedItem_ = selection(table.ButtonControl);
    selectedAnalog_ = selection(table.AuxControl);
    stepIndex_ = table.StepIndex >= 0 && table.StepIndex < TControlTable::kStepCount ? table.StepIndex : 0;
    frequency_ = table.Frequency;
    loading_ = false;

    for (int i = 1; i <= count; ++i) {
        const int p = controls_[i]->Parent;
        if (auto* parent = p <= count ? dynamic_cast<TK4ItemLabelControl*>(controls_[p].get()) : nullptr) {
            parent->Children.set(i);
            parent->HasChildren = true;
        }
    }
}

TK4BaseControl* TK4ControlsContainer::at(int control) const
{
    return HasControl(control) ? controls_[control].get() : nullptr;
}

const TK4BaseControl& TK4ControlsContainer::Control(int control) const
{
    const TK4BaseControl* c = at(control);
    return c ? *c : *controls_[0];
}

const TK4RangeControl* TK4ControlsContainer::RangeControl(int control) const
{
    return dynamic_cast<const TK4RangeControl*>(at(control));
}

const TK4ItemLabelControl* TK4ControlsContainer::ItemControl(int control) const
{
    return dynamic_cast<const TK4ItemLabelControl*>(at(control));
}

bool TK4ControlsContainer::IsGroup(int control) const
{
    const TK4RangeControl* range = RangeControl(control);
    return range && range->Multi;
}

void TK4ControlsContainer::SetControlValue(int control, std::int32_t value)
{
    TK4BaseControl* c = at(control);
    if (!c)
        return;
    if (c->Kind == ckDateTime) {
        c->SetValue(value);
        return;
    }
    if (value == c->Value)
        return;
    c->SetValue(value);
    // A value the control refused leaves the screen as it was.
    if (c->Value == value && !c->Hidden)
        RefreshControl(control);
}

void TK4ControlsContainer::SetControlEnabled(int control, bool enabled)
{
    TK4BaseControl* c = at(control);
    if (!c || c->Enabled == enabled)
        return;
    c->Enabled = enabled;
    if (!c->Hidden)
        RefreshControl(control);
}

void TK4ControlsContainer::StepControl(int control, int direction)
{
    const TK4BaseControl* c = at(control);
    if (!c || (direction != 1 && direction != -1))
        return;
    // Widened: a table from elsewhere may hold any numbers.
    const std::int64_t next = std::int64_t(c->Value) + std::int64_t(direction) * c->Step;
    if (next > c->Max || next < c->Min)
        return;
    SetControlValue(control, static_cast<std::int32_t>(next));
}

void TK4ControlsContainer::SetDisplayMode(int mode)
{
    if (mode == displayMode_ || (mode != dmSmall && mode != dmLarge))
        return;
    displayMode_ = mode;
    if (!loading_)
        RefreshAll();
}

bool TK4ControlsContainer::usableForItemButton(int control) const
{
    const TK4BaseControl* c = at(control);
    return c && drivers::isListKind(c->Kind) && !c->Settings && c->Enabled && !c->Hidden;
}

void TK4ControlsContainer::RefreshAll()
{
    if (!usableForItemButton(selectedItem_))
        for (int i = 1; i <= ControlCount(); ++i)
            if (usableForItemButton(i)) {
                selectedItem_ = i;
                break;
            }
    for (int i = 1; i <= ControlCount(); ++i)
        RefreshControl(i);
}

void TK4ControlsContainer::RefreshControl(int control)
{
    const TK4BaseControl* c = at(control);
    if (!c || c->Settings || c->Hidden)
        return;
    const UpdateCallback* callback = nullptr;
    if (displayMode_ == dmSmall)
        callback = c->IsRange ? &smallRange_ : &smallItem_;
    else if (displayMode_ == dmLarge)
        callback = c->IsRange ? &largeRange_ : &largeItem_;
    if (callback && *callback)
        (*callback)(*this, control);
}

void TK4ControlsContainer::ApplyAllDependencies()
{
    for (int i = 1; i <= ControlCount(); ++i)
        if (auto* item = dynamic_cast<TK4ItemLabelControl*>(controls_[i].get()); item && item->HasChildren)
            item->ApplyDependencies();
}

void TK4ControlsContainer::SetSelectedItemControl(int control)
{
    if (HasControl(control))
        selectedItem_ = control;
}

void TK4ControlsContainer::SetSelectedAnalogControl(int control)
{
    if (HasControl(control) || control == 0)
        selectedAnalog_ = control;
}

void TK4ControlsContainer::SetActiveLink(int group, int index)
{
    if (auto* range = dynamic_cast<TK4RangeControl*>(at(group)); range && index >= 1 && index <= kLinks)
        range->ActiveLink = index;
}

void TK4ControlsContainer::SetLocked(int control, bool locked)
{
    if (TK4BaseControl* c = at(control))
        c->Locked = locked;
}

void TK4ControlsContainer::SetHostIds(int control, int buttonId, int menuId)
{
    if (TK4BaseControl* c = at(control)) {
        c->HostButtonId = buttonId;
        c->HostMenuId = menuId;
    }
}

void TK4ControlsContainer::SetStepIndex(int index)
{
    if (index >= 0 && index < TControlTable::kStepCount)
        stepIndex_ = index;
}

QString TK4ControlsContainer::GetDisplayText(int control) const
{
    const TK4BaseControl* c = at(control);
    if (!c || c->Kind == ckDateTime || c->Kind == drivers::ckNoKind || c->Kind >= drivers::ControlKindCount)
        return {};
    return c->Name + QLatin1Char(' ') + c->GetDisplayText();
}

QString TK4ControlsContainer::GetItemLabel(int control, int item) const
{
    const TK4ItemLabelControl* c = ItemControl(control);
    return c ? c->ItemLabel(item) : QString();
}

QString TK4ControlsContainer::GetLinkName(int group, int index) const
{
    const TK4RangeControl* range = RangeControl(group);
    return range ? Control(range->Link(index)).Name : QString();
}

TControlBlock TK4ControlsContainer::ExportControl(int control) const
{
    TControlBlock block;
    if (const TK4BaseControl* c = at(control))
        c->Export(block);
    return block;
}

void TK4ControlsContainer::ImportControlValue(int control, const TControlBlock& block)
{
    const bool wasLoading = loading_;
    loading_ = true;
    SetControlValue(control, block.Value);
    loading_ = wasLoading;
}

TControlTable TK4ControlsContainer::CopyTable() const
{
    TControlTable copy = *table_;
    copy.Frequency = frequency_;
    copy.StepIndex = stepIndex_;
    copy.ButtonControl = selectedItem_;
    copy.AuxControl = selectedAnalog_;
    for (int i = 1; i <= ControlCount(); ++i) {
        const TK4BaseControl& c = *controls_[i];
        TControlBlock& block = copy.Blocks[i - 1];
        block.Value = c.Value;
        block.PrevValue = c.PreviousValue;
        block.Min = c.Min;
        block.Max = c.Max;
        block.Enabled = c.Enabled ? 1 : 0;
        if (const auto* range = dynamic_cast<const TK4RangeControl*>(&c))
            block.ActiveLink = range->ActiveLink;
    }
    return copy;
}

std::int32_t TK4ControlsContainer::Layout(int index) const
{
    return index >= 0 && index < TControlTable::kLayoutCount ? table_->Layout[index] : 0;
}

} // namespace kivo::radio

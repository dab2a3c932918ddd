#pragma once

// The detail page and the edit page of the database window, built once from the definition
// when the table opens: one item per table field after "UNIQUE", in table order, each with its
// caption (the field's display name and its role's unit). The detail page shows the current
// row read-only in purple-captioned columns; the edit page has an editor per field (a combo box
// for pick-list fields, else a line edit with the role's mask) and the role buttons: the days
// of the week, the radio's frequency and mode, flux and K index, the date and time, the place
// lookup beside the Location field. Required fields have blue bold captions.
//
// Positions come from db_panel_layout.h; masks and formats from database/definition.

#include "database/definition/db_definition.h"
#include "database/definition/db_edit_mask.h"
#include "database/definition/db_role_formats.h"
#include "platform/kdb/kdb_table.h"
#include "core/kivo4_settings.h"
#include "shell/config/k4_places.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace kivo::database {

// What a field of the open table looks like on the pages.
struct TPanelField {
    int field = -1;      // table field index
    QString name;
    int type = 0;        // the definition's type code
    int role = frNone;
    int displayWidth = 0;
    bool required = false;
    bool pickList = false;
    QString caption;     // display name + role unit
    TFieldFormat format;
};
// The fields after "UNIQUE" in table order, with their captions and formats.
QList<TPanelField> PanelFields(const kdb::Table& table, const TDBDefinition& definition, const TRoleLocale& locale);
// A row's value as the grid and the detail page show it.
QString ShownText(const kdb::Row& row, const TPanelField& field, const TRoleLocale& locale);

class TDBDetailPanel : public QWidget {
    Q_OBJECT
public:
    TDBDetailPanel(const QList<TPanelField>& fields, const TRoleLocale& locale, QWidget* parent = nullptr);
    void load(const kdb::Row& row);
    void clear();
    QLabel* valueLabel(const QString& fieldName) const;
    QLabel* captionLabel(const QString& fieldName) const;
    // The play button of the Audio field (null without one): shown by load() only while the
    // audio window is open and the row has a recording.
    QToolButton* playButton() const;
    void setAudioWindowOpen(bool open);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    struct Item {
        TPanelField field;
        QLabel* value = nullptr;
        QLabel* caption = nullptr;
        QWidget* bevel = nullptr;
        QToolButton* play = nullptr;
    };
    QList<Item> items_;
    TRoleLocale locale_;
    int laidOutHeight_ = -1;
    bool audioWindowOpen_ = false;
};

// What the role buttons of the edit page ask of the rest of the program.
struct TEditPanelServices {
    // The radio the window is linked to (0 none, 1, 2); the frequency button shows only then.
    std::function<int()> linkedRadio;
    std::function<int(int slot)> radioFrequency; // Hz, 0 when none
    std::function<int(int slot)> radioMode;      // generic mode code
    std::function<QDateTime()> utcNow;
    std::function<bool(kivo::TPropagationSettings&)> propagation;
    std::function<QList<kivo::shell::TPlaceRec>()> places;
};

class TDBEditPanel : public QWidget {
    Q_OBJECT
public:
    TDBEditPanel(const QList<TPanelField>& fields, const TDBDefinition& definition, const TRoleLocale& locale,
                 const TMaskSeparators& separators, TEditPanelServices services, QWidget* parent = nullptr);

    // Fills the editors from the table's current row (the edit buffer while editing).
    void load(kdb::Table& table);
    // Writes the editors whose text changed since load() into the edit buffer. Raises what the
    // table raises for a value its field cannot take (kivo::ConvertError ...).
    void store(kdb::Table& table);
    // The pick-list items of the combo box of field `fieldName` (no combo: nothing happens).
    void setPickItems(const QString& fieldName, const QStringList& items);
    QStringList pickListFields() const;
    // Shows the frequency button while the window is linked to a radio.
    void updateRadioButton();

    QWidget* editor(const QString& fieldName) const;
    // The editor's text as it would be stored (mask blanks and unsaved literals taken out).
    QString editorText(const QString& fieldName) const;
    void setEditorText(const QString& fieldName, const QString& text);
    QLabel* captionLabel(const QString& fieldName) const;
    QToolButton* button(const QString& objectName) const;
    QComboBox* placeLookup() const { return placeLookup_; }
    QListWidget* daysList() const { return daysList_; }

    // The role buttons' actions.
    void readFrequencyFromRadio();
    void readFluxFromKivo();
    void readDateFromComputer();
    void showDaysList();
    void showPlaceLookup();
    void placeChosen(int index);
    // "Press to Edit Text" beside a long text field: the text viewer, editable, captioned
    // "Edit <field>"; OK writes its text into the editor. The viewer is given back, shown.
    QWidget* EditLongText(const QString& fieldName);

private:
    struct Item {
        TPanelField field;
        TEditMask mask;
        QWidget* editor = nullptr;
        QLabel* caption = nullptr;
        QString loaded;
        QList<QWidget*> buttons;
    };
    const Item* itemOfRole(int role) const;
    Item* itemOf(const QString& fieldName);
    const Item* itemOf(const QString& fieldName) const;
    QString textOf(const Item& item) const;
    void setTextOf(Item& item, const QString& text);
    QToolButton* addButton(Item& item, const QString& name, const QString& text, const QString& hint);
    void layoutItems();

    QList<Item> items_;
    TDBDefinition definition_;
    TRoleLocale locale_;
    TEditPanelServices services_;
    QToolButton* radioButton_ = nullptr;
    QComboBox* placeLookup_ = nullptr;
    QListWidget* daysList_ = nullptr;
    QList<kivo::shell::TPlaceRec> places_;
};

} // namespace kivo::database

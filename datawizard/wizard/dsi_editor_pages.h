#pragma once

// The four definition editor pages of the wizard: fields, indices, roles, modes. Each shows
// what the definition editor (datawizard/core/definition_editor.h) gives and hands every
// change to it; the rules are the editor's, the pages only keep the widgets in step.

#include "datawizard/core/definition_editor.h"

#include <QMessageBox>
#include <QWizardPage>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

namespace kivo::dsi {

// What the pages share: the editor, an action run on arrival before the page fills itself,
// and the way a message reaches the user.
class TEditorPage : public QWizardPage {
    Q_OBJECT
public:
    TEditorPage(TDefinitionEditor& editor, QWidget* parent = nullptr);

    std::function<void()> arrive;
    std::function<void(QMessageBox::Icon icon, const QString& text)> tell;

    void initializePage() override;
    // Shows the editor's state afresh.
    virtual void fill() = 0;

protected:
    TDefinitionEditor& editor_;
    bool filling_ = false;
};

class TFieldsPage : public TEditorPage {
    Q_OBJECT
public:
    explicit TFieldsPage(TDefinitionEditor& editor, QWidget* parent = nullptr);
    void fill() override;

    // Told after two entries swapped places (the up and down buttons).
    std::function<void(int a, int b)> swapped;
    // A panel shown below the editor (a custom import's sample of its source); null: none.
    void setSourcePanel(QWidget* panel);

private:
    void showDetails();
    void itemChanged(QListWidgetItem* item);
    void move(bool up);
    int current() const;

    QListWidget* ckListSelectFields_;
    QLineEdit* edFieldName_;
    QLineEdit* edDisplayName_;
    QComboBox* cbChangeFieldType_;
    QLabel* lblLength_;
    QLineEdit* edLength_;
    QCheckBox* ckDisplayField_;
    QCheckBox* ckPickList_;
    QCheckBox* ckRequired_;
    QToolButton* btnUpSF_;
    QToolButton* btnDownSF_;
    QVBoxLayout* outer_;
};

class TIndicesPage : public TEditorPage {
    Q_OBJECT
public:
    explicit TIndicesPage(TDefinitionEditor& editor, QWidget* parent = nullptr);
    void initializePage() override;
    void fill() override;

private:
    void fillCandidates(int keep);
    void moveCandidate(bool up);

    QListWidget* ckListFieldsToIndex_;
    QListWidget* ckListFieldsForIndex_;
    QToolButton* btnUpIndex_;
    QToolButton* btnDownIndex_;
};

class TRolesPage : public TEditorPage {
    Q_OBJECT
public:
    explicit TRolesPage(TDefinitionEditor& editor, QWidget* parent = nullptr);
    void initializePage() override;
    bool isComplete() const override;
    void fill() override;

    // Told the table field the selected role is given ("" none), for a custom import's view
    // of its sample.
    std::function<void(const QString& fieldName)> roleFieldShown;
    // A view shown beside the role list (a custom import's one-field sample); null: none.
    void setSampleView(QWidget* view);

private:
    void showSelection();
    int currentRole() const;
    void changed();

    QTreeWidget* listControlFunctions_;
    QComboBox* cbAssociatedField_;
    QGroupBox* rgAssociatedFieldType_;
    QVBoxLayout* formatLayout_;
    QButtonGroup* formatButtons_;
    QCheckBox* ckLookupLocation_;
    QLabel* lblRolesMissing_; // what keeps Next from being offered
    QVBoxLayout* sideLayout_ = nullptr;
};

class TModesPage : public TEditorPage {
    Q_OBJECT
public:
    explicit TModesPage(TDefinitionEditor& editor, QWidget* parent = nullptr);
    void fill() override;

    // "Please wait ..." and a bar while the modes are read from a source; hidden when maximum is
    // negative.
    void showWait(qint64 maximum);
    void waitAt(qint64 value);

private:
    void showSelection();

    QTreeWidget* listModes_;
    QLabel* lblGenericMode_;
    QComboBox* cbModes_;
    QLabel* lblWait_;
    QProgressBar* pbWait_;
};

} // namespace kivo::dsi

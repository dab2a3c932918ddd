#pragma once

// A page of a QWizard whose checks are the wizard's own: what Next asks before it leaves the
// page (`validate`), whether Next is offered at all (`complete`), what runs as the page comes
// up (`initialize`) and as Back leaves it (`cleanup`). A wizard calls changed() whenever a
// control that the page's check reads has changed, so that Next follows at once.

#include <QWizardPage>

#include <functional>

namespace kivo {

class TWizardPage : public QWizardPage {
public:
    using QWizardPage::QWizardPage;

    std::function<bool()> validate;
    std::function<bool()> complete;
    std::function<void()> initialize;
    std::function<void()> cleanup;

    bool validatePage() override { return validate ? validate() : true; }
    bool isComplete() const override { return complete ? complete() : true; }
    void initializePage() override
    {
        if (initialize)
            initialize();
    }
    void cleanupPage() override
    {
        if (cleanup)
            cleanup();
        else
            QWizardPage::cleanupPage();
    }
    void changed() { emit completeChanged(); }
};

} // namespace kivo

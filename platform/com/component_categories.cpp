#include "platform/com/component_categories.h"

#include "platform/com/class_registry.h"

namespace kivo::com {

namespace {

class ComponentCategoriesManager final : public ComImplements<ICatRegister, ICatInformation> {
public:
    HRESULT RegisterCategories(const QList<CATEGORYINFO>& categories) override
    {
        return guarded([&] {
            for (const CATEGORYINFO& c : categories)
                ClassRegistry().registerCategory(c.catid, c.lcid, c.szDescription);
        });
    }
    HRESULT UnRegisterCategories(const QList<QUuid>& catids) override
    {
        return guarded([&] {
            for (const QUuid& c : catids)
                ClassRegistry().unregisterCategory(c);
        });
    }
    HRESULT RegisterClassImplCategories(const QUuid& clsid, const QList<QUuid>& catids) override
    {
        return guarded([&] { ClassRegistry().registerClassCategories(clsid, catids); });
    }
    HRESULT UnRegisterClassImplCategories(const QUuid& clsid, const QList<QUuid>& catids) override
    {
        return guarded([&] { ClassRegistry().unregisterClassCategories(clsid, catids); });
    }
    HRESULT EnumClassesOfCategories(const QList<QUuid>& implemented, const QList<QUuid>& required, int maxCount,
                                    QList<QUuid>* clsids) override
    {
        if (!clsids)
            return E_POINTER;
        return guarded([&]() -> HRESULT {
            QList<QUuid> found = ClassRegistry().classesOfCategories(implemented, required);
            if (maxCount >= 0 && found.size() > maxCount)
                found.resize(maxCount);
            *clsids = found;
            return found.isEmpty() ? S_FALSE : S_OK;
        });
    }
    HRESULT GetCategoryDesc(const QUuid& catid, std::uint32_t lcid, QString* description) override
    {
        if (!description)
            return E_POINTER;
        return guarded([&]() -> HRESULT {
            const auto d = ClassRegistry().categoryDescription(catid, lcid);
            if (!d)
                return E_INVALIDARG;
            *description = *d;
            return S_OK;
        });
    }
    HRESULT IsClassOfCategories(const QUuid& clsid, const QList<QUuid>& implemented, const QList<QUuid>& required) override
    {
        return guarded([&]() -> HRESULT {
            const QList<QUuid> has = ClassRegistry().implementedCategories(clsid);
            for (const QUuid& r : required)
                if (!has.contains(r))
                    return S_FALSE;
            if (implemented.isEmpty())
                return S_OK;
            for (const QUuid& i : implemented)
                if (has.contains(i))
                    return S_OK;
            return S_FALSE;
        });
    }
};

} // namespace

IUnknown* makeComponentCategoriesManager()
{
    return static_cast<ICatRegister*>(new ComponentCategoriesManager);
}

} // namespace kivo::com

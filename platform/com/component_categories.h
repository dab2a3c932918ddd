#pragma once

// The component-categories manager: the standard class that registers categories and the
// classes that implement them (ICatRegister) and finds the classes of a category
// (ICatInformation). Hosts and plug-ins create it by its class id like any other class.

#include "platform/com/com_object.h"

#include <QList>

namespace kivo::com {

inline constexpr QUuid CLSID_StdComponentCategoriesMgr{0x0002E005, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

struct CATEGORYINFO {
    QUuid catid;
    std::uint32_t lcid = 0;
    QString szDescription; // at most 127 characters
};

struct ICatRegister : IUnknown {
    static constexpr QUuid IID{0x0002E012, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

    virtual HRESULT RegisterCategories(const QList<CATEGORYINFO>& categories) = 0;
    virtual HRESULT UnRegisterCategories(const QList<QUuid>& catids) = 0;
    virtual HRESULT RegisterClassImplCategories(const QUuid& clsid, const QList<QUuid>& catids) = 0;
    virtual HRESULT UnRegisterClassImplCategories(const QUuid& clsid, const QList<QUuid>& catids) = 0;

protected:
    ~ICatRegister() = default;
};

struct ICatInformation : IUnknown {
    static constexpr QUuid IID{0x0002E013, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

    // The classes that implement any of `implemented` and all of `required`, at most
    // `maxCount` of them (the enumerator's one fetch).
    virtual HRESULT EnumClassesOfCategories(const QList<QUuid>& implemented, const QList<QUuid>& required,
                                            int maxCount, QList<QUuid>* clsids) = 0;
    virtual HRESULT GetCategoryDesc(const QUuid& catid, std::uint32_t lcid, QString* description) = 0;
    virtual HRESULT IsClassOfCategories(const QUuid& clsid, const QList<QUuid>& implemented, const QList<QUuid>& required) = 0;

protected:
    ~ICatInformation() = default;
};

// A new categories manager on the current user's class registry.
IUnknown* makeComponentCategoriesManager();

} // namespace kivo::com

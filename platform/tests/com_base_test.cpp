#include "platform/com/com_object.h"

#include <gtest/gtest.h>

using namespace kivo::com;

TEST(ComGuid, RegistryFormHasBracesAndUpperCase)
{
    const auto id = guidFromString("{3a7d1000-7634-11d4-8fe6-0000b456ad69}");
    ASSERT_TRUE(id);
    EXPECT_EQ(guidToString(*id), "{3A7D1000-7634-11D4-8FE6-0000B456AD69}");
}

TEST(ComGuid, OtherFormsAreRefused)
{
    for (const char* text : {"", "3A7D1000-7634-11D4-8FE6-0000B456AD69", "{3A7D1000-7634-11D4-8FE6-0000B456AD6}",
                             "{3A7D1000-7634-11D4-8FE6-0000B456AD69", "{3A7D1000_7634-11D4-8FE6-0000B456AD69}",
                             "{3A7D1000-7634-11D4-8FE6-0000B456AD6G}", "{../../etc/passwd}",
                             "{3A7D1000-7634-11D4-8FE6-0000B456AD69}\n", " {3A7D1000-7634-11D4-8FE6-0000B456AD69}",
                             "{3A7D10007-634-11D4-8FE6-0000B456AD69}", "{3A7D1000-7634-11D4-8FE6-0000B456AD69}}"})
        EXPECT_FALSE(guidFromString(text)) << text;
}

TEST(ComResult, CodesAndTexts)
{
    EXPECT_TRUE(succeeded(S_OK));
    EXPECT_TRUE(succeeded(S_FALSE));
    EXPECT_TRUE(failed(E_FAIL));
    EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
    EXPECT_EQ(hresultText(E_FAIL), "0x80004005 (E_FAIL)");
    EXPECT_EQ(hresultText(hresult(0x80001234)), "0x80001234");
}

TEST(ComResult, ErrorsBecomeResults)
{
    EXPECT_EQ(guarded([] { throw kivo::RangeError("x"); }), E_INVALIDARG);
    EXPECT_EQ(guarded([] { throw kivo::InOutError("x"); }), E_WRITEFAULT);
    EXPECT_EQ(guarded([] { throw ComError(CLASS_E_CLASSNOTAVAILABLE, "x"); }), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(guarded([] { throw std::runtime_error("x"); }), E_FAIL);
    EXPECT_EQ(guarded([] { throw 42; }), E_UNEXPECTED);
    EXPECT_EQ(guarded([] {}), S_OK);
    EXPECT_EQ(guarded([]() -> HRESULT { return S_FALSE; }), S_FALSE);
    QString seen;
    guarded([] { throw kivo::OperationError("bad name"); }, [&](const std::exception& e) { seen = e.what(); });
    EXPECT_EQ(seen, "bad name");
}

namespace {
struct IFoo : IUnknown {
    static constexpr QUuid IID{0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    virtual int foo() = 0;

protected:
    ~IFoo() = default;
};
struct IBar : IUnknown {
    static constexpr QUuid IID{0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56};
    virtual int bar() = 0;

protected:
    ~IBar() = default;
};
class FooBar : public ComImplements<IFoo, IBar> {
public:
    explicit FooBar(bool* gone)
        : gone_(gone)
    {
    }
    ~FooBar() override { *gone_ = true; }
    int foo() override { return 1; }
    int bar() override { return 2; }

private:
    bool* gone_;
};
} // namespace

TEST(ComObject, ReferencesQueriesAndTheLastReleaseFreesTheObject)
{
    bool gone = false;
    const long before = ModuleCount::objects();
    {
        ComPtr<IFoo> foo(new FooBar(&gone));
        EXPECT_EQ(ModuleCount::objects(), before + 1);
        ComPtr<IBar> bar = foo.as<IBar>();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->bar(), 2);
        ComPtr<IUnknown> u1 = foo.as<IUnknown>();
        ComPtr<IUnknown> u2 = bar.as<IUnknown>();
        EXPECT_EQ(u1.get(), u2.get()); // one identity
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(foo->QueryInterface(QUuid{0x99999999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(foo->QueryInterface(IFoo::IID, nullptr), E_POINTER);
        foo = nullptr;
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(ModuleCount::objects(), before);
}

TEST(ComObject, ClassFactoryMakesObjectsAndLocksTheServer)
{
    bool gone = false;
    ComPtr<IClassFactory> factory(new ClassFactory([&] { return static_cast<IFoo*>(new FooBar(&gone)); }));
    ComPtr<IBar> bar;
    ASSERT_EQ(factory->CreateInstance(nullptr, IBar::IID, bar.put()), S_OK);
    EXPECT_EQ(bar->bar(), 2);
    ComPtr<IUnknown> outer = bar.as<IUnknown>();
    ComPtr<IFoo> foo;
    EXPECT_EQ(factory->CreateInstance(outer.get(), IFoo::IID, foo.put()), CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(ModuleCount::canUnload());
    bar = nullptr;
    outer = nullptr;
    EXPECT_TRUE(gone);
    factory->LockServer(true);
    factory = nullptr;
    EXPECT_FALSE(ModuleCount::canUnload());
    ModuleCount::unlock();
    EXPECT_TRUE(ModuleCount::canUnload());
}

TEST(ComOwnedCopy, LiteralsAreCopiedOwnedTextIsShared)
{
    const QString literal = QStringLiteral("Kivo Test Receiver");
    const QString fromLiteral = kivo::com::ownedCopy(literal);
    EXPECT_EQ(fromLiteral, literal);
    EXPECT_NE(fromLiteral.constData(), literal.constData()); // the characters live elsewhere now
    const QString owned = literal + QStringLiteral("!");
    EXPECT_EQ(kivo::com::ownedCopy(owned).constData(), owned.constData());
    EXPECT_TRUE(kivo::com::ownedCopy(QString()).isNull());

    const QByteArray bytes = QByteArrayLiteral("OFF\r");
    const QByteArray fromBytes = kivo::com::ownedCopy(bytes);
    EXPECT_EQ(fromBytes, bytes);
    EXPECT_NE(fromBytes.constData(), bytes.constData());
    const QByteArray ownedBytes = bytes + "x";
    EXPECT_EQ(kivo::com::ownedCopy(ownedBytes).constData(), ownedBytes.constData());
}

/*
 * Wraps a draw device in a script object whose native instance holds the pointer.
 * NewDrawDeviceObject makes a class object, has it create one instance, finds the native part
 * through the class ID and stores the device there. From then on the instance owns the device and
 * ends it on invalidation or destruction, whichever comes first.
 */
#include "tests/core/visual/common/MOXDrawDeviceObject.h"

#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELRef.h"

#include <cstdint>
#include <utility>

namespace MOXTest {

using namespace MOX;
using namespace ZEL;

namespace {

class tDeviceInstance final : public tZELNativeInstance
{
public:
    ~tDeviceInstance() override { End(); }
    void Invalidate() override { End(); }
    // The pointer is emptied before Destruct runs, so the destructor's call after Invalidate finds
    // null and does nothing.
    void End()
    {
        if (iMOXDrawDevice* device = std::exchange(Device, nullptr)) device->Destruct();
    }
    iMOXDrawDevice* Device = nullptr;
};

class tDeviceClass final : public tZELNativeClass
{
public:
    tDeviceClass() : tZELNativeClass(u"TestDrawDevice")
    {
        SetClassID(ClassID());
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(ClassID(), n, p, o);
        });
        RegisterProperty(
                u"interface",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return ZELWithNativeInstance<tDeviceInstance>(
                            o, ClassID(), [r](tDeviceInstance* instance) {
                                if (r)
                                    *r = static_cast<zel_int64>(
                                            reinterpret_cast<std::intptr_t>(instance->Device));
                                return ZEL_R_OK;
                            });
                },
                nullptr);
    }
    static zel_int32 ClassID()
    {
        // Registered on the first call only; class objects made later share the id, so their
        // instances are all found by it.
        static const zel_int32 id = ZELRegisterNativeClass(u"TestDrawDevice");
        return id;
    }

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tDeviceInstance; }
};

} // namespace

iZELDispatch2* NewDrawDeviceObject(iMOXDrawDevice* device)
{
    const tZELRef<tZELNativeClass> cls = tZELRef<tZELNativeClass>::Adopt(new tDeviceClass);
    iZELDispatch2* object = nullptr;
    if (cls->NewInstance(0, nullptr, nullptr, &object, 0, nullptr, cls.Get()) < 0 || !object) {
        // The device is ended on failure too, so the caller gives it up whether or not an object
        // comes back.
        device->Destruct();
        return nullptr;
    }
    iZELNativeInstance* instance = nullptr;
    (void)object->AccessNativeInstance(ZEL_NIR_GET, tDeviceClass::ClassID(), &instance);
    static_cast<tDeviceInstance*>(instance)->Device = device;
    return object;
}

} // namespace MOXTest

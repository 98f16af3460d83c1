// Native classes: engine classes written in C++ that scripts use like their
// own classes.
//
// A native class is a class object (derived from tZELNativeClass) whose
// members are method, constructor and property objects calling C++
// callbacks, and a native instance class (derived from tZELNativeInstance)
// holding the engine-side state of one script object. Applying the class to a
// script object (what `new` does, and what a script class derived from the
// native one does) attaches a new native instance under the class's ID and
// copies the class's non-static members into the object, bound to it. Every
// native class of the system and of plug-ins is written by the same seven
// steps:
//
//   // 1. A class object and a native instance class.
//   class tZELNI_Counter : public tZELNativeInstance
//   {
//   public:
//       zel_int Construct(zel_int numparams, tZELVariant** params, iZELDispatch2*) override
//       {
//           Value = numparams >= 1 ? params[0]->AsInteger() : 0;
//           return ZEL_R_OK;
//       }
//       zel_int64 Value = 0;
//   };
//
//   class tZELNC_Counter : public tZELNativeClass
//   {
//   public:
//       tZELNC_Counter() : tZELNativeClass(u"Counter")
//       {
//           // 2. The class ID, once per process.
//           if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"Counter");
//           SetClassID(ClassID);
//           // 3. The constructor, under the class name, static.
//           // 5. Its callback constructs the object's native instance.
//           RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
//               return ZELConstructNativeInstance(ClassID, n, p, o);
//           });
//           // 4. Methods and properties (ZEL_F_STATIC for class-level ones).
//           // 6. Their callbacks work on the native instance of this.
//           RegisterMethod(u"inc", [](tZELVariant* r, zel_int n, tZELVariant** p,
//                                     iZELDispatch2* o) {
//               return ZELWithNativeInstance<tZELNI_Counter>(o, ClassID, [&](auto* ni) {
//                   ni->Value += n >= 1 ? p[0]->AsInteger() : 1;
//                   if (r) *r = ni->Value;
//                   return ZEL_R_OK;
//               });
//           });
//           RegisterProperty(u"value", [](tZELVariant* r, iZELDispatch2* o) {
//               tZELNI_Counter* ni; // the same without the helper
//               if (zel_int hr = ZELGetNativeInstance(o, ClassID, ni); hr < 0) return hr;
//               *r = ni->Value;
//               return ZEL_R_OK;
//           }, nullptr); // read-only: writes answer ZEL_R_ACCESS_DENIED
//       }
//       static inline zel_int32 ClassID = -1;
//
//   protected:
//       iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_Counter; }
//   };
//
//   // 7. The creator stores the class object in the global object.
//   tZELNativeClass* cls = new tZELNC_Counter;
//   tZELVariant value(static_cast<iZELDispatch2*>(cls));
//   cls->Release();
//   global->SetMember(ZEL_F_CREATE, u"Counter", nullptr, &value, global);
//
// A class whose instances must run code when they are invalidated registers an
// instance method "finalize" (the native instance is told through its own
// Invalidate as well). A native instance must stand being called before
// Construct: a class can be applied without its constructor running.

#pragma once

#include "script/runtime/ZELCustomObject.h"

namespace ZEL {

class tZELNativeInstance : public iZELNativeInstance
{
public:
    zel_int Construct(zel_int, tZELVariant**, iZELDispatch2*) override { return ZEL_R_OK; }
    void Invalidate() override {}
    void Destroy() override { delete this; }
};

// ----- callbacks and member objects

using tZELNativeClassMethodCallback = zel_int (*)(tZELVariant* result, zel_int numparams,
                                                  tZELVariant** params, iZELDispatch2* objthis);
using tZELNativeClassPropertyGetCallback = zel_int (*)(tZELVariant* result, iZELDispatch2* objthis);
using tZELNativeClassPropertySetCallback = zel_int (*)(const tZELVariant* param,
                                                       iZELDispatch2* objthis);

// A method: called without a name and with a this object, it clears the result
// and answers its callback's answer.
class tZELNativeClassMethod : public tZELDispatch
{
public:
    explicit tZELNativeClassMethod(tZELNativeClassMethodCallback callback);
    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override;
    zel_int IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                         const zel_char* className, iZELDispatch2* objthis) override;

protected:
    ~tZELNativeClassMethod() override;

    tZELNativeClassMethodCallback Callback;
};

// A constructor: a method that may also be called without a this object.
class tZELNativeClassConstructor : public tZELNativeClassMethod
{
public:
    using tZELNativeClassMethod::tZELNativeClassMethod;
    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override;

protected:
    ~tZELNativeClassConstructor() override = default;
};

// A property: GetMember and SetMember without a name run the getter and the
// setter on the this object.
class tZELNativeClassProperty : public tZELDispatch
{
public:
    tZELNativeClassProperty(tZELNativeClassPropertyGetCallback getter,
                            tZELNativeClassPropertySetCallback setter);
    zel_int GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint, tZELVariant* result,
                      iZELDispatch2* objthis) override;
    zel_int SetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                      const tZELVariant* param, iZELDispatch2* objthis) override;
    zel_int IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                         const zel_char* className, iZELDispatch2* objthis) override;

    // Registered without a setter: what the class reference lists as read-only.
    bool IsReadOnly() const;

protected:
    ~tZELNativeClassProperty() override;

private:
    tZELNativeClassPropertyGetCallback Getter;
    tZELNativeClassPropertySetCallback Setter;
};

// New member objects, one reference for the caller.
iZELDispatch2* ZELCreateNativeClassMethod(tZELNativeClassMethodCallback callback);
iZELDispatch2* ZELCreateNativeClassConstructor(tZELNativeClassMethodCallback callback);
iZELDispatch2* ZELCreateNativeClassProperty(tZELNativeClassPropertyGetCallback getter,
                                            tZELNativeClassPropertySetCallback setter);

// The accessors of a write-only or read-only property: ZEL_R_ACCESS_DENIED.
zel_int ZELNativeClassDenyRead(tZELVariant* result, iZELDispatch2* objthis);
zel_int ZELNativeClassDenyWrite(const tZELVariant* param, iZELDispatch2* objthis);

// ----- the class object

class tZELNativeClass : public tZELCustomObject
{
public:
    explicit tZELNativeClass(const tZELString& name);

    // With a name, the class's own members; without one, applies the class to
    // objthis (adds the class name, attaches a native instance, copies the
    // non-static members bound to objthis).
    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override;
    // A new instance: CreateBaseObject, the class applied, the constructor
    // (the member named like the class) called.
    zel_int NewInstance(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                        iZELDispatch2** result, zel_int numparams, tZELVariant** params,
                        iZELDispatch2* objthis) override;
    zel_int IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                         const zel_char* className, iZELDispatch2* objthis) override;

    // Slot 32: the native instance for a new instance (none in the base).
    virtual iZELNativeInstance* CreateNativeInstance();
    // Slot 33: the plain object that becomes the instance (one reference).
    virtual iZELDispatch2* CreateBaseObject();

    zel_int32 GetClassID() const { return ClassID; }
    void SetClassID(zel_int32 id) { ClassID = id; }
    const tZELString& GetNativeClassName() const { return ClassName; }

    // ----- registration (ZELNativeClassRegisterNCM under this class's name)
    // The constructor, under the class name, static.
    void RegisterConstructor(tZELNativeClassMethodCallback callback);
    // flags: 0 for members of instances, ZEL_F_STATIC for class-level ones.
    void RegisterMethod(const zel_char* name, tZELNativeClassMethodCallback callback,
                        zel_uint32 flags = 0);
    // A null getter or setter makes the property write-only or read-only.
    void RegisterProperty(const zel_char* name, tZELNativeClassPropertyGetCallback getter,
                          tZELNativeClassPropertySetCallback setter, zel_uint32 flags = 0);

protected:
    ~tZELNativeClass() override;
    void Finalize() override;

private:
    zel_int ApplyTo(iZELDispatch2* object);

    zel_int32 ClassID = -1;
    tZELString ClassName;
};

// ----- the class-name registry: dense IDs from 0 in the order of first
// registration, for the life of the process

zel_int32 ZELRegisterNativeClass(const zel_char* name);
// -1 for a name never registered.
zel_int32 ZELFindNativeClassID(const zel_char* name);
// Null for an ID outside the registry.
const zel_char* ZELFindNativeClassName(zel_int32 id);

// Stores a member object in the class under the name (flags |
// ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY), taking over the caller's reference.
void ZELNativeClassRegisterNCM(tZELNativeClass* cls, const zel_char* name, iZELDispatch2* member,
                               const zel_char* className, tZELNativeInstanceType kind,
                               zel_uint32 flags);
void ZELNativeClassSetClassID(tZELNativeClass* cls, zel_int32 id);

// ----- the callbacks' side of the protocol

// The body of a constructor callback: constructs the native instance of the
// class attached to objthis; ZEL_R_NATIVE_CLASS_CRASH when it has none.
zel_int ZELConstructNativeInstance(zel_int32 classId, zel_int numparams, tZELVariant** params,
                                   iZELDispatch2* objthis);

// The native instance of the class attached to objthis, for method and
// property callbacks: ZEL_R_NATIVE_CLASS_CRASH (and null) for a null objthis
// or an object the class was not applied to.
[[nodiscard]] zel_int ZELGetNativeInstance(iZELDispatch2* objthis, zel_int32 classId,
                                           iZELNativeInstance*& instance);

template <typename T>
[[nodiscard]] zel_int ZELGetNativeInstance(iZELDispatch2* objthis, zel_int32 classId, T*& instance)
{
    iZELNativeInstance* ni = nullptr;
    const zel_int hr = ZELGetNativeInstance(objthis, classId, ni);
    instance = static_cast<T*>(ni);
    return hr;
}

// The usual body of a method or property callback: func(instance) on the
// native instance (of type T) attached to objthis, answering func's answer,
// or ZEL_R_NATIVE_CLASS_CRASH when objthis has none.
template <typename T, typename FuncT>
zel_int ZELWithNativeInstance(iZELDispatch2* objthis, zel_int32 classId, FuncT&& func)
{
    T* instance = nullptr;
    if (const zel_int hr = ZELGetNativeInstance(objthis, classId, instance); hr < 0) return hr;
    return func(instance);
}

} // namespace ZEL

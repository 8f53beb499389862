// Weak references: non-owning pointers to scene objects that read null once their target is destroyed.
//
// A referent (a gob, a scene, a light) holds a WeakRefList: the addresses of the references that point at
// it now. Its destructor writes null into each of them. A reference registers on Assign and unregisters on
// Assign to another target, on Release and in its own destructor, so every non-null reference is listed
// exactly once in its target's list. Code that calls out into something that may destroy an object it
// still needs takes a local WeakRef first and checks it after the call.
//
// One thread: lists and references are touched only by the game thread.
#pragma once

#include "base/enginearray.h"

class WeakRefBase;

// The references that point at one object. The referent's destructor clears them (last to first).
class WeakRefList
{
public:
    WeakRefList() = default;
    WeakRefList(const WeakRefList&) = delete;
    WeakRefList& operator=(const WeakRefList&) = delete;
    ~WeakRefList();

    int32_t GetCount() const { return m_aRefs.count; }

private:
    friend class WeakRefBase;
    EngineArray<WeakRefBase*> m_aRefs;
};

// The untyped reference; WeakRef<T> gives it its type.
class WeakRefBase
{
public:
    WeakRefBase() = default;
    WeakRefBase(const WeakRefBase&) = delete;
    WeakRefBase& operator=(const WeakRefBase&) = delete;
    ~WeakRefBase() { Release(); }

    // Unregisters from the current target (the pointer itself stays as it is, as the target may still be
    // read by the holder until it forgets it). Nothing for a null reference.
    void Release();

protected:
    // Moves the registration from the old target's list to the new one's (re-assigning the same target
    // moves its entry to the end). A null list is a null target.
    void AssignTo(void* target, WeakRefList* list);

    void* m_pTarget = nullptr;

private:
    friend class WeakRefList;
    WeakRefList* m_pList = nullptr;
};

// A weak reference to a T, which must offer `WeakRefList& GetWeakRefList()`.
template <class T> class WeakRef : public WeakRefBase
{
public:
    WeakRef() = default;
    explicit WeakRef(T* target) { Assign(target); }

    WeakRef& Assign(T* target)
    {
        AssignTo(target, target ? &target->GetWeakRefList() : nullptr);
        return *this;
    }

    T* Get() const { return static_cast<T*>(m_pTarget); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return m_pTarget != nullptr; }
};

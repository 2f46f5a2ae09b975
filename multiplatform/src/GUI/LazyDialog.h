#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A dialog that is built the first time it is used, so start-up builds only what it shows.
// Copies share one dialog. A plain pointer converts to a dialog that is built already (or to
// none, for a null pointer).
template<class T> class LazyDialog
{
public:
    using Factory = std::function<T *()>;

    LazyDialog()
        : m_slot(std::make_shared<Slot>())
    { }
    LazyDialog(std::nullptr_t)
        : LazyDialog()
    { }
    LazyDialog(T *built)
        : LazyDialog()
    {
        m_slot->object = built;
        m_slot->made = true;
    }
    explicit LazyDialog(Factory make)
        : LazyDialog()
    {
        m_slot->make = std::move(make);
    }

    // The dialog, built now if it was not yet. While its factory runs, the dialog is null: code
    // that its construction reaches finds no dialog rather than building a second one.
    T *get() const
    {
        Slot &slot = *m_slot;
        if (!slot.made && slot.make) {
            slot.made = true;
            const Factory make = std::move(slot.make);
            slot.make = nullptr;
            slot.object = make();
            const auto hooks = std::move(slot.onBuild);
            slot.onBuild.clear();
            if (slot.object) {
                for (const auto &hook : hooks)
                    hook(slot.object);
            }
        }
        return slot.object;
    }
    T *operator->() const { return get(); }

    // The dialog if it exists already; never builds it.
    T *built() const { return m_slot->object; }

    // True when there is a dialog or a way to build one.
    explicit operator bool() const { return m_slot->object || m_slot->make; }

    // Runs hook right after the factory has built the dialog; never for a dialog that exists
    // already (it was handed in built, or built before).
    void onBuild(std::function<void(T *)> hook) const
    {
        if (!m_slot->object && (m_slot->make || m_slot->made))
            m_slot->onBuild.push_back(std::move(hook)); // also for a build under way
    }

private:
    struct Slot
    {
        T *object = nullptr;
        Factory make;
        bool made = false;
        std::vector<std::function<void(T *)>> onBuild;
    };
    std::shared_ptr<Slot> m_slot;
};

#pragma once

#include <typeindex>

#include "engine/App.h"
#include "engine/Scene.h"

namespace engine {

// A controller with one instance per app, reachable as `T::Instance()` for the app whose work
// runs now. A screen's controller is replaced by the next copy that screen brings.
template <typename T>
class Controller : public Behaviour {
public:
    static T* Instance() {
        static const std::size_t slot = App::InstanceSlot(typeid(T));
        App* current = App::CurrentOrNull();
        return current ? static_cast<T*>(current->FindInstance(slot)) : nullptr;
    }

protected:
    bool Admit() override {
        app().SetInstance(typeid(T), this);
        return true;
    }
    void Retire() override { app().ClearInstance(typeid(T), this); }
};

// A controller that lives for the whole run of the app and survives every change of screen.
// When a later screen brings a second copy, that copy destroys its node at once (before its
// Awake), so the first instance and its state stay.
template <typename T>
class KeptController : public Behaviour {
public:
    static T* Instance() {
        static const std::size_t slot = App::InstanceSlot(typeid(T));
        App* current = App::CurrentOrNull();
        return current ? static_cast<T*>(current->FindInstance(slot)) : nullptr;
    }

protected:
    bool Admit() override {
        if (app().FindInstance(typeid(T)) != nullptr) return false;
        app().SetInstance(typeid(T), this);
        Node* top = &node();
        while (top->Parent() != nullptr && top->Parent()->Parent() != nullptr) top = top->Parent();
        top->keepAcrossScreens = true;
        return true;
    }
    void Retire() override { app().ClearInstance(typeid(T), this); }
};

}  // namespace engine

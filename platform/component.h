// The base of the components: a name, an owner that knows its components,
// and the state "loading its stored settings".
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace kfx::platform {

enum TOperation { opInsert, opRemove };

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    // The components this one owns, in the order they were made. Ownership
    // here means registration: a component leaves its owner's list when it
    // is destroyed; the owner does not destroy it.
    const std::vector<TComponent*>& Components() const { return components_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // True while the component's stored settings are being applied.
    bool Loading() const { return loading_; }
    void SetLoading(bool loading) { loading_ = loading; }

protected:
    // Told when a component joins this one's owner (opInsert), and when any
    // component made on the same thread goes away (opRemove), so that
    // references to it can be dropped. A component is used on the thread
    // that makes it; one on another thread (a batch conversion's) may be
    // going away at the same moment and is not to be called.
    virtual void Notification(TComponent* component, TOperation operation);
    // Tells the owner and its components that this component has joined.
    // Called at the end of the constructor of a class that others look for,
    // once the object is of that class.
    void NotifyInserted();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    std::string name_;
    bool loading_ = false;
    std::thread::id thread_ = std::this_thread::get_id();
};

} // namespace kfx::platform

using TComponent = kfx::platform::TComponent;
using kfx::platform::TOperation;
using kfx::platform::opInsert;
using kfx::platform::opRemove;

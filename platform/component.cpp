#include "platform/component.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace kfx::platform {

namespace {
// Every live component, so that a component going away can be forgotten by
// all that refer to it.
std::unordered_set<TComponent*>& liveComponents()
{
    static std::unordered_set<TComponent*> live;
    return live;
}

// Components may be made on several threads (batch conversion); their
// notifications may make or free components in turn.
std::recursive_mutex& registryMutex()
{
    static std::recursive_mutex m;
    return m;
}
} // namespace

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    const std::lock_guard<std::recursive_mutex> lock(registryMutex());
    liveComponents().insert(this);
    if (owner_ != nullptr)
        owner_->components_.push_back(this);
}

void TComponent::NotifyInserted()
{
    const std::lock_guard<std::recursive_mutex> lock(registryMutex());
    if (owner_ == nullptr)
        return;
    owner_->Notification(this, opInsert);
    const std::vector<TComponent*> others = owner_->components_;
    for (TComponent* c : others)
        if (c != this)
            c->Notification(this, opInsert);
}

TComponent::~TComponent()
{
    const std::lock_guard<std::recursive_mutex> lock(registryMutex());
    for (TComponent* child : components_)
        child->owner_ = nullptr;
    if (owner_ != nullptr)
        std::erase(owner_->components_, this);
    liveComponents().erase(this);
    const std::vector<TComponent*> all(liveComponents().begin(), liveComponents().end());
    for (TComponent* c : all)
        if (liveComponents().count(c) && c->thread_ == thread_)
            c->Notification(this, opRemove);
}

void TComponent::Notification(TComponent*, TOperation) {}

} // namespace kfx::platform

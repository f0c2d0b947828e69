#include "platform/component.h"

#include <algorithm>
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
} // namespace

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    liveComponents().insert(this);
    if (owner_ != nullptr)
        owner_->components_.push_back(this);
}

void TComponent::NotifyInserted()
{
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
    for (TComponent* child : components_)
        child->owner_ = nullptr;
    if (owner_ != nullptr)
        std::erase(owner_->components_, this);
    liveComponents().erase(this);
    const std::vector<TComponent*> all(liveComponents().begin(), liveComponents().end());
    for (TComponent* c : all)
        if (liveComponents().count(c))
            c->Notification(this, opRemove);
}

void TComponent::Notification(TComponent*, TOperation) {}

} // namespace kfx::platform

#include "platform/component.h"

#include <algorithm>

namespace kfx::platform {

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_ != nullptr)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    for (TComponent* child : components_)
        child->owner_ = nullptr;
    if (owner_ != nullptr)
        std::erase(owner_->components_, this);
}

} // namespace kfx::platform

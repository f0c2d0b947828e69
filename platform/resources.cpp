/*
 * Maps names to built-in byte ranges, storing the pointer rather than the bytes; add overwrites an
 * existing name.
 */
#include "platform/resources.h"

namespace kfx::platform {

void ResourceModule::add(std::string name, const std::uint8_t* data, std::size_t size)
{
    resources_[std::move(name)] = {data, size};
}

const ResourceBytes* ResourceModule::find(std::string_view name) const
{
    const auto it = resources_.find(name);
    return it == resources_.end() ? nullptr : &it->second;
}

} // namespace kfx::platform

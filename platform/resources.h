// Named binary resources built into the program (the message tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kfx::platform {

struct ResourceBytes {
    const std::uint8_t* data = nullptr; // null: present but cannot be loaded
    std::size_t size = 0;
};

// A set of named resources, the stand-in for a program module.
class ResourceModule {
public:
    void add(std::string name, const std::uint8_t* data, std::size_t size);
    // Null when no resource has that name.
    const ResourceBytes* find(std::string_view name) const;

private:
    std::map<std::string, ResourceBytes, std::less<>> resources_;
};

} // namespace kfx::platform

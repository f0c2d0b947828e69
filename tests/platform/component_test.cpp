#include "platform/component.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

struct Watcher : TComponent {
    std::vector<std::uintptr_t> removed; // addresses of components gone
    void Notification(TComponent* component, TOperation operation) override
    {
        if (operation == opRemove)
            removed.push_back(reinterpret_cast<std::uintptr_t>(component));
    }
};

// A component going away tells the components of its own thread; those of
// another thread (batch conversions) may be going away themselves.
TEST(Component, RemovalIsToldOnTheSameThreadOnly)
{
    Watcher watcher;
    std::uintptr_t near = 0;
    {
        TComponent gone;
        near = reinterpret_cast<std::uintptr_t>(&gone);
    }
    std::thread([] { TComponent gone; }).join();
    EXPECT_EQ(watcher.removed, std::vector<std::uintptr_t>{near});
}

} // namespace

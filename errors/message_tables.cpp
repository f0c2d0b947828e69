/*
 * Gathers the generated message tables into one resource module, built on the first call and
 * shared by all later callers.
 */
#include "errors/message_tables.h"

namespace kfx::errors {

const platform::ResourceModule& programModule()
{
    static const platform::ResourceModule module = [] {
        platform::ResourceModule m;
        for (std::size_t i = 0; i < kMessageTableCount; ++i)
            m.add(kMessageTables[i].name, kMessageTables[i].data, kMessageTables[i].size);
        return m;
    }();
    return module;
}

} // namespace kfx::errors

// The message tables built into the program, in the STR0 format.
#pragma once

#include "platform/resources.h"

#include <cstddef>
#include <cstdint>

namespace kfx::errors {

struct MessageTable {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};

// Generated at build time from message_tables.txt.
extern const MessageTable kMessageTables[];
extern const std::size_t kMessageTableCount;

// The module that holds "DIVO_ERROR_STRINGS_ENGLISH" and "ADSRMGR_STRINGS".
const platform::ResourceModule& programModule();

} // namespace kfx::errors

// The viewer window object, all of it: its messages, the records they carry,
// the window services it needs, the viewer object and its window. Include
// the part you need where one is enough.
#pragma once

#include "viewer/viewer_host.h"
#include "viewer/viewer_messages.h"
#include "viewer/viewer_object.h"
#include "viewer/viewer_records.h"
#include "viewer/viewer_window.h"

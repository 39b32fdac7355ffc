#pragma once

#include "ui/PresetBar.h"

namespace ui
{
// Where a user's action cannot reach the preset bar: its model, for states a
// test or a picture sets up directly, and the bar shown as the model now is.
struct PresetBarTestAccess
{
    static PresetBarModel& model (PresetBar& bar) noexcept { return bar.model; }
    static void sync (PresetBar& bar) { bar.sync(); }
};
} // namespace ui

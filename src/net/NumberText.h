#pragma once

#include "engine/NumberText.h"

namespace net {

// The number texts of records and room properties are the engine's fixed-culture ones; the
// message layer and its readers name them here.
using engine::FormatFixed;
using engine::FormatGeneral;
using engine::FormatShortest;
using engine::FormatWholeGrouped;
using engine::ParseBoolean;
using engine::ParseFloat;
using engine::ParseInt32;

}  // namespace net

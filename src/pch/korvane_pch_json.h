// The narrow precompiled header plus the JSON library, for targets that read or write stored JSON.
#pragma once
#include "korvane_pch.h"
#ifdef __cplusplus
#include <nlohmann/json.hpp>
#endif

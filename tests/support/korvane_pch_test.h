// Precompiled header of the tests: the libraries' one plus GoogleTest.
#pragma once
#include "pch/korvane_pch_json.h"
#ifdef __cplusplus
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif

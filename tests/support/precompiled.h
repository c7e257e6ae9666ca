// The headers that nearly every test includes (the test framework, the standard
// library and GLM), compiled once for all test programs when the build uses
// precompiled headers (VELDRUNE_PCH). Tests still include what they use.
#pragma once

#include "core/precompiled.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

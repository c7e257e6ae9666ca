// The fixture of the tests that draw a front-end screen into a real GL context: the
// context made current and its bookkeeping reset before each test (skipped where no
// context can be had), the window size the screens read put back after it.
#pragma once

#include "core/window_size.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

class ScreenRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ensureGLTestContext())
            GTEST_SKIP() << glTestContextError();
        resetGLTestState();
    }
    void TearDown() override
    {
        g_windowWidth = kDefaultWindowWidth;
        g_windowHeight = kDefaultWindowHeight;
    }
};

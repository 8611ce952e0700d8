#pragma once

// Included by each test file whose forms the application's window must own, as the
// program's entry does first: the application is initialised once, before any test of the
// exe runs, whichever files include this.

#include "platform/Application.h"

#include <gtest/gtest.h>

class InitializedApplication : public testing::Environment {
  public:
    void SetUp() override { Application->Initialize(); }
};

inline testing::Environment* const g_initializedApplication =
    testing::AddGlobalTestEnvironment(new InitializedApplication);

// Built-in macros.

#include <gtest/gtest.h>

#include "macro-fixture.h"

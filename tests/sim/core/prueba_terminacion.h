// Test support: turns the simulator's process exit into an exception, so a
// test can run code that ends the program and look at the status.
#pragma once

#include <gtest/gtest.h>

#include "fatal.h"

struct Terminacion {
    int estado;
};

inline void lanza_terminacion(int estado) { throw Terminacion{estado}; }

// Installs the throwing handler for the duration of a test.
class ConTerminacion : public ::testing::Test {
protected:
    void SetUp() override { fija_manejador_terminacion(lanza_terminacion); }
    void TearDown() override { fija_manejador_terminacion(nullptr); }
};

// Test support: turns the simulator's process exit into an exception, so a
// test can run code that ends the program and look at the status.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fatal.h"

struct Terminacion {
    int estado;
};

inline void lanza_terminacion(int estado) { throw Terminacion{estado}; }

// Exit status and standard error of a call that ends the program (-1 when
// it returns). Needs the throwing handler installed.
template <class F>
std::pair<int, std::string> termina_con(F f) {
    ::testing::internal::CaptureStderr();
    int estado = -1;
    try {
        f();
    } catch (const Terminacion &t) {
        estado = t.estado;
    }
    return {estado, ::testing::internal::GetCapturedStderr()};
}

// Installs the throwing handler for the duration of a test.
class ConTerminacion : public ::testing::Test {
protected:
    void SetUp() override { fija_manejador_terminacion(lanza_terminacion); }
    void TearDown() override { fija_manejador_terminacion(nullptr); }
};

// The fatal stop: its message, its status and the closing actions.
#include <string>
#include <vector>

#include "fatal.h"
#include "prueba_terminacion.h"

namespace {

std::vector<std::string> hechas;

void primera() { hechas.push_back("primera"); }
void segunda() { hechas.push_back("segunda"); }
// An action that stops again while the run is already stopping.
void paradora() {
    hechas.push_back("paradora");
    termina(3);
}

class Fatal : public ConTerminacion {
protected:
    void SetUp() override {
        ConTerminacion::SetUp();
        hechas.clear();
    }
    int estado_de(void (*f)()) {
        auto [estado, texto] = termina_con(f);
        mensaje = texto;
        return estado;
    }
    std::string mensaje;
};

TEST_F(Fatal, MensajesYEstado) {
    EXPECT_EQ(estado_de([] { error_fatal("Error creando %s\n", "x.html"); }), 1);
    EXPECT_EQ(mensaje, "Error creando x.html\n");
    EXPECT_EQ(estado_de([] { error_interno("f_ejecucion", 42, "Operador no implementado"); }), 1);
    EXPECT_EQ(mensaje, "ERROR (f_ejecucion:42): Operador no implementado\n");
}

TEST_F(Fatal, AccionesFinalesUnaVezYEnOrdenInverso) {
    al_terminar(primera);
    al_terminar(segunda);
    al_terminar(primera);  // already there
    EXPECT_EQ(estado_de([] { termina(2); }), 2);
    EXPECT_EQ(hechas, (std::vector<std::string>{"segunda", "primera"}));
    hechas.clear();
    EXPECT_EQ(estado_de([] { termina(0); }), 0);
    EXPECT_TRUE(hechas.empty());
}

TEST_F(Fatal, AccionQueParaNoSeRepite) {
    al_terminar(primera);
    al_terminar(paradora);
    EXPECT_EQ(estado_de([] { termina(1); }), 3);
    // The nested stop runs what is left; nothing runs twice.
    EXPECT_EQ(hechas, (std::vector<std::string>{"paradora", "primera"}));
    hechas.clear();
    EXPECT_EQ(estado_de([] { termina(1); }), 1);
    EXPECT_TRUE(hechas.empty());
}

}  // namespace

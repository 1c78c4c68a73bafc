// Branch predictors. Not built yet: no predictor answers.
#include "prediccion.h"

void inicializa_prediccion() {}

int obtener_prediccion(int64_t, int32_t, int32_t *tomado, int64_t *destino, info_pred_t *info) {
    *tomado = 0;
    *destino = 0;
    *info = info_pred_t{branch_mask_global, branch_mask_local, 0, 0};
    return 0;
}

void actualizar_prediccion(int32_t, int64_t, int32_t, int32_t, int64_t) {}

.text
lw r1, nada(r0)

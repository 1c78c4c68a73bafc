;!-j -w -r 4096 -v 16:16:16 -M -b 16 -d f
; Movimientos condicionales: movz que no mueve (la condición no es cero)
; deja el destino como estaba, también para las instrucciones posteriores
; que lo leen. Imprime "5 7 9".

        .text
        .globl _start
_start:
        daddi   r1, r0, 5
        daddi   r2, r0, 7
        daddi   r3, r0, 1
        daddi   r8, r0, 9
        movz    r1, r2, r3       ; r3 != 0: no se mueve, r1 sigue valiendo 5
        dadd    r4, r1, r0
        movn    r5, r2, r3       ; r3 != 0: r5 = 7
        movz    r6, r8, r0       ; r0 == 0: r6 = 9

        daddi   r2, r0, 1
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall
        daddi   r2, r0, 1
        dadd    r4, r5, r0
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall
        daddi   r2, r0, 1
        dadd    r4, r6, r0
        syscall
        daddi   r2, r0, 10
        syscall

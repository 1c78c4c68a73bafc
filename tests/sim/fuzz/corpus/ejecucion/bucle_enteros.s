;!-r 4096 -v 16:16:16 -M -b 16
; Bucle de enteros: suma de 1 a 100 y factorial de 10.
; Imprime "5050 3628800" y termina con la llamada 10.

        .text
        .globl _start
_start:
        daddi   r1, r0, 100      ; r1: contador
        dadd    r2, r0, r0       ; r2: suma
suma:
        dadd    r2, r2, r1
        daddi   r1, r1, -1
        bnez    r1, suma
        dadd    r20, r2, r0      ; guarda la suma

        daddi   r1, r0, 10       ; r1: n
        daddi   r3, r0, 1        ; r3: factorial
fact:
        dmul    r3, r3, r1
        daddi   r1, r1, -1
        bnez    r1, fact

        daddi   r2, r0, 1        ; imprime la suma
        dadd    r4, r20, r0
        syscall
        daddi   r2, r0, 11       ; un blanco
        daddi   r4, r0, 32
        syscall
        daddi   r2, r0, 1        ; imprime el factorial
        dadd    r4, r3, r0
        syscall
        daddi   r2, r0, 10
        syscall

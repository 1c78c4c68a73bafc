;!-G 2:h:3 -v 3:1:2
; Suma de los elementos de un vector de enteros de 64 bits.
; Imprime la suma (36) con la llamada al sistema 1 y termina con la 10.

        .data
vector: .dword 1, 2, 3, 4, 5, 6, 7, 8
n:      .dword 8
texto:  .asciiz "Suma: "

        .text
        .globl _start
_start:
        la      r10, vector      ; r10: puntero al elemento actual
        ld      r11, n(r0)       ; r11: elementos pendientes
        dadd    r12, r0, r0      ; r12: suma acumulada
bucle:
        ld      r13, 0(r10)
        dadd    r12, r12, r13
        daddi   r10, r10, 8
        daddi   r11, r11, -1
        bnez    r11, bucle

        daddi   r2, r0, 4        ; imprime el texto
        la      r4, texto
        syscall
        daddi   r2, r0, 1        ; imprime la suma
        dadd    r4, r12, r0
        syscall
        daddi   r2, r0, 11       ; y un salto de línea
        daddi   r4, r0, 10
        syscall
        daddi   r2, r0, 10       ; fin del programa
        syscall

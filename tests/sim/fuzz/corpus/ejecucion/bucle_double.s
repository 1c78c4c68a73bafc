; Bucle de coma flotante doble: producto escalar de dos vectores
; (l.d, mul.d, add.d) y su media (div.d). Imprime "30.000000 7.500000".

        .data
x:      .double 1.0, 2.0, 3.0, 4.0
y:      .double 1.0, 2.0, 3.0, 4.0
n:      .double 4.0
cero:   .double 0.0

        .text
        .globl _start
_start:
        la      r10, x
        la      r11, y
        daddi   r12, r0, 4
        l.d     f2, cero(r0)
bucle:
        l.d     f4, 0(r10)
        l.d     f6, 0(r11)
        mul.d   f8, f4, f6
        add.d   f2, f2, f8
        daddi   r10, r10, 8
        daddi   r11, r11, 8
        daddi   r12, r12, -1
        bnez    r12, bucle

        mov.d   f12, f2          ; imprime el producto
        daddi   r2, r0, 3
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall
        l.d     f10, n(r0)
        div.d   f12, f2, f10     ; y la media
        daddi   r2, r0, 3
        syscall
        daddi   r2, r0, 10
        syscall

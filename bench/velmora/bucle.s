; Throughput load: integer, floating-point, memory and branch work in one
; loop. It reads the number of iterations; with no input (0) it never
; ends, and the run stops at the cycle limit.
        .data
v:      .dword 1, 2, 3, 4, 5, 6, 7, 8
x:      .double 1.5
        .text
        .globl _start
_start:
        daddi   r2, r0, 5        ; read int: iterations in r9
        syscall
        dadd    r9, r2, r0
        daddi   r1, r0, 0
        l.d     f2, x(r0)
        l.d     f4, x(r0)
bucle:
        andi    r3, r1, 56
        ld      r4, v(r3)
        dadd    r5, r4, r1
        sd      r5, v(r3)
        add.d   f6, f2, f4
        mul.d   f8, f6, f2
        daddi   r1, r1, 8
        slti    r6, r1, 64
        bnez    r6, sigue
        daddi   r1, r0, 0
sigue:
        daddi   r9, r9, -1
        bnez    r9, bucle
        daddi   r2, r0, 10
        syscall

;!-J -v 2:2:2 -M -p c
; Pares de simples: suma y producto carril a carril (add.ps, mul.ps) y una
; comparación simple (c.lt.s con bc1t). Imprime
; "4.000000 6.000000 3.000000 8.000000 menor".

        .data
a:      .float 1.0, 2.0
b:      .float 3.0, 4.0
s:      .space 8
p:      .space 8
menor:  .asciiz " menor"
mayor:  .asciiz " mayor"

        .text
        .globl _start
_start:
        la      r10, a
        l.ps    f2, 0(r10)
        l.ps    f4, 8(r10)
        add.ps  f6, f2, f4
        mul.ps  f8, f2, f4
        s.ps    f6, 16(r10)
        s.ps    f8, 24(r10)

        daddi   r20, r0, 0       ; r20: desplazamiento del carril
        daddi   r21, r0, 4       ; cuatro simples: s[0], s[1], p[0], p[1]
carril:
        dadd    r22, r10, r20
        l.s     f12, 16(r22)
        daddi   r2, r0, 2
        syscall
        daddi   r21, r21, -1
        beqz    r21, fin_carril
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall
        daddi   r20, r20, 4
        j       carril
fin_carril:
        l.s     f1, 0(r10)       ; 1.0 < 3.0
        l.s     f3, 8(r10)
        c.lt.s  f1, f3
        la      r4, mayor
        bc1f    imprime
        la      r4, menor
imprime:
        daddi   r2, r0, 4
        syscall
        daddi   r2, r0, 10
        syscall

;!-p pnt -v 4:2:4 -M
; Llamadas a función: jal/jr (ret) y jalr. La función cuadrado devuelve en
; r2 el cuadrado de r4; suma_cuadrados la llama para 1..4 guardando la
; dirección de retorno en r16. Imprime "30 49".

        .text
        .globl _start
_start:
        daddi   r4, r0, 4
        jal     suma_cuadrados
        dadd    r4, r2, r0
        daddi   r2, r0, 1
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall

        la      r8, cuadrado     ; llamada indirecta
        daddi   r4, r0, 7
        jalr    r8
        dadd    r4, r2, r0
        daddi   r2, r0, 1
        syscall
        daddi   r2, r0, 10
        syscall

; r2 = 1*1 + ... + r4*r4
suma_cuadrados:
        dadd    r16, r31, r0     ; dirección de retorno
        dadd    r17, r4, r0      ; contador
        dadd    r18, r0, r0      ; suma
siguiente:
        dadd    r4, r17, r0
        jal     cuadrado
        dadd    r18, r18, r2
        daddi   r17, r17, -1
        bnez    r17, siguiente
        dadd    r2, r18, r0
        jr      r16

; r2 = r4 * r4
cuadrado:
        dmul    r2, r4, r4
        ret

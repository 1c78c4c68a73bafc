;!-r 1 -e 1:1:c:1 -a 1:1:c:1 -m 1:1:c:1 -l 1:1:c:1:1 -b 0
; Copia de memoria: una cadena byte a byte (lb/sb) y un vector de
; palabras dobles (ld/sd); imprime la copia y la suma del vector copiado.
; Salida: "Hola mundo 100".

        .data
origen:  .asciiz "Hola mundo"
destino: .space 16
v:       .dword 10, 20, 30, 40
w:       .space 32

        .text
        .globl _start
_start:
        la      r10, origen
        la      r11, destino
copia:
        lb      r12, 0(r10)
        sb      r12, 0(r11)
        daddi   r10, r10, 1
        daddi   r11, r11, 1
        bnez    r12, copia

        la      r10, v
        la      r11, w
        daddi   r13, r0, 4
copia_d:
        ld      r14, 0(r10)
        sd      r14, 0(r11)
        daddi   r10, r10, 8
        daddi   r11, r11, 8
        daddi   r13, r13, -1
        bnez    r13, copia_d

        la      r11, w           ; suma lo copiado, leyéndolo de w
        daddi   r13, r0, 4
        dadd    r15, r0, r0
suma:
        ld      r14, 0(r11)
        dadd    r15, r15, r14
        daddi   r11, r11, 8
        daddi   r13, r13, -1
        bnez    r13, suma

        daddi   r2, r0, 4
        la      r4, destino
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall
        daddi   r2, r0, 1
        dadd    r4, r15, r0
        syscall
        daddi   r2, r0, 10
        syscall

;!-p p
; Dependencias en memoria entre cargas y almacenamientos anteriores.
; Imprime "99 6 -1 255" tanto con -d b (load bypassing) como con -d f
; (load forwarding):
;  - la carga de x no puede adelantarse a un almacenamiento anterior cuya
;    dirección aún no se conoce (99, no el 1 inicial);
;  - con dos almacenamientos en y, la carga recibe el más reciente (6);
;  - sb de 511 seguido de lb da -1, y de lbu 255: la carga recibe el ancho
;    que leería de memoria, no el dato completo del almacenamiento.

        .data
x:      .dword 1
y:      .dword 0
z:      .dword 0

        .text
        .globl _start
_start:
        la      r1, x            ; la dirección de x llega tarde:
        daddi   r1, r1, 8        ; una cadena de operaciones dependientes
        daddi   r1, r1, 8
        daddi   r1, r1, -8
        daddi   r1, r1, -8
        daddi   r5, r0, 99
        sd      r5, 0(r1)        ; x = 99
        ld      r6, x(r0)

        daddi   r7, r0, 5
        sd      r7, y(r0)
        daddi   r7, r0, 6
        sd      r7, y(r0)
        ld      r8, y(r0)

        daddi   r9, r0, 511
        sb      r9, z(r0)
        lb      r10, z(r0)
        lbu     r11, z(r0)

        daddi   r2, r0, 1
        dadd    r4, r6, r0
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall
        daddi   r2, r0, 1
        dadd    r4, r8, r0
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall
        daddi   r2, r0, 1
        dadd    r4, r10, r0
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall
        daddi   r2, r0, 1
        dadd    r4, r11, r0
        syscall
        daddi   r2, r0, 10
        syscall

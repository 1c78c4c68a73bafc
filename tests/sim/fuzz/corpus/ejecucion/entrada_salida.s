;!-p c -d f
; Llamadas al sistema de lectura y escritura: lee un entero, una palabra y
; un carácter, e imprime el doble del entero, la palabra y el carácter.
; Con la entrada "21 hola x" imprime "42 hola x".

        .data
palabra: .space 32

        .text
        .globl _start
_start:
        daddi   r2, r0, 5        ; read int
        syscall
        dadd    r4, r2, r2
        daddi   r2, r0, 1        ; print int
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall

        daddi   r2, r0, 8        ; read str, como mucho 31 caracteres
        la      r4, palabra
        daddi   r5, r0, 31
        syscall
        daddi   r2, r0, 4        ; print str
        la      r4, palabra
        syscall
        daddi   r2, r0, 11
        daddi   r4, r0, 32
        syscall

        daddi   r2, r0, 12       ; read char
        syscall
        dadd    r4, r2, r0
        daddi   r2, r0, 11       ; print char
        syscall
        daddi   r2, r0, 10
        syscall

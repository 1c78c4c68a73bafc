; every directive and instruction form
        .data
tabla:  .byte 1, -2, 255
        .half 3, 0x10
cuenta: .word 4294967295
        .dword -1
x:      .float 1.5, 2
y:      .double -0.25e1, 3
        .space 5
msg:    .asciiz "hola mundo: 9"
        .ireg 1, 2, #-3
        .fpreg 1.0, 2.5
        .btb 0x1000, 3, 0x1010
        .globl _start
        .text
_start: li r1, -5
        li $t0, 0x12345
        la r2, tabla
        lw r3, cuenta(r0)
        ld r4, %disp(tabla)(r2)
        lui r5, %hi(msg)
        ori r5, %lo(msg)
        sb r1, 0(r2)
        sh r1, 2(r2)
        sw r1, 4(r2)
        sd r1, 8(r2)
        l.s f1, x(r0)
        l.d f2, y(r0)
        s.d f2, 8(r29)
        add.d f4, f2, f2
        mul.ps f6, f4, f4
        c.lt.d f2, f4
        bc1t sigue
        mov.d f8, f4
sigue:  dadd r6, r1, r3
        dsub r6, r6, 1
        daddi r7, r6, -1
        slt r8, r7, r6
        movz r9, r8, r7
        beq r1, r2, sigue
        bnez r1, fin
        call sub
        jal sub
        j fin
sub:    nop
        ret
fin:    trap 5
        syscall

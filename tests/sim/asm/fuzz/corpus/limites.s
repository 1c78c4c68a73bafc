.globl f
.text
f: jr $ra
beqz $t1, 16
.data
.space 24570
z: .word 1

.data
b: .byte -128, 255
h: .half -32768, 65535
w: .word -2147483648, 4294967295
.text
_start: daddi r1, r0, -32768
ori r2, 65535
lui r3, 32767
lw r4, 32767(r0)
sd r4, -32768(r0)
dsll r5, r5, 31
dsrav r6, r6, 0
slti r7, r1, 32767
beq r1, r2, 32775
trap -32768

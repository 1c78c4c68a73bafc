.data
a: .word 1
b:
.text
lw r1, b(r0)
J a
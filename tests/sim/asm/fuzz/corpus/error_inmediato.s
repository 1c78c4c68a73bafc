.text
nop
andi r1, r1, 0xffff
nop

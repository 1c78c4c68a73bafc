.text
x: nop
x: nop

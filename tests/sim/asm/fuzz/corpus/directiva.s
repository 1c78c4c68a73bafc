.text
dadd.x r1, r2, r3

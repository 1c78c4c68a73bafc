.text
ADD r1, r2, r3

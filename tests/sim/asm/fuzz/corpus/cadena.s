.data
"sin cerrar
.asciiz "a,b"
